#include "map/MapArrange.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>

namespace nocturna {
namespace {

bool Inside(MapPoint point, const MapRect& box) {
    return point.x >= box.left && point.x <= box.left + box.width && point.y >= box.top &&
           point.y <= box.top + box.height;
}

bool CellTaken(const std::vector<MapRect>& icons, MapPoint at, MapSize icon) {
    const std::array<MapPoint, 4> corners = {
        MapPoint{at.x, at.y}, MapPoint{at.x + icon.width, at.y}, MapPoint{at.x, at.y + icon.height},
        MapPoint{at.x + icon.width, at.y + icon.height}};
    return std::any_of(icons.begin(), icons.end(), [&](const MapRect& box) {
        return std::any_of(corners.begin(), corners.end(),
                           [&](MapPoint corner) { return Inside(corner, box); });
    });
}

std::int32_t& Coordinate(MapPoint& point, ArrangeAxis axis) {
    return axis == ArrangeAxis::Vertical ? point.y : point.x;
}

}  // namespace

MapPoint FirstFreePlace(const MAP_OBJECT_LIST& units, MapSize icon, MapSize area) {
    std::vector<MapRect> icons;
    icons.reserve(units.Count());
    for (std::size_t i = 0; i < units.Count(); ++i) {
        const MapPicture& picture = *units.Item(i)->icon;
        const MapPoint at = picture.Position();
        const MapSize size = picture.Size();
        icons.push_back({at.x, at.y, size.width, size.height});
    }
    // A zero-sized icon would never leave its cell.
    const MapSize step{std::max(icon.width, 1), std::max(icon.height, 1)};
    MapPoint at = kDefaultObjectPosition;
    while (CellTaken(icons, at, icon)) {
        at.x += step.width;
        if (at.x + step.width >= area.width) {
            at.y += step.height;
            at.x = kDefaultObjectPosition.x;
            if (at.y >= area.height) {
                return kDefaultObjectPosition;
            }
        }
    }
    return at;
}

std::vector<MapPoint> AlignedPositions(const std::vector<MapPoint>& selected, ArrangeAxis axis) {
    if (selected.size() < 2) {
        return {};
    }
    std::vector<MapPoint> result = selected;
    // Vertical alignment lines the units up in one column: the left of the first.
    for (MapPoint& point : result) {
        if (axis == ArrangeAxis::Vertical) {
            point.x = selected.front().x;
        } else {
            point.y = selected.front().y;
        }
    }
    return result;
}

std::vector<MapPoint> DistributedPositions(const std::vector<MapPoint>& selected,
                                           ArrangeAxis axis) {
    if (selected.size() < 2) {
        return {};
    }
    std::vector<MapPoint> result = selected;
    std::vector<std::size_t> order(result.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return Coordinate(result[a], axis) < Coordinate(result[b], axis);
    });
    const std::int32_t lowest = Coordinate(result[order.front()], axis);
    const std::int32_t highest = Coordinate(result[order.back()], axis);
    if (lowest == highest) {
        return {};
    }
    const double step =
        static_cast<double>(highest - lowest) / static_cast<double>(order.size() - 1);
    for (std::size_t i = 0; i < order.size(); ++i) {
        Coordinate(result[order[i]], axis) =
            lowest + static_cast<std::int32_t>(std::lround(step * static_cast<double>(i)));
    }
    return result;
}

}  // namespace nocturna
