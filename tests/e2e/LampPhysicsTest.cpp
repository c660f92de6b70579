/*
 * Checks the lamp simulation's pure functions against hand-worked numbers. The first test splits
 * local epoch seconds into a zero-based day of year and a second of day. The second picks a
 * scheduled level from today's and yesterday's day records. The others turn a level into a share
 * of light and an electrical load, turn daylight into a photosensor reading, and check the supply
 * voltage over a day.
 */
#include "sim/LampPhysics.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace nocturna::sim {
namespace {

TEST(LampPhysicsTest, LocalSecondsSplitIntoDayOfYearAndSecond) {
    struct Row {
        std::int64_t seconds;
        int day;
        std::int32_t second;
    };
    // Day numbers are zero-based: 2024 is a leap year, so 31 days of January and 29 of February
    // put 1 March at day 60, and 31 December at day 365.
    const Row rows[] = {
        {0, 0, 0},                        // 1970-01-01 00:00:00
        {86399, 0, 86399},                // the last second of that day
        {1709251200 + 3661, 60, 3661},    // 2024-03-01 01:01:01, a leap year
        {1735603200 + 43200, 365, 43200}  // 2024-12-31 12:00
    };
    for (const Row& row : rows) {
        const LocalMoment moment = SplitLocalSeconds(row.seconds);
        EXPECT_EQ(moment.dayOfYear, row.day) << row.seconds;
        EXPECT_EQ(moment.secondOfDay, row.second) << row.seconds;
    }
}

// Entry times count two-second steps: 3600 × 2 = 7200 s is 02:00, 30000 × 2 = 60000 s is 16:40,
// and 40000 × 2 = 80000 s is 22:13:20.
TEST(LampPhysicsTest, ScheduledLevelComesFromTheLastStartedEntry) {
    DayRecord today;
    today.entries[0] = DayEntry{3600, 10};   // 02:00
    today.entries[1] = DayEntry{30000, 90};  // 16:40
    DayRecord yesterday;
    yesterday.entries[0] = DayEntry{100, 0};
    yesterday.entries[1] = DayEntry{40000, 70};  // 22:13:20
    const DayRecord empty;
    struct Row {
        const char* name;
        const DayRecord& previous;
        std::int32_t second;
        std::uint8_t level;
    };
    // At 7199 s today's first entry (7200 s) has not started, so yesterday's last entry (level 70)
    // still applies. From 7200 s today's entries decide. At 80000 s only today's last entry (90)
    // counts, even though yesterday's entry is also at 80000 s. With an empty previous record and
    // no started entry today, the level is 0.
    const Row rows[] = {{"before_the_first_entry_yesterday_rules", yesterday, 7199, 70},
                        {"at_the_first_entry", yesterday, 7200, 10},
                        {"after_the_last_entry", yesterday, 80000, 90},
                        {"neither_day_says_anything", empty, 100, 0}};
    for (const Row& row : rows) {
        EXPECT_EQ(ScheduledLevel(today, row.previous, row.second), row.level) << row.name;
    }
}

TEST(LampPhysicsTest, LightAndLoad) {
    EXPECT_DOUBLE_EQ(LightShare(0), 0.0);
    EXPECT_DOUBLE_EQ(LightShare(50), 0.5);
    EXPECT_DOUBLE_EQ(LightShare(100), 1.0);
    // Levels above 100 clamp to the full share, so 255 gives 1.0 rather than 2.55.
    EXPECT_DOUBLE_EQ(LightShare(255), 1.0);

    // Arguments are the light share, the rated lamp watts and the supply volts, and the supply is
    // reported back unchanged as volts.
    const LampElectrics dark = LampLoad(0.0, 100.0, 230.0);
    const LampElectrics full = LampLoad(1.0, 100.0, 230.0);
    EXPECT_EQ(dark.volts, 230);
    EXPECT_EQ(full.decawatts, 1015);  // 100 W and the driver's 1.5 W
    // 101.5 W / (230 V × 0.95) = 0.4645 A, which rounds to 465 mA.
    EXPECT_EQ(full.milliamps, 465);   // 101.5 W / (230 V × 0.95)
    // With decawatts at 1015 for 101.5 W, a dark lamp's standby draw stays under 2 W.
    EXPECT_LT(dark.decawatts, 20);

    // Noon in June is bright, midnight in January dark; the sensor reads accordingly.
    const double noon = Daylight(LocalMoment{170, 12 * 3600});
    const double night = Daylight(LocalMoment{10, 0});
    EXPECT_DOUBLE_EQ(noon, 1.0);
    EXPECT_DOUBLE_EQ(night, 0.0);
    // The second argument is the same 1.0 for both readings, so only the daylight share separates
    // above 150 from below 10.
    EXPECT_GT(PhotosensorReading(noon, 1.0), 150);
    EXPECT_LT(PhotosensorReading(night, 1.0), 10);
}

// The mains at a lamp: lower in the evening peak than in the small hours, different from one
// minute to the next, never far from the nominal supply, and the same for the same moment.
TEST(LampPhysicsTest, SupplyVoltageVariesOverTheDay) {
    constexpr double kNominal = 230.0;
    constexpr std::int64_t kMidnightUtc = 1'797'465'600;  // 2026-12-17
    const auto at = [](int hour, int second) { return LocalMoment{351, hour * 3600 + second}; };
    double evening = 0.0;
    double night = 0.0;
    double least = 1e9;
    double greatest = -1e9;
    constexpr int kSamples = 600;
    for (int i = 0; i < kSamples; ++i) {
        // Each of the 600 samples is one second apart. The local moment and the UTC seconds
        // describe the same instant, and both calls use the same final argument, 7.
        const double e = SupplyVoltsAt(kNominal, at(19, i), kMidnightUtc + 19 * 3600 + i, 7);
        const double n = SupplyVoltsAt(kNominal, at(7, i), kMidnightUtc + 7 * 3600 + i, 7);
        evening += e / kSamples;
        night += n / kSamples;
        least = std::min(least, e);
        greatest = std::max(greatest, e);
        EXPECT_GT(n, kNominal - 8.0);
        EXPECT_LT(n, kNominal + 8.0);
    }
    // Over ten minutes, the 19:00 mean must sit at least 5 V below the 07:00 mean, while every
    // sample stays within ±8 V of 230 V.
    EXPECT_LT(evening, night - 5.0);
    EXPECT_GT(greatest - least, 2.0) << "the evening's ten minutes are not flat";
    EXPECT_GT(least, kNominal - 8.0);
    EXPECT_LT(greatest, kNominal + 8.0);
    // Identical arguments must give an identical voltage, so the variation depends only on its
    // inputs and not on hidden state.
    EXPECT_EQ(SupplyVoltsAt(kNominal, at(12, 5), kMidnightUtc + 43205, 3),
              SupplyVoltsAt(kNominal, at(12, 5), kMidnightUtc + 43205, 3));
}

}  // namespace
}  // namespace nocturna::sim
