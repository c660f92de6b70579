#pragma once

#include <cstdint>
#include <vector>

#include "storage/Colour.h"

namespace nocturna::views {

// Where things go in a paint area of the strip chart: the height of a value, the grid, the
// value labels, the current-line mark and the background gradient. Pixel rows count from
// the top; the area is `height` rows high.

// The height of a value's bar: the value (never above the range, never below 0) times
// (height - 1) / range, both computed in single precision, truncated. 0 for an empty range.
int ValueHeight(std::int32_t value, std::int32_t range, int height);
// The row of the value's top: height - ValueHeight - 1.
int ValueRow(std::int32_t value, std::int32_t range, int height);

// The grid lines across an extent (the area's height for the horizontal lines, its width
// for the vertical ones) split into `count` bands: every band edge inside the extent. None
// when the count is not positive.
std::vector<int> GridPositions(int extent, int count);

enum class LabelAnchor {
    Bottom,  // the label's bottom edge on the row
    Top,     // its top edge on the row
    Centre,  // centred on the row
};

struct LabelPlace {
    std::int32_t value = 0;
    LabelAnchor anchor = LabelAnchor::Centre;
    int row = 0;

    friend bool operator==(const LabelPlace&, const LabelPlace&) = default;
};

// The value labels on the left edge, in painting order: the bottom value, the range at the
// top, then the evenly spaced values between them from the top down. No more labels than
// the area has rows (beyond that they would all sit on row 0).
std::vector<LabelPlace> ValueLabels(std::int32_t bottomValue, std::int32_t range, int count,
                                    int height);

struct PixelLine {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;

    friend bool operator==(const PixelLine&, const PixelLine&) = default;
};

// The line that marks the newest sample: slanted towards the next column while the strip is
// still filling, upright in the newest column once it scrolls.
PixelLine CurrentLine(int newest, bool full, int height);

// The background colour of a row of the gradient from `top` to `bottom`, each of red, green
// and blue moved by row / height of the way.
Colour GradientColour(Colour top, Colour bottom, int row, int height);

}  // namespace nocturna::views
