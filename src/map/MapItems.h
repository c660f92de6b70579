#pragma once

#include <memory>
#include <string_view>

#include "map/MapGeometry.h"
#include "map/PictureChoice.h"

namespace nocturna {

class TMapLink;

// What the model needs of an object's picture on the map (the "picture control"): a movable
// picture with a hint, ordered front to back. The map scene implements it with a graphics
// item; tests with a plain record.
class MapPicture {
  public:
    virtual ~MapPicture() = default;
    // The top-left corner, in pixels of the background picture.
    virtual MapPoint Position() const = 0;
    virtual void SetPosition(MapPoint position) = 0;
    // The size of the picture it shows now.
    virtual MapSize Size() const = 0;
    virtual void Show(const PictureChoice& picture) = 0;
    virtual void SetHint(std::string_view text) = 0;
    virtual void BringToFront() = 0;
};

// left + width / 2, top + height / 2.
MapPoint PictureCentre(const MapPicture& picture);

// A link's drawing on the map. The link keeps the geometry; the view draws it.
class MapLinkView {
  public:
    virtual ~MapLinkView() = default;
    // The link's bounds or drawing changed.
    virtual void Changed() = 0;
    virtual void BringToFront() = 0;
};

// The size of a label in the links' font (Arial, 8 points).
class LinkTextMeasure {
  public:
    virtual ~LinkTextMeasure() = default;
    virtual MapSize TextSize(std::string_view text) const = 0;
};

// Makes the pictures and link views on the map area.
class MapItemFactory : public LinkTextMeasure {
  public:
    virtual std::unique_ptr<MapPicture> CreatePicture(const PictureChoice& picture) = 0;
    virtual std::unique_ptr<MapLinkView> CreateLinkView(const TMapLink& link) = 0;
};

}  // namespace nocturna
