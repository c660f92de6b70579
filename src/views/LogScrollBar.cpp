/*
 * Holds back the repaints a range or value change would cause: while the slider is not held and a
 * first paint has been done, such a change only asks the window's PaintPacer for a check at the
 * next frame. That check compares the look recorded at the last paint with the current one, and
 * calls update only when they differ.
 */
#include "views/LogScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

#include "views/PaintPacer.h"

namespace nocturna::views {

LogScrollBar::LogScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

LogScrollBar::Look LogScrollBar::CurrentLook() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QStyle& drawing = *style();
    return Look{
        drawing.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        drawing.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this),
        value() == minimum(), value() == maximum(), isSliderDown()};
}

void LogScrollBar::RepaintIfChanged() {
    // Before the first paint there is nothing to compare against, so the bar always repaints.
    if (!painted_ || CurrentLook() != *painted_) {
        update();
    }
}

void LogScrollBar::sliderChange(SliderChange change) {
    const bool moves = change == SliderRangeChange || change == SliderValueChange;
    // A bar held by the mouse follows it at once, and a bar that shows itself on a change
    // (transient styles) gets every change.
    const bool transient = style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this) != 0;
    if (!moves || transient || isSliderDown() || !painted_) {
        QScrollBar::sliderChange(change);
        return;
    }
    PaintPacer& pacer = PaintPacer::Of(*window());
    // The check is registered once per pacer, and again if the bar's window now has a different
    // pacer or the old one is gone.
    if (pacer_ != &pacer) {
        pacer_ = &pacer;
        checkWork_ = pacer.AddFrameWork(
            [bar = QPointer<LogScrollBar>(this)] {
                if (bar) {
                    bar->RepaintIfChanged();
                }
            },
            PaintPacer::Stage::Check);
    }
    pacer.RequestFrameWork(checkWork_);
}

void LogScrollBar::paintEvent(QPaintEvent* event) {
    // The look is recorded as it is painted, so it is what later checks compare against.
    painted_ = CurrentLook();
    QScrollBar::paintEvent(event);
}

}  // namespace nocturna::views
