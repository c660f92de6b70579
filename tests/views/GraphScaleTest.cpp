// Where the strip chart puts things: bar heights in single precision, grid lines, value
// labels, the current-line mark and the background gradient.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "views/graph/GraphScale.h"

namespace nocturna::views {
namespace {

// One bar case: the sample value, the value range, the area's height in rows, and the expected bar
// height in pixels.
struct HeightCase {
    const char* name;
    std::int32_t value;
    std::int32_t range;
    int height;
    int expected;
};

// The expected heights were worked out with IEEE single-precision arithmetic: factor =
// float(H - 1) / float(range), product = float(value) * factor, truncated. Several of them
// differ from what double precision gives (in brackets).
const HeightCase kHeights[] = {
    {"uplink at -60 dBm, 141 rows", 68, 128, 141, 74},
    {"nothing heard", 0, 128, 141, 0},
    {"above the range: full height", 200, 128, 141, 140},
    {"exactly the range", 128, 128, 141, 140},
    {"single precision rounds up (double 28)", 100, 100, 30, 29},
    {"single precision rounds down (double 53)", 100, 100, 54, 52},
    {"single precision, mid value (double 62)", 45, 100, 141, 63},
    {"single precision, mid value (double 63)", 60, 100, 106, 62},
    {"below zero stays at the bottom", -5, 128, 141, 0},
    {"empty range", 50, 0, 141, 0},
};

TEST(GraphScale, BarHeightsInSinglePrecision) {
    for (const HeightCase& c : kHeights) {
        EXPECT_EQ(ValueHeight(c.value, c.range, c.height), c.expected) << c.name;
        // The bar's top row counts from the top of the area. For 68 in 128 over 141 rows: factor
        // 140/128 = 1.09375, 68 × 1.09375 = 74.375, truncated to 74, so the row is 141 − 74 − 1 =
        // 66.
        EXPECT_EQ(ValueRow(c.value, c.range, c.height), c.height - c.expected - 1) << c.name;
    }
}

TEST(GraphScale, GridLinesAtEveryBandEdgeInside) {
    struct Case {
        int extent;
        int count;
        std::vector<int> expected;
    };
    // For 141 split into 4, the band is 141/4 = 35.25, so lines fall at 35, 70 and 105. A count of
    // one or less gives no line. The last two cases ask for more bands than the extent has pixels.
    const Case cases[] = {
        {141, 4, {35, 70, 105}},
        {100, 3, {33, 66}},
        {1920, 1, {}},  // one band: no line
        {141, 0, {}},   // the operator set the count to 0
        {141, -2, {}},
        {25, 50, {10}},  // bands narrower than a pixel: every 10 pixels
        {9, 50, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GridPositions(c.extent, c.count), c.expected)
            << c.extent << " split into " << c.count;
    }
}

TEST(GraphScale, OneLabelIsTheBottomValueAlone) {
    // For 141 rows the bottom label sits at row 139, and the top label (next test) at row 2.
    EXPECT_EQ(ValueLabels(0, 128, 1, 141),
              (std::vector<LabelPlace>{{0, LabelAnchor::Bottom, 139}}));
}

TEST(GraphScale, TwoLabelsAreTheBottomAndTheTop) {
    EXPECT_EQ(ValueLabels(0, 128, 2, 141), (std::vector<LabelPlace>{
                                               {0, LabelAnchor::Bottom, 139},
                                               {128, LabelAnchor::Top, 2},
                                           }));
}

TEST(GraphScale, FiveLabelsSplitTheRangeEvenly) {
    // Bottom and top come first, then the middle labels from the top down. Their rows match
    // GridPositions(141, 4), and their values are 128 × 3/4, 2/4 and 1/4.
    EXPECT_EQ(ValueLabels(0, 128, 5, 141), (std::vector<LabelPlace>{
                                               {0, LabelAnchor::Bottom, 139},
                                               {128, LabelAnchor::Top, 2},
                                               {96, LabelAnchor::Centre, 35},
                                               {64, LabelAnchor::Centre, 70},
                                               {32, LabelAnchor::Centre, 105},
                                           }));
}

// The main window shows value - 128 in dBm: from the bottom up -128, -96, -64, -32, 0.
TEST(GraphScale, TheMainWindowsLabelsReadFromTheBottomUp) {
    std::vector<LabelPlace> labels = ValueLabels(0, 128, 5, 141);
    // Sorts by row from largest to smallest, so the list runs from the bottom of the area upward
    // instead of in ValueLabels' own order.
    std::sort(labels.begin(), labels.end(),
              [](const LabelPlace& a, const LabelPlace& b) { return a.row > b.row; });
    std::vector<std::int32_t> dbm;
    for (const LabelPlace& label : labels) {
        dbm.push_back(label.value - 128);
    }
    EXPECT_EQ(dbm, (std::vector<std::int32_t>{-128, -96, -64, -32, 0}));
}

TEST(GraphScale, LabelValuesUseWholeNumbersTruncatedTowardZero) {
    struct Case {
        std::int32_t bottom;
        std::int32_t range;
        int count;
        std::vector<std::int32_t> middle;
    };
    // The second field acts as the top value, not a width: {-50, 50} puts its midpoint at 0, and
    // {10, 0} at 5.
    const Case cases[] = {
        {0, 100, 4, {66, 33}},  // 100 * 2 / 3 = 66.7, 100 / 3 = 33.3
        {10, 0, 3, {5}},        // a range below the bottom value
        {0, -7, 3, {-3}},       // -3.5 truncated toward zero
        {-50, 50, 5, {25, 0, -25}},
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> middle;
        for (const LabelPlace& label : ValueLabels(c.bottom, c.range, c.count, 141)) {
            if (label.anchor == LabelAnchor::Centre) {
                middle.push_back(label.value);
            }
        }
        EXPECT_EQ(middle, c.middle) << c.bottom << ".." << c.range << " in " << c.count;
    }
}

TEST(GraphScale, NoLabelsBelowOneAndNoMoreThanTheAreaHasRows) {
    EXPECT_TRUE(ValueLabels(0, 128, 0, 141).empty());
    EXPECT_TRUE(ValueLabels(0, 128, -4, 141).empty());
    // A huge count is capped at 142 labels, one more than the 141 rows.
    EXPECT_EQ(ValueLabels(0, 128, 1000000, 141).size(), 142u);
}

TEST(GraphScale, TheCurrentLineLeansWhileTheStripFillsAndStandsOnceItScrolls) {
    // While the strip fills, the bottom end sits one column right of the top end (4 against 3).
    // Once it scrolls, both ends share column 255.
    EXPECT_EQ(CurrentLine(3, false, 141), (PixelLine{4, 140, 3, 0}));
    EXPECT_EQ(CurrentLine(255, true, 141), (PixelLine{255, 140, 255, 0}));
}

TEST(GraphScale, GradientMovesEachChannelByWholeSteps) {
    struct Case {
        Colour top;
        Colour bottom;
        int row;
        int height;
        Colour expected;
    };
    // Row 70 of blue into white: red 0 + 255 × 70/141 = 126.6 gives 126 (0x7E), and green 128 +
    // 127 × 70/141 = 191.05 gives 191 (0xBF). At row 1 the green step 127/141 truncates to 0.
    const Case cases[] = {
        // The default blue (0, 128, 255) into white over 141 rows.
        {0xFF8000, 0xFFFFFF, 1, 141, 0xFF8001},
        {0xFF8000, 0xFFFFFF, 70, 141, 0xFFBF7E},
        {0xFF8000, 0xFFFFFF, 139, 141, 0xFFFDFB},
        // Darkening: 200 - 200 / 3 = 134 (toward zero, not 133).
        {0x0000C8, 0x000000, 1, 3, 0x000086},
        {0x123456, 0x123456, 50, 141, 0x123456},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GradientColour(c.top, c.bottom, c.row, c.height), c.expected)
            << std::hex << c.top << " to " << c.bottom << " row " << std::dec << c.row;
    }
}

}  // namespace
}  // namespace nocturna::views
