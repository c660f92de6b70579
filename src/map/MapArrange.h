#pragma once

#include <vector>

#include "map/MapGeometry.h"
#include "map/MapObjectList.h"

namespace nocturna {

// Where the main window's "Добавить на карту" puts a unit that is not on the map yet: rows
// of icon-sized cells from (8, 8) across the area, the first cell none of whose corners lies
// inside (or on the border of) some unit's icon. A full area gives (8, 8). For one unit; many
// are placed with FreePlaces.
MapPoint FirstFreePlace(const MAP_OBJECT_LIST& units, MapSize icon, MapSize area);

enum class ArrangeAxis { Vertical, Horizontal };

// "Выровнять": every selected unit takes the left (vertical) or the top (horizontal) of the
// first selected unit in list order. Positions, one per selected unit in list order; empty
// with fewer than two selected.
std::vector<MapPoint> AlignedPositions(const std::vector<MapPoint>& selected, ArrangeAxis axis);

// "Распределить": the selected units sorted by top (vertical) or left (horizontal) are
// spaced evenly between the smallest and the largest, rounded to the nearest pixel.
// Positions in the order given; empty with fewer than two or when all share the coordinate.
std::vector<MapPoint> DistributedPositions(const std::vector<MapPoint>& selected, ArrangeAxis axis);

}  // namespace nocturna
