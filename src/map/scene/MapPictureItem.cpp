#include "map/scene/MapPictureItem.h"

#include <cmath>

#include <QString>

#include "map/scene/MapScene.h"

namespace nocturna {

MapPictureItem::MapPictureItem(MapScene& scene) : scene_(scene) {
    // Pictures are drawn pixel for pixel, as on the original map.
    setTransformationMode(Qt::FastTransformation);
    setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
}

MapPoint MapPictureItem::Position() const {
    const QPointF position = pos();
    return {static_cast<std::int32_t>(std::lround(position.x())),
            static_cast<std::int32_t>(std::lround(position.y()))};
}

void MapPictureItem::SetPosition(MapPoint position) {
    setPos(position.x, position.y);
}

MapSize MapPictureItem::Size() const {
    const QSize size = pixmap().size();
    return {size.width(), size.height()};
}

void MapPictureItem::Show(const PictureChoice& picture) {
    const QPixmap& pixmap = scene_.Pixmap(picture);
    // A refresh that keeps the state keeps the very same pixmap: nothing to redraw.
    if (picture == shown_ && pixmap.cacheKey() == this->pixmap().cacheKey()) {
        return;
    }
    shown_ = picture;
    setPixmap(pixmap);
}

void MapPictureItem::SetHint(std::string_view text) {
    if (text == hint_) {
        return;
    }
    hint_.assign(text);
    setToolTip(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void MapPictureItem::BringToFront() {
    setZValue(scene_.NextZ());
}

}  // namespace nocturna
