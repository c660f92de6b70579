#pragma once

#include <string>

#include "map/LinkValue.h"
#include "map/images/BuiltinPictures.h"

namespace nocturna::app {

// What the map setup dialog shows and gives back.
struct MapSetupValues {
    std::string background;
    std::string name;
    // As typed: a value that is not a number above 0 counts as 1.
    std::string timeoutText;
    BuiltinPictures::Paths pictures;
    LinkType linkType = LinkType::Marker;
    bool linksOnStart = false;
    LinkValueChoice valueChoice = LinkValueChoice::RssiSnr;
};

}  // namespace nocturna::app
