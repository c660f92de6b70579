/*
 * Checks BUS_LORA, the record of one unit. Its reported values each carry a received flag that Set
 * raises, and the record also holds a day schedule and methods that turn the values into Russian
 * display text. The text methods tested here return empty text while the value's flag is unset, so
 * a value that is present but was never received does not show. Time texts take the current PC
 * time and combine it with pcTimeAtReport, the PC time when the unit's clock report arrived.
 * ResetReportedFlags and ResetSchedule return parts of a record to their unreported state and
 * leave the rest alone.
 */
#include "device/BusLora.h"

#include <gtest/gtest.h>

#include <string>

#include "schedule/DefaultSchedule.h"

namespace nocturna {
namespace {

// A PC time well after 2000, where the unit's clock reads as a date.
constexpr LocalSeconds kReportTime = 1'700'000'000;

TEST(BusLora, NewRecordIsBlankWithTheDefaultSchedule) {
    const BUS_LORA unit;
    EXPECT_EQ(unit.devEui, DevEui{});
    EXPECT_EQ(unit.receptionCount, 0);
    EXPECT_EQ(unit.packetCount, 0U);
    EXPECT_EQ(unit.lastClockTick, 0U);
    EXPECT_FALSE(unit.modeReceived);
    EXPECT_TRUE(unit.packetText.empty());
    EXPECT_TRUE(unit.infoText.empty());
    // A new record starts on DefaultSchedule with every day in the Default state, the same state
    // that ResetSchedule returns to.
    EXPECT_EQ(unit.Schedule().Days(), DefaultSchedule());
    for (const DayState state : unit.Schedule().States()) {
        ASSERT_EQ(state, DayState::Default);
    }
}

TEST(BusLora, ValuesNotReceivedShowAsEmptyText) {
    BUS_LORA unit;
    // Values that would show if their flags were set.
    unit.version.value = 0x0107;
    unit.mode.value = 1;
    unit.unitTime.value = 1000;
    // Raw climate words: 400 sixteenths is 25.0 °C, 10132 tenths is 1013.2 mBar, and 8192 of 16384
    // is 50 % humidity, as ClimateTextInFull shows once the flag is set.
    unit.climate.value = {400, 10132, 8192};
    EXPECT_EQ(unit.VersionText(), "");
    EXPECT_FALSE(unit.SupportsTimeZone());
    EXPECT_EQ(unit.ModeText(), "");
    EXPECT_EQ(unit.UnitTimeText(), "");
    EXPECT_EQ(unit.UptimeText(kReportTime), "");
    EXPECT_EQ(unit.ClockErrorText(kReportTime), "");
    EXPECT_EQ(unit.ClimateText('.'), "");
}

TEST(BusLora, ResetScheduleRestoresTheDefault) {
    BUS_LORA unit;
    // Day 10 gets a changed first entry and the ReadFromUnit state, and ResetSchedule must undo
    // both.
    DayRecord changed = DefaultDay(10);
    changed.entries[0] = {100, 7};
    unit.EditSchedule().SetDay(10, changed);
    unit.EditSchedule().SetState(10, DayState::ReadFromUnit);
    unit.ResetSchedule();
    EXPECT_EQ(unit.Schedule().Day(10), DefaultDay(10));
    EXPECT_EQ(unit.Schedule().State(10), DayState::Default);
}

// Seconds are written with the Latin "c" everywhere except the exact clock, which has the
// Cyrillic one (\xD1\x81).
TEST(BusLora, ClockErrorTextWordsTheDifference) {
    struct Case {
        std::int64_t difference;  // unit clock minus PC clock, s
        std::string expected;
    };
    // The difference is unit minus PC, so -75 means 1 min 15 s behind. 7300 is 2 h 1 min 40 s, but
    // once an hour is reached only whole hours show; -90000 is exactly 25 h.
    const Case cases[] = {
        {0, "0 \xD1\x81"}, {-75, "- 1 м 15 c"}, {7300, "+ 2 ч "},  // hours only, trailing blank
        {-1, "- 1 c"},     {59, "+ 59 c"},      {60, "+ 1 м 0 c"}, {-3599, "- 59 м 59 c"},
        {3600, "+ 1 ч "},  {-90000, "- 25 ч "},
    };
    for (const Case& c : cases) {
        BUS_LORA unit;
        // The unit clock is stored as pcTimeAtReport plus the difference, so the error comes out
        // as unitTime minus pcTimeAtReport.
        unit.pcTimeAtReport = kReportTime;
        unit.unitTime.Set(static_cast<std::uint32_t>(kReportTime + c.difference));
        // The difference is fixed at the report; the time since does not enter.
        EXPECT_EQ(unit.ClockErrorText(kReportTime + 1234), c.expected) << c.difference;
    }
}

TEST(BusLora, ClockBelowTheYear2000IsAnUptime) {
    BUS_LORA unit;
    // 1000 is below 946684800, the first second of 2000, so the value counts time since start and
    // is shown as an uptime.
    unit.unitTime.Set(1000);
    unit.pcTimeAtReport = 5000;
    // Not "- 1 ч ": a counter of 1000 s is no clock error.
    EXPECT_EQ(unit.ClockErrorText(5000), "00:16:40");

    // The last counter value and the first date.
    unit.pcTimeAtReport = 946684800;
    unit.unitTime.Set(946684799);
    // 946684799 s is 10956 days plus 86399 s; once days are shown, the seconds are dropped.
    EXPECT_EQ(unit.ClockErrorText(946684800), "10956 д 23:59");
    unit.unitTime.Set(946684800);
    // From 946684800 on the value reads as a date again, and the error is 0.
    EXPECT_EQ(unit.ClockErrorText(946684800), "0 \xD1\x81");
}

TEST(BusLora, UptimeRunsOnFromTheReport) {
    struct Case {
        std::uint32_t unitTime;
        LocalSeconds sinceReport;
        std::string expected;
    };
    // Uptime is unitTime plus the PC seconds elapsed since the report; 1000 + 20 gives 1020 s,
    // which is 00:17:00. From one day on the form is days followed by hh:mm. A PC time of -1 s
    // wraps to 4294967295 s, which is 49710 days and 23295 s, shown as 06:28.
    const Case cases[] = {
        {1000, 0, "00:16:40"},
        {1000, 20, "00:17:00"},
        {86399, 0, "23:59:59"},
        {86399, 1, "1 д 00:00"},
        {0, 2 * 86400 + 3 * 3600 + 4 * 60 + 5, "2 д 03:04"},
        // Unsigned 32-bit arithmetic: a PC clock set back before the report wraps.
        {0, -1, "49710 д 06:28"},
    };
    for (const Case& c : cases) {
        BUS_LORA unit;
        unit.unitTime.Set(c.unitTime);
        unit.pcTimeAtReport = 5000;
        EXPECT_EQ(unit.UptimeText(5000 + c.sinceReport), c.expected) << c.expected;
    }
}

TEST(BusLora, UnitTimeTextIsTheCalendarTimeWithoutZoneShift) {
    struct Case {
        std::uint32_t unitTime;
        std::string expected;
    };
    // Seconds since 1970 are shown as UTC calendar time, with two blanks between time and date.
    // The 29 February cases cover the leap years 2000 and 2024, and 4294967295, the last 32-bit
    // second, lands in 2106.
    const Case cases[] = {
        {0, "00:00:00  01/01/1970"},           {946684800, "00:00:00  01/01/2000"},
        {951786061, "01:01:01  29/02/2000"},   {1709210096, "12:34:56  29/02/2024"},
        {4294967295U, "06:28:15  07/02/2106"},
    };
    for (const Case& c : cases) {
        BUS_LORA unit;
        unit.unitTime.Set(c.unitTime);
        EXPECT_EQ(unit.UnitTimeText(), c.expected) << c.unitTime;
    }
}

TEST(BusLora, AgeTextByRange) {
    struct Case {
        std::int64_t age;
        std::string expected;
    };
    // Under a minute only seconds show; under an hour, minutes and seconds; under a day, hours and
    // minutes; from 86400 on, whole hours only, so 90061 s (25 h 1 min 1 s) shows as 25 ч.
    const Case cases[] = {
        {0, "0 c"},        {59, "59 c"},         {60, "1 м 0 c"}, {3599, "59 м 59 c"},
        {3600, "1 ч 0 м"}, {86399, "23 ч 59 м"}, {86400, "24 ч"}, {90061, "25 ч"},
    };
    for (const Case& c : cases) {
        BUS_LORA unit;
        unit.lastPacketTime = kReportTime;
        // SecondsSinceLastPacket is the given PC time minus lastPacketTime.
        EXPECT_EQ(unit.SecondsSinceLastPacket(kReportTime + c.age), c.age);
        EXPECT_EQ(unit.AgeText(kReportTime + c.age), c.expected) << c.age;
    }
}

TEST(BusLora, ClimateTextInFull) {
    BUS_LORA unit;
    unit.climate.Set({400, 10132, 8192});
    // The degree sign's bytes are split from the C because \xB0C would be read as one longer hex
    // escape.
    EXPECT_EQ(unit.ClimateText('.'),
              "Темп: 25.0 \xC2\xB0"
              "C, Давл: 1013.2 mBar, Влаж: 50 %");
    // The argument is the decimal separator used in all three numbers.
    EXPECT_EQ(unit.ClimateText(','), "Темп: 25,0 °C, Давл: 1013,2 mBar, Влаж: 50 %");
}

struct ClimateCase {
    Climate raw;
    std::string expected;
};

// The two readings that are not under test sit at 0.
constexpr std::uint16_t kZero = 0;

TEST(BusLora, ClimateTextSpecialValuesAndLimits) {
    const std::string tail = ", Давл: 0.0 mBar, Влаж: 0 %";
    const std::string head = "Темп: 0.0 °C, ";
    // 0x8000, 0xA000 and 0xB000 each have their own text, and 0xC000 and 0xD000 both show ERR.
    // Other words are signed sixteenths: 401/16 = 25.0625 shows as 25.063; 0x9000 read as signed
    // is -28672, and /16 gives -1792.0; 0xFFFF is -1, so -0.0625 shows as -0.063.
    const ClimateCase cases[] = {
        {{0x8000, kZero, kZero}, "Темп: КЗ" + tail},
        {{0xA000, kZero, kZero}, "Темп: НЕТ" + tail},
        {{0xB000, kZero, kZero}, "Темп: CRC" + tail},
        {{0xC000, kZero, kZero}, "Темп: ERR" + tail},
        {{0xD000, kZero, kZero}, "Темп: ERR" + tail},
        // Other values are signed sixteenths of a degree, up to three optional decimals.
        {{401, kZero, kZero}, "Темп: 25.063 °C" + tail},
        {{408, kZero, kZero}, "Темп: 25.5 °C" + tail},
        {{0x7FFF, kZero, kZero}, "Темп: 2047.938 °C" + tail},
        {{0x9000, kZero, kZero}, "Темп: -1792.0 °C" + tail},
        {{0xFFB0, kZero, kZero}, "Темп: -5.0 °C" + tail},
        {{0xFFFF, kZero, kZero}, "Темп: -0.063 °C" + tail},
        {{kZero, 0xFFF7, kZero}, head + "Давл: 6552.7 mBar, Влаж: 0 %"},
        {{kZero, 0xFFF8, kZero}, head + "Давл: ERR, Влаж: 0 %"},
        {{kZero, 0xFFFF, kZero}, head + "Давл: ERR, Влаж: 0 %"},
        {{kZero, kZero, 16384}, head + "Давл: 0.0 mBar, Влаж: 100 %"},
        {{kZero, kZero, 65529}, head + "Давл: 0.0 mBar, Влаж: 400 %"},
        {{kZero, kZero, 65530}, head + "Давл: 0.0 mBar, Влаж: ERR"},
    };
    for (const ClimateCase& c : cases) {
        BUS_LORA unit;
        unit.climate.Set(c.raw);
        // Pressure 0xFFF7 (65527 tenths) is the last number shown before ERR starts at 0xFFF8.
        // Humidity 65529 × 100 / 16384 rounds to 400, and 65530 already shows ERR.
        EXPECT_EQ(unit.ClimateText('.'), c.expected);
    }
}

TEST(BusLora, VersionTextAndTimeZoneSupport) {
    struct Case {
        std::uint16_t version;
        std::string text;
        bool timeZone;
    };
    // The high byte is the major number and the low byte the minor, both written in decimal, so
    // 0x020A reads 2.10. In these cases time zone support needs a major of at least 1 and a minor
    // of at least 7, which 2.3, 0.7 and 1.6 lack.
    const Case cases[] = {
        {0x0107, "1.7", true},     {0x0207, "2.7", true},  {0x0203, "2.3", false},
        {0x0007, "0.7", false},    {0x0106, "1.6", false}, {0x020A, "2.10", true},
        {0xFFFF, "255.255", true},
    };
    for (const Case& c : cases) {
        BUS_LORA unit;
        unit.version.Set(c.version);
        EXPECT_EQ(unit.VersionText(), c.text);
        EXPECT_EQ(unit.SupportsTimeZone(), c.timeZone) << c.text;
    }
}

TEST(BusLora, ModeNames) {
    struct Case {
        std::int32_t mode;
        std::string text;
    };
    // Modes 0 to 2 have names; any other value, including a negative one, gives Неизвестно from
    // both ModeText and the free function ModeName.
    const Case cases[] = {
        {0, "Расписание"}, {1, "Фотодатчик"}, {2, "Ручной"}, {3, "Неизвестно"}, {-1, "Неизвестно"},
    };
    for (const Case& c : cases) {
        BUS_LORA unit;
        unit.mode.Set(c.mode);
        EXPECT_EQ(unit.ModeText(), c.text) << c.mode;
        EXPECT_EQ(ModeName(c.mode), c.text) << c.mode;
    }
}

TEST(BusLora, MaxRssiLooksOnlyAtTheCurrentReceptions) {
    struct Case {
        const char* name;
        std::int32_t count;
        std::int32_t expected;
    };
    // A stale reception beyond the count is the strongest of all.
    const std::int32_t rssi[] = {-130, -101, -140, -20};
    // A count of 0 or below gives -128, yet a single reception of -130 returns -130, so -128 is
    // the result when nothing is counted rather than a floor. A count of 50 returns the -20 in the
    // fourth slot, since every other slot holds -200.
    const Case cases[] = {
        {"none", 0, -128},    {"one below -128", 1, -130},  {"largest of three", 3, -101},
        {"all four", 4, -20}, {"negative count", -5, -128}, {"count beyond the array", 50, -20},
    };
    for (const Case& c : cases) {
        BUS_LORA unit;
        // Every slot starts at -200, so only the four values set below can be the maximum.
        for (Reception& reception : unit.receptions) {
            reception.rssi = -200;
        }
        for (std::size_t i = 0; i < std::size(rssi); ++i) {
            unit.receptions[i].rssi = rssi[i];
        }
        unit.receptionCount = c.count;
        EXPECT_EQ(unit.MaxRssi(), c.expected) << c.name;
    }
}

TEST(ReceptionTexts, RssiIsAnIntegerAndSnrHasOneDecimalWithPlusAboveZero) {
    EXPECT_EQ(RssiText(-57), "-57");
    EXPECT_EQ(RssiText(0), "0");
    struct Case {
        double snr;
        std::string text;
    };
    // A plus sign appears only for values above zero, even when rounding gives 0.0. -0.04 prints
    // as 0.0 with no minus, and -3.25 rounds away from zero to -3.3.
    const Case cases[] = {
        {7.5, "+7.5"},  {10, "+10.0"},   {0.04, "+0.0"}, {0, "0.0"},
        {-0.04, "0.0"}, {-3.25, "-3.3"}, {-12, "-12.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SnrText(c.snr, '.'), c.text) << c.snr;
    }
    EXPECT_EQ(SnrText(-3.25, ','), "-3,3");
    EXPECT_EQ(SnrText(7.5, ','), "+7,5");
}

TEST(BusLora, ResetReportedFlagsKeepsTheClockAndEverythingElse) {
    BUS_LORA unit;
    unit.type.Set(3);
    unit.mode.Set(1);
    unit.dimming.Set(200);
    unit.voltage.Set(230);
    unit.setups.Set(5);
    unit.unitTime.Set(1'700'000'000);
    unit.current.Set(350);
    unit.power.Set(800);
    unit.version.Set(0x0107);
    unit.level.Set(120);
    unit.config.Set(ConfigBlock{1, 2, 3});
    unit.energy.Set(123456);
    unit.climate.Set({400, 10132, 8192});
    // Reception and packet data are not reported values and must survive the reset.
    unit.receptionCount = 2;
    unit.packetCount = 9;
    unit.packetText = "packet";

    unit.ResetReportedFlags();

    struct Flag {
        const char* name;
        bool received;
    };
    // These twelve flags must all be cleared; unitTime is the one reported value whose flag stays
    // set.
    const Flag cleared[] = {
        {"type", unit.type.received},       {"mode", unit.mode.received},
        {"dimming", unit.dimming.received}, {"voltage", unit.voltage.received},
        {"setups", unit.setups.received},   {"current", unit.current.received},
        {"power", unit.power.received},     {"version", unit.version.received},
        {"level", unit.level.received},     {"config", unit.config.received},
        {"energy", unit.energy.received},   {"climate", unit.climate.received},
    };
    for (const Flag& flag : cleared) {
        EXPECT_FALSE(flag.received) << flag.name;
    }
    EXPECT_TRUE(unit.unitTime.received);
    EXPECT_EQ(unit.version.value, 0x0107);  // only the flag goes
    EXPECT_EQ(unit.receptionCount, 2);
    EXPECT_EQ(unit.packetCount, 9U);
    EXPECT_EQ(unit.packetText, "packet");
}

}  // namespace
}  // namespace nocturna
