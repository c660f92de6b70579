#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "map/ImageSet.h"

namespace nocturna {

// The map's own pictures, each with a default that is part of the program and a picture
// file that may replace it per map (the map file's "SETUP" key of the same name).
enum class BuiltinPicture { BusUnknown, BusOn, BusOff, BusSelected, BsUnknown, BsOk };

inline constexpr std::size_t kBuiltinPictureCount = 6;
inline constexpr std::array<std::string_view, kBuiltinPictureCount> kBuiltinPictureNames = {
    "ImageBusUnknown",  "ImageBusOn",     "ImageBusOff",
    "ImageBusSelected", "ImageBsUnknown", "ImageBsOk"};

constexpr std::string_view BuiltinPictureName(BuiltinPicture picture) {
    return kBuiltinPictureNames[static_cast<std::size_t>(picture)];
}

// The default pictures' sizes.
inline constexpr int kUnitPictureSide = 16;
inline constexpr int kStationPictureSide = 20;

// What an object's picture shows: image `index` of its image set, or a built-in picture
// when it has no set.
struct PictureChoice {
    const ImageSet* set = nullptr;
    std::size_t index = 0;
    BuiltinPicture builtin = BuiltinPicture::BusUnknown;

    friend bool operator==(const PictureChoice&, const PictureChoice&) = default;
};

// Unit states.
inline constexpr int kUnitUnavailable = 0;
inline constexpr int kUnitOn = 1;
inline constexpr int kUnitOff = 2;
// Station states.
inline constexpr int kStationUnavailable = 0;
inline constexpr int kStationAvailable = 1;

// A unit: image 3 of its set when selected, else the state's image; without a set the
// selected picture or the state's built-in picture.
PictureChoice UnitPicture(const ImageSet* set, int state, bool selected);
// A station: the state's image of its set, or its state's built-in picture.
PictureChoice StationPicture(const ImageSet* set, int state);

}  // namespace nocturna
