#include "schedule/UnitSchedule.h"

#include <algorithm>

namespace nocturna {
namespace {

// The built-in blocks every new schedule starts from. Their own holder here keeps them
// shared, so no schedule ever changes them in place.
const std::shared_ptr<YearSchedule>& BuiltInDays() {
    static const std::shared_ptr<YearSchedule> days =
        std::make_shared<YearSchedule>(DefaultSchedule());
    return days;
}

const std::shared_ptr<YearStates>& BuiltInStates() {
    static const std::shared_ptr<YearStates> states = [] {
        auto unmarked = std::make_shared<YearStates>();
        unmarked->fill(DayState::Default);
        return unmarked;
    }();
    return states;
}

// The block itself when this holder is its only one, else a fresh copy to change.
template <typename Block>
Block& Own(std::shared_ptr<Block>& block) {
    if (block.use_count() != 1) {
        block = std::make_shared<Block>(*block);
    }
    return *block;
}

}  // namespace

UnitSchedule::UnitSchedule() : days_(BuiltInDays()), states_(BuiltInStates()) {}

void UnitSchedule::SetDay(std::size_t day, const DayRecord& record) {
    if (day >= kDaysPerYear || (*days_)[day] == record) {
        return;
    }
    Own(days_)[day] = record;
    if (record == (*BuiltInDays())[day] && *days_ == *BuiltInDays()) {
        days_ = BuiltInDays();
    }
}

void UnitSchedule::SetState(std::size_t day, DayState state) {
    if (day >= kDaysPerYear || (*states_)[day] == state) {
        return;
    }
    Own(states_)[day] = state;
    if (state == DayState::Default &&
        std::all_of(states_->begin(), states_->end(),
                    [](DayState each) { return each == DayState::Default; })) {
        states_ = BuiltInStates();
    }
}

void UnitSchedule::Reset() {
    days_ = BuiltInDays();
    states_ = BuiltInStates();
}

bool UnitSchedule::IsBuiltIn() const {
    return days_ == BuiltInDays() && states_ == BuiltInStates();
}

}  // namespace nocturna
