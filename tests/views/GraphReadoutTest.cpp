// The readouts under the mouse: the time of a column and the seconds between two clicked
// columns, with the unit spelt as operators know it (a Latin "c" in "cек").

#include <gtest/gtest.h>

#include <string>

#include "views/graph/GraphReadout.h"

namespace nocturna::views {
namespace {

constexpr Colour kNone = 0x55555555;
// " cек" with a Latin c (0x63), then Cyrillic "е" and "к".
const std::string kSeconds = " c\xD0\xB5\xD0\xBA";

LocalDateTime At(int hour, int minute, int second, int millisecond = 0) {
    return {2024, 2, 29, hour, minute, second, millisecond};
}

// A strip of `width` columns with samples at the given times in columns 1, 2, ...
GraphSamples StripOf(int width, std::initializer_list<LocalDateTime> times) {
    GraphSamples samples;
    samples.Resize(width);
    for (const LocalDateTime& time : times) {
        samples.Add(0, StampOf(time), kNone, width);
    }
    return samples;
}

TEST(GraphReadout, StampsCountMillisecondsFromTheLastDayOf1899) {
    // 1970-01-01 is day 25569 of that count, 2024-02-29 day 45351.
    constexpr std::int64_t kDay = 86400000;
    EXPECT_EQ(StampOf({1899, 12, 30, 0, 0, 0, 0}), 0);
    EXPECT_EQ(StampOf({1899, 12, 31, 0, 0, 0, 0}), kDay);
    EXPECT_EQ(StampOf({1970, 1, 1, 0, 0, 0, 0}), 25569 * kDay);
    EXPECT_EQ(StampOf({2024, 2, 29, 17, 5, 9, 250}),
              45351 * kDay + ((17 * 60 + 5) * 60 + 9) * 1000 + 250);
    EXPECT_EQ(StampOf({2024, 3, 1, 0, 0, 0, 0}) - StampOf({2024, 2, 28, 0, 0, 0, 0}), 2 * kDay);
}

TEST(GraphReadout, TimeOfAColumnInHoursMinutesAndSeconds) {
    const GraphSamples samples = StripOf(8, {At(17, 5, 9, 250), At(0, 0, 0), At(23, 59, 59, 999)});
    EXPECT_EQ(TimeReadout(samples, 1), "17 час 5 мин 9" + kSeconds);
    EXPECT_EQ(TimeReadout(samples, 2), "0 час 0 мин 0" + kSeconds);
    EXPECT_EQ(TimeReadout(samples, 3), "23 час 59 мин 59" + kSeconds);
    // The unit's "c" is the Latin letter (one byte), not the Cyrillic "с" (0xD1 0x81).
    const std::string text = TimeReadout(samples, 1);
    ASSERT_GE(text.size(), 6u);
    EXPECT_EQ(text.substr(text.size() - 6, 2), " c");
}

TEST(GraphReadout, NoTimeBeyondTheStripOrInAnEmptyColumn) {
    const GraphSamples samples = StripOf(8, {At(12, 0, 0)});
    EXPECT_EQ(TimeReadout(samples, 8), "");
    EXPECT_EQ(TimeReadout(samples, 500), "");
    EXPECT_EQ(TimeReadout(samples, -1), "");
    EXPECT_EQ(TimeReadout(samples, 0), "");  // index 0 is empty until the strip scrolls
    EXPECT_EQ(TimeReadout(GraphSamples{}, 0), "");
}

TEST(GraphReadout, TheSecondClickTellsTheWholeSecondsFromTheFirst) {
    const GraphSamples samples =
        StripOf(8, {At(10, 0, 0, 900), At(10, 0, 42, 800), At(10, 1, 0, 0), At(10, 1, 0, 999)});
    DistanceMeter meter;
    EXPECT_EQ(meter.Click(samples, 1), "");
    EXPECT_TRUE(meter.HasReference());
    EXPECT_EQ(meter.Click(samples, 2), "41" + kSeconds);  // 41.9 s, truncated
    EXPECT_EQ(meter.Click(samples, 3), "17" + kSeconds);  // from the column clicked before
    EXPECT_EQ(meter.Click(samples, 1), "59" + kSeconds);  // backwards: still the distance
    EXPECT_EQ(meter.Click(samples, 4), "60" + kSeconds);
    EXPECT_EQ(meter.Click(samples, 4), "0" + kSeconds);
}

TEST(GraphReadout, ClicksBeyondTheStripTellNothingAndKeepTheReference) {
    const GraphSamples samples = StripOf(8, {At(10, 0, 0), At(10, 0, 5)});
    DistanceMeter meter;
    EXPECT_EQ(meter.Click(samples, 9), "");
    EXPECT_FALSE(meter.HasReference());
    EXPECT_EQ(meter.Click(samples, 1), "");
    EXPECT_EQ(meter.Click(samples, 8), "");
    EXPECT_EQ(meter.Click(samples, -3), "");
    EXPECT_EQ(meter.Click(samples, 2), "5" + kSeconds);
}

// An empty column has no time: a click there measures nothing and forgets the reference,
// instead of telling the seconds since 1899.
TEST(GraphReadout, AnEmptyColumnIsNoReference) {
    const GraphSamples samples = StripOf(8, {At(10, 0, 0), At(10, 0, 5)});
    DistanceMeter meter;
    EXPECT_EQ(meter.Click(samples, 1), "");
    EXPECT_EQ(meter.Click(samples, 6), "");
    EXPECT_FALSE(meter.HasReference());
    EXPECT_EQ(meter.Click(samples, 2), "");
    EXPECT_EQ(meter.Click(samples, 1), "5" + kSeconds);
}

}  // namespace
}  // namespace nocturna::views
