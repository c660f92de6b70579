#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "schedule/DayRecord.h"
#include "schedule/DefaultSchedule.h"

namespace nocturna {

using YearStates = std::array<DayState, kDaysPerYear>;

// A unit's yearly schedule as the console knows it: the 366 days and where each came from.
// Nearly every unit of a site holds the built-in schedule, so days and states are held as
// immutable blocks shared between units until one unit's own change (copy on write): a
// city of 100,000 units keeps one copy instead of 100,000. A change that brings a block back
// to the built-in one shares the built-in block again.
class UnitSchedule {
  public:
    // The built-in schedule, every day unmarked.
    UnitSchedule();

    const DayRecord& Day(std::size_t day) const { return (*days_)[day]; }
    DayState State(std::size_t day) const { return (*states_)[day]; }
    const YearSchedule& Days() const { return *days_; }
    const YearStates& States() const { return *states_; }

    // Days above 365 are ignored.
    void SetDay(std::size_t day, const DayRecord& record);
    void SetState(std::size_t day, DayState state);
    void Reset();

    // Whether both hold the very same blocks (not merely equal ones).
    bool SharesDaysWith(const UnitSchedule& other) const { return days_ == other.days_; }
    bool SharesStatesWith(const UnitSchedule& other) const { return states_ == other.states_; }
    bool IsBuiltIn() const;

    friend bool operator==(const UnitSchedule& a, const UnitSchedule& b) {
        return (a.days_ == b.days_ || *a.days_ == *b.days_) &&
               (a.states_ == b.states_ || *a.states_ == *b.states_);
    }

  private:
    friend class SchedulePool;

    // Blocks are changed in place only while this schedule is their sole holder.
    std::shared_ptr<YearSchedule> days_;
    std::shared_ptr<YearStates> states_;
};

}  // namespace nocturna
