/*
 * Stores the strip chart's samples in three parallel vectors used as one ring: head_ is the slot
 * of column 0, and Slot maps a column to its slot. Add first walks newest_ right to the last
 * column. After that it advances head_, so the oldest slot is overwritten in place. Resize
 * rebuilds the strip in column order, which leaves head_ at 0.
 */
#include "views/graph/GraphSamples.h"

#include <algorithm>

namespace nocturna::views {

void GraphSamples::Allocate(int width) {
    const auto columns = static_cast<std::size_t>(width);
    values_.assign(columns, 0);
    times_.assign(columns, 0);
    colours_.assign(columns, kNoOwnColour);
    head_ = 0;
    newest_ = 0;
    sameRun_ = 0;
}

// Wraps only once, so column and head_ must both be below Width(). With width 5, head_ 3 and
// column 4, the slot is 7 - 5 = 2.
std::size_t GraphSamples::Slot(int column) const {
    const int width = Width();
    int slot = head_ + column;
    if (slot >= width) {
        slot -= width;
    }
    return static_cast<std::size_t>(slot);
}

void GraphSamples::Add(std::int32_t value, GraphStamp time, Colour colour, int frameWidth) {
    if (!Allocated()) {
        Allocate(frameWidth > 0 ? frameWidth : kWidthWithoutFrame);
    }
    const std::size_t before = Slot(newest_);
    // A zero sameRun_, after allocation, Clear or Resize, starts a new run of 1 without comparing
    // against the empty slot.
    const bool same = sameRun_ > 0 && values_[before] == value && colours_[before] == colour;
    // Counted no further than the strip is wide, which is all that is asked.
    sameRun_ = same ? std::min(sameRun_ + 1, Width()) : 1;
    if (newest_ < Width() - 1) {
        ++newest_;
    } else if (++head_ == Width()) {
        // The oldest column's slot becomes the newest column.
        head_ = 0;
    }
    const std::size_t slot = Slot(newest_);
    values_[slot] = value;
    times_[slot] = time;
    colours_[slot] = colour;
}

void GraphSamples::Resize(int width) {
    if (width < 1 || width == Width()) {
        return;
    }
    GraphSamples resized;
    resized.Allocate(width);
    // Shrinking keeps the leftmost columns. Width 10 with newest_ 8, resized to 4, keeps columns 0
    // to 3, and newest_ becomes 3.
    const int kept = std::min(width, Width());
    for (int column = 0; column < kept; ++column) {
        const std::size_t from = Slot(column);
        const auto to = static_cast<std::size_t>(column);
        resized.values_[to] = values_[from];
        resized.times_[to] = times_[from];
        resized.colours_[to] = colours_[from];
    }
    resized.newest_ = std::min(newest_, width - 1);
    resized.sameRun_ = 0;  // counted again from the next sample
    *this = std::move(resized);
}

void GraphSamples::Clear() {
    std::fill(values_.begin(), values_.end(), 0);
    std::fill(times_.begin(), times_.end(), 0);
    std::fill(colours_.begin(), colours_.end(), kNoOwnColour);
    head_ = 0;
    newest_ = 0;
    sameRun_ = 0;
}

GraphSample GraphSamples::At(int column) const {
    if (column < 0 || column >= Width()) {
        return {};
    }
    const std::size_t slot = Slot(column);
    return {values_[slot], times_[slot], colours_[slot]};
}

}  // namespace nocturna::views
