/*
 * Tests the built-in schedule that DefaultDay and DefaultSchedule give for each day of the year.
 * Every day holds a dawn switch to level 0 and a dusk switch to 255 on whole minutes, an off entry
 * at 23:59 and two empty slots. The times must match reference rows, reach the expected yearly
 * extremes, move smoothly between days and equal the rounded minutes from DefaultSwitchMinutes,
 * with indices outside the year clamped.
 */
#include "schedule/DefaultSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace nocturna {
namespace {

constexpr int kUnitsPerMinute = 30;

// Thirty two-second units make a minute, and the division truncates to whole minutes.
int MinutesOf(const DayEntry& entry) {
    return entry.time / kUnitsPerMinute;
}

constexpr int Clock(int hours, int minutes) {
    return hours * 60 + minutes;
}

TEST(DefaultSchedule, ReproducesTheReferenceRows) {
    struct Case {
        int day;
        const char* dawn;
        const char* dusk;
    };
    // Day indices count from zero, so 365 is 31 December of a leap year.
    const std::vector<Case> cases{
        {0, "07:45:00-0", "16:51:00-255"},   {59, "06:30:00-0", "18:26:00-255"},
        {120, "04:07:00-0", "20:18:00-255"}, {172, "03:00:00-0", "21:34:00-255"},
        {243, "04:47:00-0", "19:45:00-255"}, {304, "06:33:00-0", "17:24:00-255"},
        {365, "07:45:00-0", "16:50:00-255"},
    };
    for (const Case& c : cases) {
        const DayRecord day = DefaultDay(c.day);
        EXPECT_EQ(EntryText(day.entries[0]), c.dawn) << "day " << c.day;
        EXPECT_EQ(EntryText(day.entries[1]), c.dusk) << "day " << c.day;
    }
}

TEST(DefaultSchedule, EveryDayHasTheSameValidShape) {
    // 23:59 is 1439 minutes, or 43170 units, with level 0.
    const DayEntry nightOff{static_cast<std::uint16_t>(Clock(23, 59) * kUnitsPerMinute), 0};
    for (int d = 0; d < kDaysPerYear; ++d) {
        const DayRecord& day = DefaultSchedule()[static_cast<std::size_t>(d)];
        EXPECT_TRUE(IsValidDay(day)) << "day " << d << ": " << DayText(day);
        EXPECT_EQ(day.entries[0].level, 0) << "day " << d;
        EXPECT_EQ(day.entries[1].level, 255) << "day " << d;
        EXPECT_EQ(day.entries[0].time % kUnitsPerMinute, 0) << "day " << d;
        EXPECT_EQ(day.entries[1].time % kUnitsPerMinute, 0) << "day " << d;
        EXPECT_EQ(day.entries[2], nightOff) << "day " << d;
        EXPECT_EQ(day.entries[3], DayEntry{}) << "day " << d;
        EXPECT_EQ(day.entries[4], DayEntry{}) << "day " << d;
    }
}

TEST(DefaultSchedule, SpansTheYearsExtremes) {
    std::vector<int> dawns;
    std::vector<int> dusks;
    for (const DayRecord& day : DefaultSchedule()) {
        dawns.push_back(MinutesOf(day.entries[0]));
        dusks.push_back(MinutesOf(day.entries[1]));
    }
    EXPECT_EQ(*std::max_element(dawns.begin(), dawns.end()), Clock(7, 45));
    EXPECT_EQ(*std::min_element(dawns.begin(), dawns.end()), Clock(2, 59));
    EXPECT_EQ(*std::min_element(dusks.begin(), dusks.end()), Clock(16, 41));
    EXPECT_EQ(*std::max_element(dusks.begin(), dusks.end()), Clock(21, 34));

    // The extremes fall in the right seasons, not at some glitch.
    const auto dayOf = [](const std::vector<int>& v, auto it) { return it - v.begin(); };
    // The earliest dawn and latest dusk must fall within ten days of days 170 and 174, and the
    // earliest dusk within ten days of day 345.
    EXPECT_NEAR(dayOf(dawns, std::min_element(dawns.begin(), dawns.end())), 170, 10);
    EXPECT_NEAR(dayOf(dusks, std::max_element(dusks.begin(), dusks.end())), 174, 10);
    EXPECT_NEAR(dayOf(dusks, std::min_element(dusks.begin(), dusks.end())), 345, 10);
}

TEST(DefaultSchedule, ChangesByAFewMinutesAtMostFromDayToDay) {
    constexpr int kMaxStepMinutes = 3;
    for (int d = 0; d < kDaysPerYear; ++d) {
        const int next = (d + 1) % kDaysPerYear;  // 31 December runs into 1 January
        const DayRecord today = DefaultDay(d);
        const DayRecord tomorrow = DefaultDay(next);
        for (std::size_t e : {0u, 1u}) {
            EXPECT_LE(std::abs(MinutesOf(tomorrow.entries[e]) - MinutesOf(today.entries[e])),
                      kMaxStepMinutes)
                << "entry " << e << " from day " << d << " to " << next;
        }
    }
}

TEST(DefaultSchedule, NoTimeSitsNearAMinuteRoundingBoundary) {
    // A time this close to hh:mm:30 could round either way under another maths library.
    constexpr double kMinMarginSeconds = 0.3;
    for (int d = 0; d < kDaysPerYear; ++d) {
        const SwitchMinutes times = DefaultSwitchMinutes(d);
        for (double minutes : {times.dawn, times.dusk}) {
            // The distance of the fractional minute from half a minute, in seconds: 100.5 minutes
            // gives 0, and 100.495 gives 0.3, which still passes.
            const double fromHalf = std::abs(minutes - std::floor(minutes) - 0.5) * 60.0;
            EXPECT_GE(fromHalf, kMinMarginSeconds) << "day " << d << ": " << minutes;
        }
        // The stored minute must equal the rounded switch time, tying DefaultDay to
        // DefaultSwitchMinutes.
        EXPECT_EQ(MinutesOf(DefaultDay(d).entries[0]), std::lround(times.dawn)) << "day " << d;
        EXPECT_EQ(MinutesOf(DefaultDay(d).entries[1]), std::lround(times.dusk)) << "day " << d;
    }
}

TEST(DefaultSchedule, ClampsDaysOutsideTheYear) {
    // Days before the year read as day 0, and days after it as the last day.
    EXPECT_EQ(DefaultDay(-1), DefaultDay(0));
    EXPECT_EQ(DefaultDay(kDaysPerYear), DefaultDay(kDaysPerYear - 1));
    EXPECT_EQ(DefaultDay(100000), DefaultDay(kDaysPerYear - 1));
}

}  // namespace
}  // namespace nocturna
