#include "map/FreePlaces.h"

#include <algorithm>
#include <limits>

namespace nocturna {
namespace {

// A grid beyond this many cells (a picture a few pixels wide as the unit picture on a large
// plan) is cut to its first rows: 4 million cells hold a 20000-pixel plan of 16-pixel icons
// with room to spare.
constexpr std::int64_t kMaxCells = std::int64_t{1} << 22;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
    return -FloorDiv(-a, b);
}

}  // namespace

FreePlaces::FreePlaces(const MAP_OBJECT_LIST& units, MapSize icon, MapSize area, WhenFull whenFull)
    : icon_{std::max(icon.width, 0), std::max(icon.height, 0)},
      // A zero-sized icon would never leave its cell.
      step_{std::max(icon.width, 1), std::max(icon.height, 1)},
      whenFull_(whenFull) {
    const MapPoint first = kDefaultObjectPosition;
    // A row goes on while the next cell's far edge stays inside the area (x + w < W), the
    // rows while their top does (y < H); the first cell of a row always counts.
    columns_ = 1 + std::max<std::int64_t>(
                       0, FloorDiv(std::int64_t{area.width} - first.x - 1, step_.width) - 1);
    rows_ = 1 + std::max<std::int64_t>(
                    0, FloorDiv(std::int64_t{area.height} - first.y - 1, step_.height));
    columns_ = std::min(columns_, kMaxCells);
    rows_ = std::clamp<std::int64_t>(rows_, 1, kMaxCells / columns_);
    const auto cells = static_cast<std::size_t>(columns_ * rows_);
    touched_.assign(cells, 0);
    if (whenFull_ == WhenFull::Spread) {
        overlapping_.assign(cells, 0);
    }
    for (std::size_t i = 0; i < units.Count(); ++i) {
        const MapPicture& picture = *units.Item(i)->icon;
        Take(picture.Position(), picture.Size());
    }
}

std::vector<FreePlaces::Span> FreePlaces::Touched(std::int32_t low, std::int32_t length,
                                                  std::int32_t origin, std::int32_t corner,
                                                  std::int32_t step, std::int64_t cells) const {
    const std::int64_t high = std::int64_t{low} + std::max(length, 0);
    // Cell c has its near corner at origin + c * step and its far one `corner` further on.
    std::vector<Span> spans;
    for (const std::int64_t shift : {std::int64_t{0}, std::int64_t{corner}}) {
        Span span{std::max<std::int64_t>(CeilDiv(low - shift - origin, step), 0),
                  std::min<std::int64_t>(FloorDiv(high - shift - origin, step), cells - 1)};
        if (span.first > span.last) {
            continue;
        }
        // The far corners' span lies at or before the near one's: joined when they meet.
        if (!spans.empty() && span.last + 1 >= spans.front().first) {
            spans.front().first = std::min(spans.front().first, span.first);
            spans.front().last = std::max(spans.front().last, span.last);
        } else {
            spans.push_back(span);
        }
    }
    return spans;
}

FreePlaces::Span FreePlaces::Overlapped(std::int32_t low, std::int32_t length, std::int32_t origin,
                                        std::int32_t step, std::int64_t cells) {
    if (length <= 0) {
        return {};
    }
    // Cell c spans (origin + c * step, origin + (c + 1) * step).
    return {
        std::max<std::int64_t>(FloorDiv(std::int64_t{low} - origin, step), 0),
        std::min<std::int64_t>(CeilDiv(std::int64_t{low} + length - origin, step) - 1, cells - 1)};
}

void FreePlaces::Take(MapPoint at, MapSize size) {
    const MapPoint origin = kDefaultObjectPosition;
    for (const Span& rows :
         Touched(at.y, size.height, origin.y, icon_.height, step_.height, rows_)) {
        for (const Span& columns :
             Touched(at.x, size.width, origin.x, icon_.width, step_.width, columns_)) {
            for (std::int64_t row = rows.first; row <= rows.last; ++row) {
                std::fill_n(touched_.begin() + row * columns_ + columns.first,
                            columns.last - columns.first + 1, std::uint8_t{1});
            }
        }
    }
    if (whenFull_ != WhenFull::Spread) {
        return;
    }
    const Span rows = Overlapped(at.y, size.height, origin.y, step_.height, rows_);
    const Span columns = Overlapped(at.x, size.width, origin.x, step_.width, columns_);
    for (std::int64_t row = rows.first; row <= rows.last; ++row) {
        for (std::int64_t column = columns.first; column <= columns.last; ++column) {
            std::uint16_t& count = overlapping_[static_cast<std::size_t>(row * columns_ + column)];
            if (count < std::numeric_limits<std::uint16_t>::max()) {
                ++count;
            }
        }
    }
}

MapPoint FreePlaces::Next() {
    for (; cursor_ < touched_.size(); ++cursor_) {
        if (touched_[cursor_] == 0) {
            return PlaceOf(cursor_);
        }
    }
    if (whenFull_ == WhenFull::FirstCell) {
        return kDefaultObjectPosition;
    }
    for (;;) {
        for (; spreadCursor_ < overlapping_.size(); ++spreadCursor_) {
            if (overlapping_[spreadCursor_] <= level_) {
                return PlaceOf(spreadCursor_);
            }
        }
        if (level_ == std::numeric_limits<std::uint16_t>::max()) {
            return kDefaultObjectPosition;
        }
        // Every cell holds more icons than the level now: the next level, from the first.
        ++level_;
        spreadCursor_ = 0;
    }
}

MapPoint FreePlaces::PlaceOf(std::size_t cell) const {
    const auto index = static_cast<std::int64_t>(cell);
    return {
        static_cast<std::int32_t>(kDefaultObjectPosition.x + (index % columns_) * step_.width),
        static_cast<std::int32_t>(kDefaultObjectPosition.y + (index / columns_) * step_.height)};
}

}  // namespace nocturna
