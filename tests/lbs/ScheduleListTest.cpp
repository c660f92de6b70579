/*
 * Checks the conversion between a relay schedule and a comma-separated list of numbers, in both
 * directions. Each valid point becomes day * 86400 plus its second of day, with the lowest bit set
 * to 1 for any non-zero state and to 0 otherwise. Reading splits each number back into a day, an
 * even second and a state, and takes only numbers greater than the previous one.
 */
#include "lbs/ScheduleList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nocturna {
namespace {

struct DayPoints {
    int day;
    std::vector<LBS_SCHED_POINT> points;  // in point order; the rest empty
};

// Days not listed, and points past each list, keep the value-initialised empty point of
// RelaySchedule{}.
RelaySchedule ScheduleOf(const std::vector<DayPoints>& days) {
    RelaySchedule schedule{};
    for (const DayPoints& day : days) {
        for (std::size_t i = 0; i < day.points.size(); ++i) {
            schedule[static_cast<std::size_t>(day.day)].points[i] = day.points[i];
        }
    }
    return schedule;
}

TEST(ScheduleListTest, BuildsOneNumberPerValidPoint) {
    struct Case {
        const char* name;
        RelaySchedule schedule;
        std::string list;
    };
    const LBS_SCHED_POINT empty{};
    // {72000, 1} gives 72001, while {28801, 0} loses its odd bit and gives 28800. Day 1's {0, 0}
    // gives 86400, so a zero point counts as valid while default-constructed points are skipped.
    // Day 365 at 86399 gives 31536000 + 86399 = 31622399.
    std::vector<Case> cases = {
        {"day 0 only", ScheduleOf({{0, {{28800, 0}, {72000, 1}}}}), "28800,72001"},
        {"odd second on", ScheduleOf({{0, {{28801, 1}}}}), "28801"},
        {"odd second off loses it", ScheduleOf({{0, {{28801, 0}}}}), "28800"},
        {"state above 1", ScheduleOf({{0, {{100, 7}}}}), "101"},
        {"empty points left out", ScheduleOf({{1, {empty, {0, 0}, empty, {72000, 1}}}}),
         "86400,158401"},
        {"last day", ScheduleOf({{365, {{86399, 1}}}}), "31622399"},
        {"nothing valid", RelaySchedule{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildScheduleList(c.schedule), c.list) << c.name;
    }
    // The default schedule has 08:00 off and 20:00 on for every day, so day 365 adds 31536000 and
    // gives the last two numbers.
    const std::string full = BuildScheduleList(DefaultRelaySchedule());
    EXPECT_TRUE(full.starts_with("28800,72001,115200,158401,")) << full.substr(0, 40);
    EXPECT_TRUE(full.ends_with(",31564800,31608001"));
}

TEST(ScheduleListTest, ReadsPointsIntoTheirDays) {
    struct Case {
        const char* list;
        RelaySchedule schedule;
    };
    // From 1 to 7, the odd numbers carry state 1 on the even second below them, and 6 and 7 get no
    // point in day 0. 31622400 and later numbers lie past day 365 and add nothing. After the
    // overflowing number, 20 is not taken either. Text between a number and the next comma is
    // skipped.
    std::vector<Case> cases = {
        {"28800,72001,86400,158401",
         ScheduleOf({{0, {{28800, 0}, {72000, 1}}}, {1, {{0, 0}, {72000, 1}}}})},
        {"72001,28800", ScheduleOf({{0, {{72000, 1}}}})},  // not greater: ignored
        {"28801", ScheduleOf({{0, {{28800, 1}}}})},
        {"0", ScheduleOf({{0, {{0, 0}}}})},
        {"", RelaySchedule{}},
        {",28800", RelaySchedule{}},                         // must start with a digit
        {"28800,x,72001", ScheduleOf({{0, {{28800, 0}}}})},  // stops at a non-digit
        {"28800 ;junk,72001", ScheduleOf({{0, {{28800, 0}, {72000, 1}}}})},
        {"28800,28800,28801", ScheduleOf({{0, {{28800, 0}, {28800, 1}}}})},
        {"1,2,3,4,5,6,7", ScheduleOf({{0, {{0, 1}, {2, 0}, {2, 1}, {4, 0}, {4, 1}}}})},
        {"31622399,31622400,31622401", ScheduleOf({{365, {{86398, 1}}}})},
        {"10,99999999999999999999999,20", ScheduleOf({{0, {{10, 0}}}})},
        {"86400,5", ScheduleOf({{1, {{0, 0}}}})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadScheduleList(c.list), c.schedule) << c.list;
    }
}

TEST(ScheduleListTest, FullScheduleSurvivesTheRoundTrip) {
    // A round trip keeps a schedule only where every point uses an even second or state 1, and a
    // state of 0 or 1, as both schedules here do.
    EXPECT_EQ(ReadScheduleList(BuildScheduleList(DefaultRelaySchedule())), DefaultRelaySchedule());
    const RelaySchedule mixed =
        ScheduleOf({{0, {{0, 1}, {43200, 0}, {86398, 1}}}, {200, {{3600, 0}}}, {365, {{2, 1}}}});
    EXPECT_EQ(ReadScheduleList(BuildScheduleList(mixed)), mixed);
}

}  // namespace
}  // namespace nocturna
