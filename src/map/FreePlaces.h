#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/MapGeometry.h"
#include "map/MapObjectList.h"

namespace nocturna {

// Where "Добавить на карту" puts units that are not on the map yet: rows of cells of the
// new icon's size from (8, 8) across the area, each unit in the first cell none of whose
// corners lies inside (or on the border of) some unit's icon. The cells are an occupancy
// grid made once from the units on the map and kept up to date as units are placed, so
// adding thousands of units is one pass, not a scan of every icon for every cell.
class FreePlaces {
  public:
    // What happens once no cell is free: the first cell (8, 8), as on a background picture;
    // or, so that units spread over the area instead of piling up in one place, the cells
    // that the fewest icons overlap, in row order (first the gaps between icons, then a
    // second icon on every cell, and so on).
    enum class WhenFull { FirstCell, Spread };

    // `icon`: the size of a new unit's picture; `area`: the background's size, or the part
    // of the map on the screen.
    FreePlaces(const MAP_OBJECT_LIST& units, MapSize icon, MapSize area, WhenFull whenFull);

    // The place for the next unit.
    MapPoint Next();
    // A unit's icon now lies at `at` with `size`: the cells it touches are taken.
    void Take(MapPoint at, MapSize size);

  private:
    struct Span {
        std::int64_t first = 0;
        std::int64_t last = -1;
    };
    // The cells along one axis with a corner inside [low, low + length]: up to two spans,
    // one for the candidate's near corners, one for its far ones.
    std::vector<Span> Touched(std::int32_t low, std::int32_t length, std::int32_t origin,
                              std::int32_t corner, std::int32_t step, std::int64_t cells) const;
    // The cells along one axis whose inside overlaps the inside of (low, low + length).
    static Span Overlapped(std::int32_t low, std::int32_t length, std::int32_t origin,
                           std::int32_t step, std::int64_t cells);
    MapPoint PlaceOf(std::size_t cell) const;

    MapSize icon_;
    MapSize step_;
    std::int64_t columns_ = 1;
    std::int64_t rows_ = 1;
    WhenFull whenFull_;
    // Per cell: some icon has a corner of the cell inside it.
    std::vector<std::uint8_t> touched_;
    // Cells before the cursor are touched, and stay so.
    std::size_t cursor_ = 0;
    // Spreading: per cell, how many icons overlap it; cells before the spread cursor are
    // overlapped by more icons than the level, and counts only grow.
    std::vector<std::uint16_t> overlapping_;
    std::size_t spreadCursor_ = 0;
    std::uint16_t level_ = 0;
};

}  // namespace nocturna
