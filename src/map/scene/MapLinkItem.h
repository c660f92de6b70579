#pragma once

#include <QGraphicsItem>

#include "map/MapItems.h"

namespace nocturna {

class MapScene;

// A link on the map: draws what its link's Paint describes inside the link's bounds.
class MapLinkItem final : public QGraphicsItem, public MapLinkView {
  public:
    enum { Type = UserType + 20 };

    MapLinkItem(const TMapLink& link, MapScene& scene);

    int type() const override { return Type; }
    const TMapLink& Link() const { return link_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void Changed() override;
    void BringToFront() override;

  private:
    const TMapLink& link_;
    MapScene& scene_;
    QSizeF size_;
};

}  // namespace nocturna
