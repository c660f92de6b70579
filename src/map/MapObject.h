#pragma once

#include <memory>
#include <string>

#include "device/DevEui.h"
#include "map/ImageSet.h"
#include "map/MapItems.h"
#include "map/MapLinkList.h"
#include "map/PictureChoice.h"

namespace nocturna {

// One unit on the map, keyed by its DevEUI.
struct MAP_OBJECT {
    // The unit's picture on the map; its position is the object's position.
    std::unique_ptr<MapPicture> icon;
    int state = kUnitUnavailable;
    // Part of the current selection on the map.
    bool selected = false;
    DevEui devEui{};
    // Free text, shown as the unit's name in the hint ("Loc").
    std::string location;
    // Declared after the icon, so the links (which point at it) go first.
    MAP_LINK_LIST links;
    bool showLinks = false;
    // Empty: the map's built-in unit pictures.
    std::string imageSetName;
    // The loaded set, shared through the image-set cache; null without one.
    const ImageSet* imageSet = nullptr;

    PictureChoice Picture() const { return UnitPicture(imageSet, state, selected); }
};

}  // namespace nocturna
