#pragma once

#include <cstdint>
#include <vector>

#include "storage/Colour.h"

namespace nocturna::views {

// When a sample was added: local wall-clock milliseconds since 1899-12-30 00:00, the day
// the date-time numbers of settings and reports count from. 0 is an empty column.
using GraphStamp = std::int64_t;

// A sample without a colour of its own is drawn in the graph colour.
inline constexpr Colour kNoOwnColour = 0x55555555;

struct GraphSample {
    std::int32_t value = 0;
    GraphStamp time = 0;
    Colour colour = kNoOwnColour;

    friend bool operator==(const GraphSample&, const GraphSample&) = default;
};

// The strip chart's columns, one sample per pixel column, oldest on the left. Column n holds
// the newest sample; the first sample ever goes to column 1. Once the newest sample is in the
// last column, every new one pushes the strip one column to the left. The columns are a ring
// over fixed arrays, so a sample costs the same however wide the strip is.
class GraphSamples {
  public:
    // The width taken when the first sample arrives before the frame has any width.
    static constexpr int kWidthWithoutFrame = 256;

    bool Allocated() const { return !values_.empty(); }
    // Columns in the arrays; 0 before the first sample or resize.
    int Width() const { return static_cast<int>(values_.size()); }
    // The column of the newest sample.
    int Newest() const { return newest_; }
    // The newest sample is in the last column: the next one scrolls the strip.
    bool Full() const { return Allocated() && newest_ == Width() - 1; }
    // Every column of a full strip holds the same value in the same colour: one more such
    // sample moves nothing that is drawn (only times differ). Known from the samples as they
    // arrive, so it may turn true up to a strip's width of samples late, never early.
    bool Uniform() const { return Full() && sameRun_ >= Width(); }

    // Appends a sample; the arrays are made first if there are none, `frameWidth` columns
    // wide (kWidthWithoutFrame when that is not positive).
    void Add(std::int32_t value, GraphStamp time, Colour colour, int frameWidth);
    // The frame is now `width` columns wide: the oldest columns are kept, new ones are empty,
    // and the newest-sample column stays inside the strip. A width below one column is
    // ignored, so a collapsed panel loses nothing.
    void Resize(int width);
    // Every column empty, the newest-sample column back to 0; the width stays.
    void Clear();

    // Column 0 to Width() - 1 from the left.
    GraphSample At(int column) const;

    // Visits every column from the left with its value and colour.
    template <typename Visit>
    void ForEachColumn(Visit&& visit) const {
        const int width = Width();
        int slot = head_;
        for (int column = 0; column < width; ++column) {
            visit(column, values_[static_cast<std::size_t>(slot)],
                  colours_[static_cast<std::size_t>(slot)]);
            if (++slot == width) {
                slot = 0;
            }
        }
    }

  private:
    void Allocate(int width);
    std::size_t Slot(int column) const;

    std::vector<std::int32_t> values_;
    std::vector<GraphStamp> times_;
    std::vector<Colour> colours_;
    int head_ = 0;  // the slot of column 0
    int newest_ = 0;
    // How many columns up to the newest hold its value and colour, counted as they arrive.
    int sameRun_ = 0;
};

}  // namespace nocturna::views
