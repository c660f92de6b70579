#include "views/lbs/LbsIndicator.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/QtText.h"

namespace nocturna::app {

LbsIndicator::LbsIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
}

QColor LbsIndicator::ColourOf(Lamp lamp) {
    switch (lamp) {
        case Lamp::Lime:
            return {0, 255, 0};
        case Lamp::Silver:
            return {192, 192, 192};
        case Lamp::Unknown:
            break;
    }
    return {255, 255, 0};
}

void LbsIndicator::SetLook(const IndicatorLook& look) {
    setToolTip(Q(look.hint));
    if (look.lamp != lamp_) {
        lamp_ = look.lamp;
        update();
    }
}

void LbsIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(ColourOf(lamp_));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LbsIndicator::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        leftPressed_ = true;
    } else if (event->button() == Qt::RightButton && onRightPress) {
        onRightPress(event->position().toPoint());
    }
    event->accept();
}

// A click is a press and a release on the lamp, so a press dragged away switches nothing.
void LbsIndicator::mouseReleaseEvent(QMouseEvent* event) {
    const bool clicked = event->button() == Qt::LeftButton && leftPressed_ &&
                         rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        leftPressed_ = false;
    }
    event->accept();
    if (clicked && onLeftClick) {
        onLeftClick();
    }
}

}  // namespace nocturna::app

namespace nocturna::app {

// A relay's lamp has its own menu, opened on the press: the menu request that follows must
// not travel on to the panel, whose menu is the station's. A lamp without a menu (an input)
// leaves the request to the panel.
void LbsIndicator::contextMenuEvent(QContextMenuEvent* event) {
    if (onRightPress) {
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace nocturna::app
