#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "schedule/UnitSchedule.h"

namespace nocturna {

// Lets schedules with equal content share their blocks: a site whose units were all given
// the same schedule (or read back the same one) keeps it once. The pool holds no block
// alive; a block goes when its last schedule lets it go.
class SchedulePool {
  public:
    // Swaps the schedule's blocks for equal ones already in the pool, and offers its own
    // blocks to later schedules.
    void Share(UnitSchedule& schedule);

    // Blocks still held by some schedule (for figures and tests).
    std::size_t LiveBlocks() const;

  private:
    template <typename Block>
    using Buckets = std::unordered_map<std::uint64_t, std::vector<std::weak_ptr<Block>>>;

    template <typename Block>
    static void ShareBlock(Buckets<Block>& buckets, std::shared_ptr<Block>& block,
                           std::uint64_t hash);

    Buckets<YearSchedule> days_;
    Buckets<YearStates> states_;
};

}  // namespace nocturna
