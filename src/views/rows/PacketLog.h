#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "views/rows/RowRing.h"

namespace nocturna::views {

// A packet grid keeps at most this many data rows; the oldest goes for a new one.
inline constexpr std::size_t kPacketRowLimit = 1000;

// The rows of a packet grid and their running number. A row is numbered when it arrives and
// waits until the window shows the rows that arrived during one turn of its event loop, so
// a burst costs the view one insertion. Waiting rows are bounded like the shown ones: a row
// pushed out before it was ever shown would have been dropped at once anyway.
template <typename Row>
class PacketLog {
  public:
    struct Entry {
        std::uint64_t number = 0;  // the counter's value when the row arrived
        Row row{};
    };

    explicit PacketLog(std::size_t limit = kPacketRowLimit) : shown_(limit), waiting_(limit) {}

    // Counts the row and keeps it waiting for Commit.
    const Entry& Add(Row row) {
        ++counter_;
        waiting_.PushBack(Entry{counter_, std::move(row)});
        return waiting_.Newest();
    }

    std::size_t Limit() const { return shown_.Capacity(); }
    // Rows the grid shows.
    std::size_t Size() const { return shown_.Size(); }
    std::size_t Waiting() const { return waiting_.Size(); }
    const Entry& At(std::size_t row) const { return shown_[row]; }
    // Rows counted since the start or the last Clear.
    std::uint64_t Counter() const { return counter_; }

    // How many of the shown rows the waiting ones push out.
    std::size_t Overflow() const {
        const std::size_t total = shown_.Size() + waiting_.Size();
        return total > Limit() ? total - Limit() : 0;
    }
    // First the rows that are pushed out go (the view is told of the removal) ...
    void DropOverflow() { shown_.DropOldest(Overflow()); }
    // ... then the waiting rows are appended, all of which fit now.
    void Commit() {
        for (std::size_t i = 0; i < waiting_.Size(); ++i) {
            shown_.PushBack(std::move(waiting_[i]));
        }
        waiting_.Clear();
    }

    // No rows, and the counter starts again from 0.
    void Clear() {
        shown_.Clear();
        waiting_.Clear();
        counter_ = 0;
    }

  private:
    RowRing<Entry> shown_;
    RowRing<Entry> waiting_;
    std::uint64_t counter_ = 0;
};

}  // namespace nocturna::views
