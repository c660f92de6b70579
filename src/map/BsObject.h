#pragma once

#include <memory>
#include <string>

#include "map/ImageSet.h"
#include "map/MapItems.h"
#include "map/PictureChoice.h"

namespace nocturna {

// One base station on the map, keyed by its upper-case ID text.
struct BS_OBJECT {
    std::unique_ptr<MapPicture> icon;
    int state = kStationUnavailable;
    std::string id;
    std::string location;
    // The last known availability; decides the state at each refresh.
    bool available = false;
    std::string imageSetName;
    const ImageSet* imageSet = nullptr;

    PictureChoice Picture() const { return StationPicture(imageSet, state); }
};

}  // namespace nocturna
