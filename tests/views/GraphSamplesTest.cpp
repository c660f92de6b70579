// The strip's columns: where samples go, how the strip scrolls, resizes and clears. The
// ring must look exactly like the plain arrays that move every entry one place left.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "views/graph/GraphSamples.h"

namespace nocturna::views {
namespace {

constexpr Colour kNone = 0x55555555;  // the "no colour of its own" marker
constexpr Colour kRed = 0x0000FF;

// The strip as plain arrays: a full strip moves every entry one place to the left.
struct ShiftingStrip {
    std::vector<GraphSample> columns;
    int newest = 0;

    void Add(const GraphSample& sample, int frameWidth) {
        if (columns.empty()) {
            columns.assign(static_cast<std::size_t>(frameWidth > 0 ? frameWidth : 256),
                           GraphSample{});
            newest = 0;
        }
        if (newest < static_cast<int>(columns.size()) - 1) {
            ++newest;
        } else {
            std::move(columns.begin() + 1, columns.end(), columns.begin());
        }
        columns[static_cast<std::size_t>(newest)] = sample;
    }
    void Resize(int width) {
        std::vector<GraphSample> resized(static_cast<std::size_t>(width));
        std::copy_n(columns.begin(), std::min<std::size_t>(columns.size(), resized.size()),
                    resized.begin());
        columns = std::move(resized);
        newest = std::min(newest, width - 1);
    }
    void Clear() {
        std::fill(columns.begin(), columns.end(), GraphSample{});
        newest = 0;
    }
};

std::vector<std::int32_t> Values(const GraphSamples& samples) {
    std::vector<std::int32_t> values;
    samples.ForEachColumn([&](int, std::int32_t value, Colour) { values.push_back(value); });
    return values;
}

void ExpectSame(const GraphSamples& ring, const ShiftingStrip& plain, int step) {
    ASSERT_EQ(ring.Width(), static_cast<int>(plain.columns.size())) << "step " << step;
    EXPECT_EQ(ring.Newest(), plain.newest) << "step " << step;
    for (int column = 0; column < ring.Width(); ++column) {
        ASSERT_EQ(ring.At(column), plain.columns[static_cast<std::size_t>(column)])
            << "step " << step << " column " << column;
    }
    std::vector<std::int32_t> visited;
    std::vector<Colour> colours;
    ring.ForEachColumn([&](int column, std::int32_t value, Colour colour) {
        EXPECT_EQ(column, static_cast<int>(visited.size()));
        visited.push_back(value);
        colours.push_back(colour);
    });
    for (std::size_t i = 0; i < plain.columns.size(); ++i) {
        ASSERT_EQ(visited[i], plain.columns[i].value) << "step " << step;
        ASSERT_EQ(colours[i], plain.columns[i].colour) << "step " << step;
    }
}

TEST(GraphSamples, TheFirstSampleGoesToColumnOne) {
    GraphSamples samples;
    EXPECT_FALSE(samples.Allocated());
    samples.Add(68, 1000, kRed, 10);
    EXPECT_EQ(samples.Width(), 10);
    EXPECT_EQ(samples.Newest(), 1);
    EXPECT_EQ(samples.At(1), (GraphSample{68, 1000, kRed}));
    EXPECT_EQ(samples.At(0), (GraphSample{0, 0, kNone}));
    EXPECT_FALSE(samples.Full());
}

TEST(GraphSamples, AFrameWithoutWidthTakes256Columns) {
    GraphSamples samples;
    samples.Add(1, 1, kNone, 0);
    EXPECT_EQ(samples.Width(), 256);
}

TEST(GraphSamples, AFullStripMovesLeftByOneColumnPerSample) {
    GraphSamples samples;
    for (std::int32_t value = 10; value <= 60; value += 10) {
        samples.Add(value, value, kNone, 5);
    }
    EXPECT_EQ(Values(samples), (std::vector<std::int32_t>{20, 30, 40, 50, 60}));
    EXPECT_EQ(samples.Newest(), 4);
    EXPECT_TRUE(samples.Full());
}

TEST(GraphSamples, WiderKeepsEverySampleAndNarrowerKeepsTheOldest) {
    GraphSamples samples;
    for (std::int32_t value = 10; value <= 60; value += 10) {
        samples.Add(value, value, kNone, 5);
    }
    samples.Resize(8);
    EXPECT_EQ(Values(samples), (std::vector<std::int32_t>{20, 30, 40, 50, 60, 0, 0, 0}));
    EXPECT_EQ(samples.Newest(), 4);
    EXPECT_FALSE(samples.Full());
    samples.Add(70, 70, kNone, 8);
    EXPECT_EQ(samples.Newest(), 5);

    // The newest samples are dropped and the current column moves to the right edge.
    samples.Resize(3);
    EXPECT_EQ(Values(samples), (std::vector<std::int32_t>{20, 30, 40}));
    EXPECT_EQ(samples.Newest(), 2);
    EXPECT_TRUE(samples.Full());
    samples.Add(80, 80, kNone, 3);
    EXPECT_EQ(Values(samples), (std::vector<std::int32_t>{30, 40, 80}));
}

TEST(GraphSamples, AResizeBeforeAnySampleMakesEmptyColumns) {
    GraphSamples samples;
    samples.Resize(4);
    EXPECT_TRUE(samples.Allocated());
    EXPECT_EQ(Values(samples), (std::vector<std::int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(samples.Newest(), 0);
    samples.Add(5, 5, kNone, 99);
    EXPECT_EQ(Values(samples), (std::vector<std::int32_t>{0, 5, 0, 0}));
}

TEST(GraphSamples, ACollapsedFrameLosesNothing) {
    GraphSamples samples;
    samples.Add(5, 5, kNone, 4);
    samples.Resize(0);
    samples.Resize(-3);
    EXPECT_EQ(samples.Width(), 4);
    EXPECT_EQ(Values(samples), (std::vector<std::int32_t>{0, 5, 0, 0}));
}

TEST(GraphSamples, ClearEmptiesEveryColumnAndStartsAgainAtColumnOne) {
    GraphSamples samples;
    for (int i = 1; i <= 9; ++i) {
        samples.Add(i, i, kRed, 4);
    }
    samples.Clear();
    EXPECT_EQ(samples.Width(), 4);
    EXPECT_EQ(samples.Newest(), 0);
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(samples.At(column), (GraphSample{0, 0, kNone}));
    }
    samples.Add(7, 7, kRed, 4);
    EXPECT_EQ(samples.Newest(), 1);
    EXPECT_EQ(samples.At(1).value, 7);
}

TEST(GraphSamples, ColumnsOutsideTheStripAreEmpty) {
    GraphSamples samples;
    samples.Add(5, 5, kRed, 3);
    EXPECT_EQ(samples.At(-1), GraphSample{});
    EXPECT_EQ(samples.At(3), GraphSample{});
}

// Long runs of samples, resizes and clears on the ring and on plain shifting arrays side by
// side: every column, its time and colour, and the current column agree after every step.
TEST(GraphSamples, LooksExactlyLikeShiftingArrays) {
    struct Step {
        int samples;  // added before the resize
        int resize;   // 0: no resize
        bool clear;
    };
    const std::vector<Step> steps = {
        {1, 0, false}, {3, 0, false},  {7, 9, false},  {12, 0, false}, {2, 4, false},
        {5, 0, true},  {1, 6, false},  {20, 0, false}, {3, 1, false},  {4, 0, false},
        {2, 3, false}, {9, 12, false}, {30, 5, false}, {0, 0, true},   {11, 7, false},
    };
    GraphSamples ring;
    ShiftingStrip plain;
    std::int32_t next = 1;
    int step = 0;
    for (const Step& s : steps) {
        for (int i = 0; i < s.samples; ++i, ++next) {
            const GraphSample sample{next, 1000 + next, next % 3 == 0 ? kRed : kNone};
            ring.Add(sample.value, sample.time, sample.colour, 6);
            plain.Add(sample, 6);
            ExpectSame(ring, plain, step);
        }
        if (s.resize > 0) {
            ring.Resize(s.resize);
            plain.Resize(s.resize);
            ExpectSame(ring, plain, step);
        }
        if (s.clear) {
            ring.Clear();
            plain.Clear();
            ExpectSame(ring, plain, step);
        }
        ++step;
    }
}

// A full strip whose every column holds one value in one colour, whatever their times,
// looks the same after one more such sample; the graph skips painting it. It may say so a
// little late, never early.
bool PlainUniform(const ShiftingStrip& plain) {
    if (plain.columns.empty() || plain.newest != static_cast<int>(plain.columns.size()) - 1) {
        return false;
    }
    const GraphSample& first = plain.columns.front();
    return std::all_of(plain.columns.begin(), plain.columns.end(), [&](const GraphSample& c) {
        return c.value == first.value && c.colour == first.colour;
    });
}

TEST(GraphSamples, UniformOnlyWhenEveryColumnOfAFullStripIsTheSame) {
    struct Step {
        int samples;
        std::int32_t value;
        Colour colour;
        int resize;  // after the samples; 0: none
        bool clear;
    };
    const std::vector<Step> steps = {
        {4, 0, kNone, 0, false},  // the strip is not full yet, column 0 still empty
        {3, 0, kNone, 0, false},  // full, every column 0
        {1, 0, kRed, 0, false},   // one red column
        {5, 0, kNone, 0, false},  // still there
        {2, 0, kNone, 0, false},  // gone
        {1, 7, kNone, 0, false},  // a value
        {6, 0, kNone, 0, false},  //
        {3, 0, kNone, 4, false},  // narrower: counted again
        {5, 0, kNone, 9, false},  // wider: new empty columns
        {20, 0, kNone, 0, true},  // cleared
        {6, 0, kNone, 0, false},  // column 0 empty again, the rest 0 as well
        {12, 3, kRed, 0, false},  //
    };
    GraphSamples ring;
    ShiftingStrip plain;
    std::int64_t time = 1000;
    int step = 0;
    for (const Step& s : steps) {
        for (int i = 0; i < s.samples; ++i) {
            ++time;
            ring.Add(s.value, time, s.colour, 6);
            plain.Add(GraphSample{s.value, time, s.colour}, 6);
            // Never uniform when a column differs: that sample would go unpainted.
            EXPECT_TRUE(!ring.Uniform() || PlainUniform(plain))
                << "step " << step << " sample " << i;
        }
        // A strip's width of equal samples fills every column with them.
        if (s.samples >= ring.Width()) {
            EXPECT_TRUE(ring.Uniform()) << "step " << step;
        }
        if (s.resize > 0) {
            ring.Resize(s.resize);
            plain.Resize(s.resize);
        }
        if (s.clear) {
            ring.Clear();
            plain.Clear();
        }
        ++step;
    }
}

}  // namespace
}  // namespace nocturna::views
