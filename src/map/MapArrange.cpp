/*
 * Computes new positions for units on the map: the first free cell for a new unit, and aligned or
 * evenly spread positions for a selection. It returns positions and moves nothing itself.
 */
#include "map/MapArrange.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>

#include "map/FreePlaces.h"

namespace nocturna {
namespace {

std::int32_t& Coordinate(MapPoint& point, ArrangeAxis axis) {
    // Returns a reference, so callers both read and overwrite the chosen axis through it.
    return axis == ArrangeAxis::Vertical ? point.y : point.x;
}

}  // namespace

MapPoint FirstFreePlace(const MAP_OBJECT_LIST& units, MapSize icon, MapSize area) {
    return FreePlaces(units, icon, area, FreePlaces::WhenFull::FirstCell).Next();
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
    // Sorts indices rather than points so the result keeps the input order; the sort is stable, so
    // units sharing a coordinate keep their given order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return Coordinate(result[a], axis) < Coordinate(result[b], axis);
    });
    const std::int32_t lowest = Coordinate(result[order.front()], axis);
    const std::int32_t highest = Coordinate(result[order.back()], axis);
    if (lowest == highest) {
        return {};
    }
    // Four units from 0 to 10 give a step of 10/3, placing them at 0, 3, 7 and 10 after rounding;
    // the two ends keep their places.
    const double step =
        static_cast<double>(highest - lowest) / static_cast<double>(order.size() - 1);
    for (std::size_t i = 0; i < order.size(); ++i) {
        Coordinate(result[order[i]], axis) =
            lowest + static_cast<std::int32_t>(std::lround(step * static_cast<double>(i)));
    }
    return result;
}

}  // namespace nocturna
