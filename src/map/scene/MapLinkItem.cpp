/*
 * Shows one map link as a graphics item. Its position and size follow the link's Bounds. Each
 * paint asks the link for a fresh LinkPaint plan and draws the optional wedge, then the line, then
 * the labelled box, so later parts lie over earlier ones. Changed must be called whenever the
 * link's bounds or look change. BringToFront takes the next stacking value from the shared scene.
 */
#include "map/scene/MapLinkItem.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include "map/MapLink.h"
#include "map/scene/MapScene.h"

namespace nocturna {
namespace {

// Colour keeps red in its low byte, green in the next and blue in the third, so 0x0000FF gives
// pure red.
QColor ToQColor(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

QPoint ToQPoint(MapPoint point) {
    return {point.x, point.y};
}

}  // namespace

MapLinkItem::MapLinkItem(const TMapLink& link, MapScene& scene) : link_(link), scene_(scene) {
    // Like a control, the link never draws outside its own box.
    setFlag(QGraphicsItem::ItemClipsToShape);
    // Gives the item its first size and position before it is ever painted.
    Changed();
}

QRectF MapLinkItem::boundingRect() const {
    return {QPointF(0, 0), size_};
}

void MapLinkItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const LinkPaint plan = link_.Paint();
    painter->save();
    if (plan.wedge) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(ToQColor(plan.fill));
        const QPolygon triangle(
            {ToQPoint(plan.triangle[0]), ToQPoint(plan.triangle[1]), ToQPoint(plan.triangle[2])});
        painter->drawPolygon(triangle);
    }
    if (plan.line) {
        painter->setPen(QPen(ToQColor(plan.lineColour), plan.lineWidth, Qt::SolidLine));
        painter->drawLine(ToQPoint(plan.lineFrom), ToQPoint(plan.lineTo));
    }
    if (plan.label) {
        const MapRect& box = plan.labelBox;
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(ToQColor(plan.boxColour));
        // The box covers [left, left + width) like a control's rectangle.
        painter->drawRect(box.left, box.top, box.width - 1, box.height - 1);
        painter->setFont(scene_.LinkFont());
        painter->setPen(ToQColor(plan.textColour));
        // The text rectangle is sized with the scene's metrics for the same font, and TextDontClip
        // keeps a slightly wider rendering from being cut off at its edge.
        const MapSize text = scene_.TextSize(plan.text);
        painter->drawText(QRect(plan.textAt.x, plan.textAt.y, text.width, text.height),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                          QString::fromStdString(plan.text));
    }
    painter->restore();
}

void MapLinkItem::Changed() {
    const MapRect bounds = link_.Bounds();
    const QSizeF size(bounds.width, bounds.height);
    // prepareGeometryChange has to come before size_ changes so the scene drops the old bounding
    // rectangle from its index; a pure move skips it.
    if (size != size_) {
        prepareGeometryChange();
        size_ = size;
    }
    setPos(bounds.left, bounds.top);
    update();
}

void MapLinkItem::BringToFront() {
    setZValue(scene_.NextZ());
}

}  // namespace nocturna
