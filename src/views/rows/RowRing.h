#pragma once

#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

namespace nocturna::views {

// A bounded queue of rows in one circular buffer: appending to a full ring overwrites the
// oldest row in place and dropping from the front moves nothing, so a grid that keeps its
// newest rows pays the same for the 1001st row as for the first.
template <typename Row>
class RowRing {
  public:
    explicit RowRing(std::size_t capacity) : slots_(capacity) { assert(capacity > 0); }

    std::size_t Capacity() const { return slots_.size(); }
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    bool Full() const { return size_ == slots_.size(); }

    // Row 0 is the oldest.
    const Row& operator[](std::size_t row) const { return slots_[Slot(row)]; }
    Row& operator[](std::size_t row) { return slots_[Slot(row)]; }
    const Row& Newest() const { return (*this)[size_ - 1]; }

    // Appends the row; a full ring drops its oldest row for it. True when one was dropped.
    bool PushBack(Row row) {
        if (Full()) {
            slots_[head_] = std::move(row);
            head_ = Next(head_);
            return true;
        }
        slots_[(head_ + size_) % slots_.size()] = std::move(row);
        ++size_;
        return false;
    }

    // Drops the oldest `count` rows (all of them when there are fewer).
    void DropOldest(std::size_t count) {
        if (count >= size_) {
            Clear();
            return;
        }
        head_ = (head_ + count) % slots_.size();
        size_ -= count;
    }

    // Forgets every row; the slots keep their memory for the next ones.
    void Clear() {
        head_ = 0;
        size_ = 0;
    }

  private:
    std::size_t Slot(std::size_t row) const {
        assert(row < size_);
        return (head_ + row) % slots_.size();
    }
    std::size_t Next(std::size_t slot) const { return slot + 1 == slots_.size() ? 0 : slot + 1; }

    std::vector<Row> slots_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace nocturna::views
