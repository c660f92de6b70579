/*
 * Checks the relay schedule helpers. A point is a second of the day plus a state byte, and a day
 * holds kPointsPerDay points. Points are read and written as "HH:MM:SS-state" text by
 * ParsePointValue, PointValueText and PointFromCells. A point counts as set only when its time is
 * valid, so empty points are skipped by formatting and by the order check.
 */
#include "lbs/LbsSchedule.h"

#include <gtest/gtest.h>

namespace nocturna {
namespace {

// A value-initialized point, which every test here treats as unset.
constexpr LBS_SCHED_POINT kEmpty{};

TEST(LbsScheduleTest, DefaultScheduleSwitchesOffAtEightAndOnAtTwenty) {
    const DAY_RECORD_LBS day = DefaultRelayDay();
    // 28800 is 8 × 3600 (08:00) with state 0, and 72000 is 20 × 3600 (20:00) with state 1.
    EXPECT_EQ(day.points[0], (LBS_SCHED_POINT{28800, 0}));
    EXPECT_EQ(day.points[1], (LBS_SCHED_POINT{72000, 1}));
    for (std::size_t point = 2; point < kPointsPerDay; ++point) {
        EXPECT_FALSE(day.points[point].IsValid());
    }
    for (const DAY_RECORD_LBS& each : DefaultRelaySchedule()) {
        ASSERT_EQ(each, day);
    }
}

TEST(LbsScheduleTest, PointValidityIsTheTimeOfOneDay) {
    struct Case {
        std::int32_t time;
        bool valid;
    };
    // A valid time lies between 0 and 86399; 86400 would already be the next midnight.
    for (const Case& c : {Case{0, true}, Case{86399, true}, Case{86400, false}, Case{-1, false},
                          Case{-86400, false}}) {
        EXPECT_EQ((LBS_SCHED_POINT{c.time, 1}).IsValid(), c.valid) << c.time;
    }
}

TEST(LbsScheduleTest, PointValuesReadLikeTheScheduleFiles) {
    struct Case {
        const char* text;
        LBS_SCHED_POINT point;
    };
    for (const Case& c : {
             // The first field is taken as hours, the second as minutes and the last as seconds.
             // So "1:2:3:4" gives 3600 + 120 + 4 = 3724, and the 3 is ignored.
             Case{"08:00:00-0", {28800, 0}}, Case{"20:00:00-1", {72000, 1}},
             Case{" 7:30 -1", {27000, 1}},  // no seconds, blanks around the time
             Case{"1:2:3:4-1", {3724, 1}},  // seconds after the last colon
             Case{"23:59:59-255", {86399, 255}},
             Case{"00:00:00-x", {0, 0}},        // unreadable state: off
             Case{"08:00:00--1", {28800, 1}},   // negative: still on
             Case{"08:00:00-256", {28800, 1}},  // too large for the state: still on
             Case{"08:00:00", kEmpty},          // no "-"
             Case{"0800-1", kEmpty},            // no ":"
             Case{"-1", kEmpty}, Case{"", kEmpty}, Case{"24:00:00-1", kEmpty},  // out of range
             Case{"1193047:0:16-1", kEmpty},  // would wrap to 00:32:00 in 32 bits
         }) {
        EXPECT_EQ(ParsePointValue(c.text), c.point) << c.text;
    }
}

TEST(LbsScheduleTest, PointTextsRoundTrip) {
    for (const LBS_SCHED_POINT& point :
         {LBS_SCHED_POINT{28800, 0}, LBS_SCHED_POINT{72000, 1}, LBS_SCHED_POINT{1, 17}}) {
        // Formatting a valid point and parsing the text gives back the same point.
        EXPECT_EQ(ParsePointValue(PointValueText(point)), point);
    }
    EXPECT_EQ(PointValueText({28800, 0}), "08:00:00-0");
    EXPECT_EQ(PointValueText({86399, 1}), "23:59:59-1");
    // A point whose time is out of range formats as empty text.
    EXPECT_EQ(PointValueText(kEmpty), "");
    EXPECT_EQ(PointValueText({86400, 1}), "");
    EXPECT_EQ(PointTimeText({3661, 2}), "01:01:01");
    EXPECT_EQ(PointStateText({3661, 2}), "2");
    // The state text is also empty when the time is invalid, whatever the state.
    EXPECT_EQ(PointStateText({-1, 2}), "");
}

TEST(LbsScheduleTest, CellsReadLikeFileValues) {
    // Blanks around the time cell are allowed, and an empty state cell reads as 0.
    EXPECT_EQ(PointFromCells(" 08:00 ", "1"), (LBS_SCHED_POINT{28800, 1}));
    EXPECT_EQ(PointFromCells("08:00:00", ""), (LBS_SCHED_POINT{28800, 0}));
    EXPECT_EQ(PointFromCells("", "1"), kEmpty);
    EXPECT_EQ(PointFromCells("abc", "1"), kEmpty);
}

TEST(LbsScheduleTest, OrderedDaysSkipEmptyPoints) {
    struct Case {
        const char* name;
        DAY_RECORD_LBS day;
        bool ordered;
    };
    const LBS_SCHED_POINT eight{28800, 1};
    const LBS_SCHED_POINT twenty{72000, 0};
    for (const Case& c : {
             // Valid points must rise strictly in time, and invalid points are skipped wherever
             // they stand. Equal times count as out of order. A day with no valid point counts as
             // ordered.
             Case{"empty", {}, true},
             Case{"default", DefaultRelayDay(), true},
             Case{"gap in the middle", {{eight, kEmpty, twenty, kEmpty, kEmpty}}, true},
             Case{"leading gap", {{kEmpty, kEmpty, eight, kEmpty, twenty}}, true},
             Case{"reversed", {{twenty, eight, kEmpty, kEmpty, kEmpty}}, false},
             Case{"reversed across a gap", {{twenty, kEmpty, eight, kEmpty, kEmpty}}, false},
             Case{"equal times", {{eight, eight, kEmpty, kEmpty, kEmpty}}, false},
         }) {
        EXPECT_EQ(HasOrderedPoints(c.day), c.ordered) << c.name;
    }
}

}  // namespace
}  // namespace nocturna
