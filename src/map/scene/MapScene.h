#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include <QFont>
#include <QGraphicsScene>
#include <QPixmap>

#include "map/MapItems.h"
#include "map/images/BuiltinPictures.h"

class QGraphicsItem;

namespace nocturna {

// The map area: the graphics scene that holds the objects' pictures and the links, and the
// factory that makes them for the map's objects. Positions are pixels of the background
// picture; a view on the scene zooms and scrolls without moving them.
//
// The objects own their pictures and links, so they must go before the scene: declare the
// scene before the map objects that use it, and never clear() the scene.
class MapScene final : public MapItemFactory {
  public:
    explicit MapScene(const BuiltinPictures& builtins);
    ~MapScene() override;

    MapScene(const MapScene&) = delete;
    MapScene& operator=(const MapScene&) = delete;

    QGraphicsScene& Scene() { return scene_; }

    std::unique_ptr<MapPicture> CreatePicture(const PictureChoice& picture) override;
    std::unique_ptr<MapLinkView> CreateLinkView(const TMapLink& link) override;
    // In the links' font, Arial 8.
    MapSize TextSize(std::string_view text) const override;

    // The object picture or link under a mouse event; null for anything else (the
    // background). The map's lists find the object by its picture.
    static MapPicture* PictureOf(QGraphicsItem* item);
    static const TMapLink* LinkOf(QGraphicsItem* item);

    // The picture to show for a choice: a built-in picture as it is now, or the set's
    // image (its placeholder beyond the set's images). Converted once and cached.
    const QPixmap& Pixmap(const PictureChoice& choice);
    // Above everything placed so far.
    double NextZ() { return ++topZ_; }
    const QFont& LinkFont() const { return linkFont_; }

  private:
    struct SetPixmap {
        std::uint64_t revision = 0;
        QPixmap pixmap;
    };

    QGraphicsScene scene_;
    const BuiltinPictures& builtins_;
    std::array<QPixmap, kBuiltinPictureCount> builtinPixmaps_;
    std::uint64_t builtinRevision_ = 0;
    std::map<std::pair<const ImageSet*, std::size_t>, SetPixmap> setPixmaps_;
    QFont linkFont_;
    double topZ_ = 0.0;
};

}  // namespace nocturna
