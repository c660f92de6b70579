/*
 * Layout arithmetic for the strip chart's paint area, with no state of its own. Values map to bar
 * heights and rows, extents split into grid lines, value labels get rows and anchors, and gradient
 * rows blend colour channels. Callers pass the same height to each so the pieces line up.
 */
#include "views/graph/GraphScale.h"

#include <algorithm>

namespace nocturna::views {
namespace {

// A grid band narrower than a pixel is drawn this many pixels wide.
constexpr int kNarrowBandStep = 10;
// The bottom value's label ends two rows above the bottom; the range's starts at row 2.
constexpr int kLabelMargin = 2;

// Extracts the 8-bit channel at bit offset shift. GradientColour uses only shifts 0, 8 and 16, so
// the top byte never reaches its result.
int Channel(Colour colour, int shift) {
    return static_cast<int>((colour >> shift) & 0xFF);
}

}  // namespace

int ValueHeight(std::int32_t value, std::int32_t range, int height) {
    if (range <= 0 || height <= 1) {
        return 0;
    }
    // With range 100 and height 51 the factor is 0.5, so value 37 gives 18.5, truncated to 18, and
    // ValueRow gives 51 - 18 - 1 = 32.
    const float factor = static_cast<float>(height - 1) / static_cast<float>(range);
    const float product = static_cast<float>(std::clamp(value, 0, range)) * factor;
    return static_cast<int>(product);
}

int ValueRow(std::int32_t value, std::int32_t range, int height) {
    return height - ValueHeight(value, range, height) - 1;
}

std::vector<int> GridPositions(int extent, int count) {
    std::vector<int> positions;
    if (count <= 0 || extent <= 0) {
        return positions;
    }
    // Extent 300 with count 4 gives step 75, 4 bands and lines at 75, 150 and 225. Extent 5 with
    // count 8 gives step 10 and 0 bands, so no lines.
    int step = extent / count;
    if (step == 0) {
        step = kNarrowBandStep;
    }
    const int bands = extent / step;
    for (int band = 1; band < bands; ++band) {
        positions.push_back(band * step);
    }
    return positions;
}

std::vector<LabelPlace> ValueLabels(std::int32_t bottomValue, std::int32_t range, int count,
                                    int height) {
    std::vector<LabelPlace> labels;
    if (count < 1 || height < 1) {
        return labels;
    }
    const int shown = std::min(count, height + 1);
    labels.push_back({bottomValue, LabelAnchor::Bottom, height - kLabelMargin});
    if (shown >= 2) {
        labels.push_back({range, LabelAnchor::Top, kLabelMargin});
    }
    const std::int64_t span = static_cast<std::int64_t>(range) - bottomValue;
    const int gaps = shown - 1;
    for (int k = 1; k <= shown - 2; ++k) {
        // Values fall from the top down. Bottom 0, range 100 and shown 5 give gaps 4 and labels
        // 75, 50 and 25. The 64-bit span keeps range minus a negative bottom within range.
        const std::int64_t value = span * (gaps - k) / gaps + bottomValue;
        labels.push_back(
            {static_cast<std::int32_t>(value), LabelAnchor::Centre, (height / gaps) * k});
    }
    return labels;
}

PixelLine CurrentLine(int newest, bool full, int height) {
    const int bottom = height - 1;
    if (full) {
        return {newest, bottom, newest, 0};
    }
    return {newest + 1, bottom, newest, 0};
}

Colour GradientColour(Colour top, Colour bottom, int row, int height) {
    if (height <= 0) {
        return top;
    }
    Colour result = 0;
    for (const int shift : {0, 8, 16}) {
        const int from = Channel(top, shift);
        const int to = Channel(bottom, shift);
        const int channel = from + row * (to - from) / height;
        result |= static_cast<Colour>(std::clamp(channel, 0, 0xFF)) << shift;
    }
    return result;
}

}  // namespace nocturna::views
