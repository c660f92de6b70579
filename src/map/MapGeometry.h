#pragma once

#include <algorithm>
#include <cstdint>

namespace nocturna {

// Points and boxes on the map, in pixels of the background picture.
struct MapPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

struct MapSize {
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const MapSize&, const MapSize&) = default;
};

struct MapRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const MapRect&, const MapRect&) = default;
};

// Where a new object's picture goes, and the position of an object whose file gives none.
inline constexpr MapPoint kDefaultObjectPosition{8, 8};

// Positions come from files and mouse moves; kept within a million pixels of the picture's
// corner, every sum and difference of the link geometry stays far inside 32 bits.
inline constexpr std::int32_t kMaxMapCoordinate = 1'000'000;

constexpr std::int32_t ClampCoordinate(std::int64_t value) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, -kMaxMapCoordinate, kMaxMapCoordinate));
}

constexpr MapPoint ClampPoint(MapPoint point) {
    return {ClampCoordinate(point.x), ClampCoordinate(point.y)};
}

}  // namespace nocturna
