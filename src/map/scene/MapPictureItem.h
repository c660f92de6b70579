#pragma once

#include <string>

#include <QGraphicsPixmapItem>

#include "map/MapItems.h"

namespace nocturna {

class MapScene;

// An object's picture on the map: a pixmap item with the object's hint as its tool tip.
class MapPictureItem final : public QGraphicsPixmapItem, public MapPicture {
  public:
    enum { Type = UserType + 19 };

    explicit MapPictureItem(MapScene& scene);

    int type() const override { return Type; }

    MapPoint Position() const override;
    void SetPosition(MapPoint position) override;
    MapSize Size() const override;
    void Show(const PictureChoice& picture) override;
    void SetHint(std::string_view text) override;
    void BringToFront() override;

    const std::string& Hint() const { return hint_; }
    const PictureChoice& Shown() const { return shown_; }

  private:
    MapScene& scene_;
    PictureChoice shown_;
    std::string hint_;
};

}  // namespace nocturna
