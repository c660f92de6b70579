/*
 * Tests how UnitSchedule shares its day records and day states, and how SchedulePool merges
 * schedules of equal content. New and copied schedules share their blocks until SetDay or SetState
 * changes one, and content set back to the default is shared again. The pool gives schedules of
 * equal content one shared block, never matches a block changed after it was offered, and releases
 * blocks when their last schedule goes.
 */
#include "schedule/UnitSchedule.h"

#include <gtest/gtest.h>

#include "schedule/SchedulePool.h"

namespace nocturna {
namespace {

// 18:00 full on, 23:00 off: a day the default schedule never holds.
DayRecord EveningDay() {
    // At 1800 two-second units per hour, 18 * 1800 is 18:00 and 23 * 1800 is 23:00; the other
    // slots keep the record's default.
    DayRecord record;
    record.entries[0] = {18 * 1800, 255};
    record.entries[1] = {23 * 1800, 0};
    return record;
}

TEST(UnitSchedule, NewSchedulesShareTheDefaultUntilOneChanges) {
    UnitSchedule first;
    UnitSchedule second;
    EXPECT_TRUE(first.SharesDaysWith(second));
    EXPECT_TRUE(first.SharesStatesWith(second));
    EXPECT_EQ(first.Days(), DefaultSchedule());

    first.SetDay(40, EveningDay());
    first.SetState(40, DayState::WrittenToSend);
    EXPECT_EQ(first.Day(40), EveningDay());
    EXPECT_EQ(first.State(40), DayState::WrittenToSend);
    EXPECT_EQ(second.Day(40), DefaultDay(40)) << "the other unit keeps the default";
    EXPECT_EQ(second.State(40), DayState::Default);
    EXPECT_EQ(second.Days(), DefaultSchedule());
    EXPECT_FALSE(first.SharesDaysWith(second));
    EXPECT_FALSE(first.IsBuiltIn());
    EXPECT_TRUE(second.IsBuiltIn());
}

TEST(UnitSchedule, ACopyIsIndependentOfItsSource) {
    UnitSchedule source;
    source.SetDay(3, EveningDay());
    UnitSchedule copy = source;
    EXPECT_TRUE(copy.SharesDaysWith(source)) << "copying shares until a change";
    copy.SetDay(4, EveningDay());
    EXPECT_EQ(source.Day(4), DefaultDay(4));
    EXPECT_EQ(copy.Day(3), EveningDay());
    source.SetDay(3, DefaultDay(3));
    EXPECT_EQ(copy.Day(3), EveningDay()) << "a change to the source leaves the copy";
}

TEST(UnitSchedule, ContentBackToTheDefaultIsSharedAgain) {
    const UnitSchedule fresh;
    UnitSchedule unit;
    unit.SetDay(100, EveningDay());
    unit.SetDay(200, EveningDay());
    unit.SetState(100, DayState::ReadRequested);
    // The days read back from the unit equal the default ones.
    unit.SetDay(100, DefaultDay(100));
    EXPECT_FALSE(unit.SharesDaysWith(fresh)) << "day 200 still differs";
    unit.SetDay(200, DefaultDay(200));
    EXPECT_TRUE(unit.SharesDaysWith(fresh));
    unit.SetState(100, DayState::Default);
    EXPECT_TRUE(unit.SharesStatesWith(fresh));
    EXPECT_TRUE(unit.IsBuiltIn());
}

TEST(UnitSchedule, DaysBeyondTheYearChangeNothing) {
    UnitSchedule unit;
    // Index kDaysPerYear lies past the last day, so both calls are ignored.
    unit.SetDay(kDaysPerYear, EveningDay());
    unit.SetState(kDaysPerYear, DayState::ReadFromUnit);
    EXPECT_TRUE(unit.IsBuiltIn());
}

TEST(SchedulePool, EqualSchedulesMadeApartShareOneCopy) {
    SchedulePool pool;
    std::vector<UnitSchedule> units(3);
    for (UnitSchedule& unit : units) {
        unit.SetDay(10, EveningDay());
        unit.SetState(10, DayState::ReadFromUnit);
    }
    UnitSchedule other;
    other.SetDay(11, EveningDay());
    EXPECT_FALSE(units[0].SharesDaysWith(units[1]));
    for (UnitSchedule& unit : units) {
        // Each unit is moved onto a pooled block of equal content, so the three equal units end on
        // one copy of days and states while other keeps its own.
        pool.Share(unit);
    }
    pool.Share(other);
    EXPECT_TRUE(units[0].SharesDaysWith(units[1]));
    EXPECT_TRUE(units[0].SharesDaysWith(units[2]));
    EXPECT_TRUE(units[0].SharesStatesWith(units[2]));
    EXPECT_FALSE(other.SharesDaysWith(units[0])) << "different content keeps its own copy";
    EXPECT_EQ(other.Day(10), DefaultDay(10));

    units[1].SetDay(12, EveningDay());
    EXPECT_EQ(units[0].Day(12), DefaultDay(12)) << "a change after sharing is the unit's own";
    EXPECT_EQ(units[2].Day(12), DefaultDay(12));
}

// A schedule offered to the pool and then changed in place by its only holder must not be
// handed to a schedule equal to what it held before.
TEST(SchedulePool, AChangedOfferedCopyIsNeverSharedByItsOldContent) {
    SchedulePool pool;
    UnitSchedule offered;
    offered.SetDay(10, EveningDay());
    pool.Share(offered);
    // With no other holder the block is changed in place, so the pool must no longer hand it out
    // as the day-10 content.
    offered.SetDay(20, EveningDay());  // sole holder: changed in place

    UnitSchedule later;
    later.SetDay(10, EveningDay());
    pool.Share(later);
    EXPECT_EQ(later.Day(20), DefaultDay(20));
    EXPECT_FALSE(later.SharesDaysWith(offered));
}

TEST(SchedulePool, BlocksGoWithTheirLastSchedule) {
    SchedulePool pool;
    {
        UnitSchedule unit;
        unit.SetDay(10, EveningDay());
        pool.Share(unit);
        // One block holds this unit's days; the other holds its states, which stayed unmarked and
        // are shared.
        EXPECT_EQ(pool.LiveBlocks(), 2u) << "its own days and the shared unmarked states";
    }
    EXPECT_EQ(pool.LiveBlocks(), 1u) << "the built-in states outlive every unit";
}

}  // namespace
}  // namespace nocturna
