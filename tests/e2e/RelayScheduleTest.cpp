/*
 * Checks the station's relay schedule code against the console's own schedule-list reader and
 * builder. A year of relay points is encoded into a comma list of numbers and decoded back. Each
 * decoded point must equal the console's reading, and re-encoding must match what the console
 * would build. Further tests check which texts count as lists and which relay state a schedule
 * gives at a moment.
 */
#include "sim/RelaySchedule.h"

#include <gtest/gtest.h>

#include "lbs/ScheduleList.h"

namespace nocturna::sim {
namespace {

constexpr std::int32_t kHour = 3600;

TEST(RelayScheduleTest, ListsAreWrittenAndReadAsTheConsoleDoes) {
    RelayYear year{};
    year[0][0] = RelayPoint{8 * kHour, false};
    year[0][1] = RelayPoint{20 * kHour, true};
    // A point's number is its second of the year, with the on flag in the lowest bit. 28800
    // (08:00) off stays even, and 72000 (20:00) on becomes 72001.
    EXPECT_EQ(EncodeScheduleList(year), "28800,72001");
    // Times are kept at two-second resolution, so an odd time shares its low bit with the on flag,
    // and 28801 with on set encodes as 28801.
    year[0][0] = RelayPoint{8 * kHour + 1, true};  // two-second resolution
    EXPECT_EQ(EncodeScheduleList(year), "28801,72001");
    EXPECT_EQ(EncodeScheduleList(RelayYear{}), "");

    struct Row {
        const char* name;
        const char* list;
    };
    // Each day is 86400 s, so 158401 = 86400 + 72001 is day 1, 20:00, on. 31536000 = 365 × 86400
    // starts day 365, and 31622400 = 366 × 86400 falls past it.
    const Row rows[] = {{"two_days", "28800,72001,86400,158401"},
                        {"falling_value_skipped", "72001,28800"},
                        {"sixth_point_of_a_day_dropped", "1,3,5,7,9,11,86400"},
                        {"past_the_last_day_ends", "28800,31622400,31622401"},
                        {"last_day", "31536000,31579201"},
                        {"empty", ""}};
    for (const Row& row : rows) {
        // The console's reading of the same list, point by point.
        const RelaySchedule console = ReadScheduleList(row.list);
        const RelayYear station = DecodeScheduleList(row.list);
        // Validity is asserted first because time and state are compared only for valid points; an
        // empty point's fields carry no meaning.
        for (int day = 0; day < kRelayDays; ++day) {
            for (std::size_t p = 0; p < kRelayPointsPerDay; ++p) {
                const LBS_SCHED_POINT& expected = console[day].points[p];
                const RelayPoint& got = station[static_cast<std::size_t>(day)][p];
                ASSERT_EQ(got.Valid(), expected.IsValid()) << row.name << " day " << day;
                if (got.Valid()) {
                    EXPECT_EQ(got.time, expected.time) << row.name << " day " << day;
                    EXPECT_EQ(got.on, expected.IsOn()) << row.name << " day " << day;
                }
            }
        }
        // The round trip must also hold as text: the station re-encodes the decoded year to
        // exactly the list the console builds from its own reading.
        EXPECT_EQ(EncodeScheduleList(station), BuildScheduleList(console)) << row.name;
    }
}

TEST(RelayScheduleTest, OnlyNumbersAndCommasAreLists) {
    struct Row {
        const char* text;
        bool list;
    };
    // An empty text is a valid, empty list. Anything else must be unsigned numbers joined by
    // single commas, with no sign, spaces, letters or stray commas.
    const Row rows[] = {{"", true},    {"1", true},   {"28800,72001", true}, {"?", false},
                        {"1,", false}, {",1", false}, {"1,,2", false},       {"1, 2", false},
                        {"-1", false}, {"12a", false}};
    for (const Row& row : rows) {
        EXPECT_EQ(IsScheduleList(row.text), row.list) << row.text;
    }
}

TEST(RelayScheduleTest, StateComesFromTheLastPointThatHasCome) {
    // Per the rows below, the default year switches off at 08:00 and on at 20:00 every day.
    const RelayYear standard = DefaultRelayYear();
    RelayYear gaps{};
    gaps[5][0] = RelayPoint{8 * kHour, true};
    gaps[5][2] = RelayPoint{20 * kHour, false};  // an empty point between
    gaps[365][1] = RelayPoint{22 * kHour, true};
    // Day 0's previous day is day 365, so its 22:00 on point decides day 0 before 06:00.
    gaps[0][0] = RelayPoint{6 * kHour, false};
    struct Row {
        const char* name;
        const RelayYear& year;
        int day;
        std::int32_t second;
        std::optional<bool> state;
    };
    // A moment before the day's first point takes the previous day's last point. A day with no
    // points at all gives no state, as does a previous day with no points before today's first.
    // Day 366 is outside the year.
    const Row rows[] = {
        {"before_eight_the_evening_before_rules", standard, 40, 8 * kHour - 1, true},
        {"at_eight_off", standard, 40, 8 * kHour, false},
        {"at_twenty_on", standard, 40, 20 * kHour, true},
        {"empty_point_in_the_middle_skipped", gaps, 5, 12 * kHour, true},
        {"after_the_last_point", gaps, 5, 21 * kHour, false},
        {"day_zero_looks_at_day_365", gaps, 0, 5 * kHour, true},
        {"day_without_points_leaves_the_relay", gaps, 6, 12 * kHour, std::nullopt},
        {"previous_day_without_points_leaves_the_relay", gaps, 5, 7 * kHour, std::nullopt},
        {"no_such_day", standard, 366, 0, std::nullopt}};
    for (const Row& row : rows) {
        EXPECT_EQ(ScheduledRelayState(row.year, row.day, row.second), row.state) << row.name;
    }
}

}  // namespace
}  // namespace nocturna::sim
