/*
 * Tests one simulated SiteUnit without a whole site. Each test builds a unit from a seeded profile
 * at a chosen time, then checks its status reports, its answers to each downlink command, its
 * timed modes, its lamp schedule and its drifting clock. Reports are checked from the console
 * side: the unit's rx JSON goes through LinkFixture's router into the registry, and the test reads
 * back the BUS_LORA record the decoder filled. Time is passed in as a SiteTime, so each test moves
 * tick and UTC forward together by hand.
 */
#include "sim/SiteUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "device/Commands.h"
#include "device/LinkFixture.h"
#include "jobs/FirmwareCommands.h"
#include "sim/ServerJson.h"

namespace nocturna::sim {
namespace {

namespace cmd = nocturna::commands;
using namespace std::chrono;

constexpr std::uint32_t kSerial = 12345;
constexpr std::array<std::uint8_t, 4> kOui{1, 2, 3, 4};  // DevEUI 0102030400003039

// Local standard time = UTC here (bias 0), so the unit's clock starts near utcSeconds.
SiteTime At(int year, unsigned month, unsigned day, int hour, int minute, std::uint64_t tick) {
    // Counts days since the epoch through sys_days and turns them into seconds; one day after the
    // epoch at 01:30 gives 86400 + 5400 = 91800.
    const sys_days date{std::chrono::year(year) / std::chrono::month(month) /
                        std::chrono::day(day)};
    const std::int64_t utc = date.time_since_epoch().count() * 86400LL + hour * 3600 + minute * 60;
    // The tick is independent of the UTC value, so callers pick both.
    return SiteTime{tick, utc, 0};
}

// A fresh DefaultRandom seeded with 5 on every call makes units with the same index and time
// identical; the clock correction cases rely on that to compare against a fresh unit.
SiteUnit MakeUnit(std::uint32_t index, const SiteTime& now, std::uint32_t period = 60) {
    DefaultRandom random(5);
    return SiteUnit(MakeUnitProfile(index, kSerial, kOui, 3, random), period, now);
}

// Reports go through the console's router and decoder into its registry.
class SiteUnitDecodeTest : public testing::LinkFixture {
  protected:
    // Wraps the unit's current status report as an rx message with one fixed reception and routes
    // it under application 1. The record is looked up by kSerial, so every unit made here lands in
    // the same record, and its packet number grows with each report.
    BUS_LORA& Decode(SiteUnit& unit, const SiteTime& now) {
        const DeviceRef device{"1", unit.DevEuiText(), unit.Name()};
        RadioFrame frame;
        frame.receptions.push_back({"00800000a00003e9", "lbs-03e9", -80, 5.0});
        router.RouteMessage(DeviceTopic("1", unit.DevEuiText(), "rx"),
                            sim::RxJson(device, frame, unit.StatusReport(now)));
        BUS_LORA* record = registry.FindBySerial(kSerial);
        EXPECT_NE(record, nullptr);
        return *record;
    }
};

class SiteUnitReportTest : public SiteUnitDecodeTest,
                           public ::testing::WithParamInterface<std::uint32_t> {};

// The index picks profile traits (firmware line, night dimming, climate sensor), and the record
// must reflect each of them.
TEST_P(SiteUnitReportTest, StatusReportFillsTheConsolesRecord) {
    const std::uint32_t index = GetParam();
    const SiteTime now = At(2024, 1, 10, 12, 0, 1000);
    SiteUnit unit = MakeUnit(index, now);
    EXPECT_EQ(unit.DevEuiText(), "0102030400003039");
    const BUS_LORA& record = Decode(unit, now);
    EXPECT_EQ(record.type.value, 1);
    EXPECT_TRUE(record.mode.received);
    EXPECT_EQ(record.mode.value, 0) << "units start in schedule mode";
    // Major version 1 for units on the first firmware line, 2 for all others.
    EXPECT_EQ(record.VersionMajor(), HasFirstLineFirmware(index) ? 1 : 2);
    EXPECT_EQ(record.version.value, unit.Profile().version);
    // The mains near the unit's nominal supply: a few volts of sag, wander and noise.
    EXPECT_NEAR(record.voltage.value, unit.Profile().supplyVolts, 8.0);
    EXPECT_TRUE(record.current.received);
    EXPECT_TRUE(record.power.received);
    EXPECT_TRUE(record.level.received);
    // Energy arrives as whole watt-hours, truncated from the profile's value.
    EXPECT_EQ(record.energy.value, static_cast<std::uint32_t>(unit.Profile().energyWh));
    EXPECT_EQ(record.unitTime.value, unit.UnitClock(now));
    EXPECT_EQ(record.climate.received, HasClimateSensor(index));
    EXPECT_EQ(record.packetNumber, 0);
    // No part of the report may decode as unknown.
    EXPECT_EQ(record.packetText.find("UNKNOWN"), std::string::npos) << record.packetText;

    const BUS_LORA& again = Decode(unit, now);
    EXPECT_EQ(again.packetNumber, 1) << "every report counts";
}

// 0: second firmware line; 1: first line with night dimming; 3: climate sensor.
INSTANTIATE_TEST_SUITE_P(Units, SiteUnitReportTest, ::testing::Values(0u, 1u, 3u));

// One downlink, whether the unit should understand it, a fragment of its action text, the item id
// of its single answer if one is expected, and an optional extra check.
struct CommandCase {
    const char* name;
    std::uint32_t unitIndex;
    cmd::Payload downlink;
    bool understood;
    const char* action;
    std::optional<std::uint8_t> answerItem;
    std::function<void(const SiteUnit&, const UnitAnswer&, const SiteTime&)> check;
};

class SiteUnitCommandTest : public ::testing::TestWithParam<CommandCase> {};

// Every case runs at 21:30 with bias 0, so the unit sees evening; the photosensor case depends on
// that darkness.
TEST_P(SiteUnitCommandTest, UnitObeysAsAUnitWould) {
    const CommandCase& row = GetParam();
    const SiteTime now = At(2024, 3, 1, 21, 30, 5000);
    SiteUnit unit = MakeUnit(row.unitIndex, now);
    const UnitAnswer answer = unit.Obey(row.downlink, now);
    EXPECT_EQ(answer.understood, row.understood);
    EXPECT_NE(answer.action.find(row.action), std::string::npos) << answer.action;
    // With answerItem set there must be exactly one answer, starting with that id; without it the
    // unit must not answer at all.
    if (row.answerItem) {
        ASSERT_EQ(answer.answers.size(), 1u);
        ASSERT_FALSE(answer.answers[0].empty());
        EXPECT_EQ(answer.answers[0][0], *row.answerItem);
    } else {
        EXPECT_TRUE(answer.answers.empty());
    }
    if (row.check) {
        row.check(unit, answer, now);
    }
}

// Two entries with distinct values, so a schedule write can be checked for storing the day
// exactly.
DayRecord SomeDay() {
    DayRecord day;
    day.entries[0] = DayEntry{100, 0};
    day.entries[1] = DayEntry{30000, 255};
    return day;
}

// Besides one case per command and refusals of out-of-range or short input, unit 1 covers the old
// firmware protocol. It refuses a 96-byte firmware block but still understands a sync and a
// checksum query.
INSTANTIATE_TEST_SUITE_P(
    Commands, SiteUnitCommandTest,
    ::testing::Values(
        CommandCase{"period", 0, cmd::Period(600), true, "period 600 s", std::nullopt,
                    [](const SiteUnit& u, const UnitAnswer&, const SiteTime& now) {
                        EXPECT_EQ(u.PeriodSeconds(), 600u);
                        // The new period restarts the wait from now: 600 s is 600000 ms past the
                        // current tick.
                        EXPECT_EQ(u.NextReportTick(), now.tickMs + 600000);
                    }},
        CommandCase{"period_zero", 0, cmd::Period(0), false, "period of 0 s", std::nullopt,
                    [](const SiteUnit& u, const UnitAnswer&, const SiteTime&) {
                        // A zero period is refused, and the 60 s given by MakeUnit stays.
                        EXPECT_EQ(u.PeriodSeconds(), 60u);
                    }},
        CommandCase{"clock_correction", 0, cmd::TimeCorrection(20, std::nullopt), true,
                    "clock corrected by +20 s", std::nullopt,
                    [](const SiteUnit& u, const UnitAnswer&, const SiteTime& now) {
                        // A fresh unit from the same seed has the same clock, so the difference is
                        // exactly the correction.
                        const SiteUnit fresh = MakeUnit(0, now);
                        EXPECT_EQ(u.UnitClock(now), fresh.UnitClock(now) + 20);
                    }},
        CommandCase{"clock_correction_with_period", 0, cmd::TimeCorrection(-5, 900), true,
                    "clock corrected by -5 s", std::nullopt,
                    [](const SiteUnit& u, const UnitAnswer&, const SiteTime& now) {
                        const SiteUnit fresh = MakeUnit(0, now);
                        EXPECT_EQ(u.UnitClock(now), fresh.UnitClock(now) - 5);
                        EXPECT_EQ(u.PeriodSeconds(), 900u);
                    }},
        CommandCase{"clock_set", 0, cmd::ClockSet(1700000000, std::nullopt), true,
                    "clock set to 1700000000", std::nullopt,
                    [](const SiteUnit& u, const UnitAnswer&, const SiteTime& now) {
                        EXPECT_EQ(u.UnitClock(now), 1700000000u);
                    }},
        CommandCase{"query", 0, cmd::Query(), true, "query", item::kType, nullptr},
        CommandCase{"schedule_read", 1, cmd::ScheduleRead(5), true, "read schedule day 5", 7,
                    [](const SiteUnit&, const UnitAnswer& a, const SiteTime&) {
                        // The answer has 3 header bytes, with the day in byte 1, followed by
                        // exactly the bytes SiteScheduleDay(true, 5) gives.
                        const auto bytes = SiteScheduleDay(true, 5).ToBytes();
                        const cmd::Payload& item = a.answers[0];
                        ASSERT_EQ(item.size(), 3 + bytes.size());
                        EXPECT_EQ(item[1], 5);
                        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), item.begin() + 3));
                    }},
        CommandCase{"schedule_read_past_the_year", 0, cmd::ScheduleRead(366), false,
                    "schedule day 366 does not exist", std::nullopt, nullptr},
        CommandCase{"schedule_write", 0, cmd::ScheduleWrite(3, SomeDay()), true,
                    "write schedule day 3", 7,
                    [](const SiteUnit& u, const UnitAnswer&, const SiteTime&) {
                        EXPECT_EQ(u.Unit().Day(3), SomeDay());
                    }},
        CommandCase{"read_configuration", 0, cmd::ReadConfig(), true, "read configuration", 16,
                    [](const SiteUnit&, const UnitAnswer& a, const SiteTime&) {
                        const cmd::Payload& item = a.answers[0];
                        ASSERT_EQ(item.size(), 16u);
                        // 12345 is 0x3039, so byte 1 holds 0x39 and byte 2 holds 0x30.
                        EXPECT_EQ(item[1] | item[2] << 8, 12345);  // serial, little-endian
                    }},
        CommandCase{"time_zone", 0, cmd::TimeZone(5), true, "configuration bytes 9..9", 16,
                    [](const SiteUnit& u, const UnitAnswer& a, const SiteTime&) {
                        // TimeZone writes configuration byte 9, and the answer carries the block
                        // after its item id, so that byte is answers[0][10].
                        EXPECT_EQ(u.Config()[9], 5);
                        EXPECT_EQ(a.answers[0][1 + 9], 5);
                    }},
        CommandCase{"configuration_past_the_block", 0,
                    cmd::ConfigWrite(14, std::vector<std::uint8_t>{1, 2}), false,
                    "configuration write of bytes 14+2", std::nullopt, nullptr},
        CommandCase{"configuration_shorter_than_its_count", 0, cmd::Payload{'M', 4, 5, 1}, false,
                    "configuration write of bytes 4+5", std::nullopt, nullptr},
        CommandCase{
            "manual_mode", 0, cmd::ManualMode(80, 0), true, "manual mode, dimming 80", item::kMode,
            [](const SiteUnit& u, const UnitAnswer&, const SiteTime&) {
                EXPECT_EQ(u.Unit().Mode(), 2);
                EXPECT_DOUBLE_EQ(u.LightShareNow(), 0.8);
            }},
        CommandCase{"photosensor_mode", 0, cmd::PhotosensorMode(100, 30, 60, 0), true,
                    "photosensor mode, dimming 100, on below 30, off above 60", item::kMode,
                    [](const SiteUnit& u, const UnitAnswer&, const SiteTime&) {
                        EXPECT_EQ(u.Unit().Mode(), 1);
                        EXPECT_DOUBLE_EQ(u.LightShareNow(), 1.0) << "it is dark at 21:30";
                    }},
        CommandCase{"firmware_block_new_protocol", 0, cmd::FirmwareBlock(2, cmd::Payload(96, 7)),
                    true, "firmware block 2 (96 bytes)", 15, nullptr},
        CommandCase{"firmware_block_of_wrong_size_for_old_protocol", 1,
                    cmd::FirmwareBlock(2, cmd::Payload(96, 7)), false,
                    "firmware block 2 of 96 bytes", std::nullopt, nullptr},
        CommandCase{"firmware_sync_unknown_to_old_protocol", 1, cmd::FirmwareSync(), true,
                    "firmware synchronisation", std::nullopt, nullptr},
        CommandCase{"checksum_query", 1, cmd::ChecksumQuery(0, 0), true, "checksum of blocks 0..0",
                    17, nullptr},
        CommandCase{"short_schedule_read", 0, cmd::Payload{'F', 1}, false,
                    "schedule read too short", std::nullopt, nullptr},
        CommandCase{"short_manual_mode", 0, cmd::Payload{'B', 1, 0}, false, "manual mode too short",
                    std::nullopt, nullptr},
        CommandCase{"unknown_command", 0, cmd::Payload{0x5A, 1}, false, "unknown command 0x5A",
                    std::nullopt, nullptr},
        CommandCase{"empty", 0, cmd::Payload{}, false, "empty command", std::nullopt, nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

// The second ManualMode argument acts as a duration in seconds: after 59 s the unit is still in
// manual mode, and after 61 s it is back in the start mode. Modes change only when StatusReport is
// called, so each check makes a report first.
TEST(SiteUnitTest, TimedModeEndsInTheStartMode) {
    const SiteTime start = At(2024, 6, 1, 23, 30, 1000);
    SiteUnit unit = MakeUnit(0, start);
    ASSERT_TRUE(unit.Obey(cmd::ManualMode(40, 60), start).understood);
    SiteTime later = start;
    later.tickMs += 59000;
    later.utcSeconds += 59;
    unit.StatusReport(later);
    EXPECT_EQ(unit.Unit().Mode(), 2);
    later.tickMs += 2000;
    later.utcSeconds += 2;
    unit.StatusReport(later);
    EXPECT_EQ(unit.Unit().Mode(), 0) << "back to the start mode of the configuration";

    // With photosensor mode as the start mode, a timed mode ends there.
    ASSERT_TRUE(unit.Obey(cmd::ConfigWrite(5, std::vector<std::uint8_t>{1}), later).understood);
    ASSERT_TRUE(unit.Obey(cmd::ManualMode(40, 1), later).understood);
    later.tickMs += 1000;
    unit.StatusReport(later);
    EXPECT_EQ(unit.Unit().Mode(), 1);
}

TEST(SiteUnitTest, LampFollowsTheScheduleOfItsOwnClock) {
    struct Row {
        const char* name;
        std::uint32_t index;  // odd: night dimming
        int hour;
        int minute;
        double share;
    };
    // 10 January: dawn 07:45 off, dusk about 17:00 on, 23:59 off; with night dimming half
    // light from 23:00 to dawn. The times keep clear of the unit's clock offset.
    const Row rows[] = {{"day", 0, 12, 0, 0.0},
                        {"evening", 0, 20, 0, 1.0},
                        {"after_midnight_the_previous_day_still_rules", 0, 2, 0, 0.0},
                        {"dimmed_evening", 1, 23, 30, 0.5},
                        {"dimmed_night", 1, 3, 0, 0.5},
                        {"dimmed_unit_by_day", 1, 12, 0, 0.0}};
    for (const Row& row : rows) {
        // Start at 12:00 and look at the wanted hour the same day; the clock drift over
        // these hours stays far below a minute, and the start offset is below 30 s.
        const SiteTime start = At(2024, 1, 10, 12, 0, 0);
        // Each row builds a unit at noon and reports at the wanted hour of the same day, then
        // reads the share of light the lamp gives at that time.
        SiteUnit unit = MakeUnit(row.index, start);
        const SiteTime then = At(2024, 1, 10, row.hour, row.minute, 0);
        // The report at the later time updates the lamp state that LightShareNow reads.
        unit.StatusReport(then);
        EXPECT_DOUBLE_EQ(unit.LightShareNow(), row.share) << row.name;
    }
}

// The console tells a lit lamp from a dark one by the dimming level the unit reports, so a
// unit reports the level it burns at: its schedule's at night, 0 by day, the manual one.
TEST_F(SiteUnitDecodeTest, ReportedDimmingIsTheLevelTheLampBurnsAt) {
    struct Row {
        const char* name;
        std::uint32_t index;  // odd: night dimming
        int hour;
        int level;
    };
    // 10 January: off from dawn 07:45, full (255) from dusk about 17:00; with night
    // dimming half light (50) from 23:00.
    const Row rows[] = {{"day", 0, 12, 0},
                        {"evening", 0, 20, 255},
                        {"dimmed_night", 1, 3, 50},
                        {"dimmed_unit_by_day", 1, 12, 0}};
    for (const Row& row : rows) {
        const SiteTime start = At(2024, 1, 10, 12, 0, 0);
        SiteUnit unit = MakeUnit(row.index, start);
        // One record serves every row because Decode reads back the latest report filed under
        // kSerial.
        const BUS_LORA& record = Decode(unit, At(2024, 1, 10, row.hour, 0, 0));
        EXPECT_TRUE(record.dimming.received) << row.name;
        EXPECT_EQ(record.dimming.value, row.level) << row.name;
    }

    const SiteTime noon = At(2024, 1, 10, 12, 0, 0);
    SiteUnit manual = MakeUnit(0, noon);
    // Manual mode overrides the schedule, so at noon the unit reports 80 instead of the day's 0.
    ASSERT_TRUE(manual.Obey(cmd::ManualMode(80, 0), noon).understood);
    EXPECT_EQ(Decode(manual, noon).dimming.value, 80) << "manual mode by day";
}

TEST(SiteUnitTest, ClockDriftsByTheUnitsRate) {
    const SiteTime start = At(2024, 1, 10, 12, 0, 0);
    SiteUnit unit = MakeUnit(2, start);
    // With bias 0 the local seconds equal UTC, so this difference is the unit's starting offset.
    const double offset = unit.UnitClock(start) - static_cast<double>(start.LocalSeconds());
    EXPECT_NEAR(offset, unit.Profile().clockOffsetSeconds, 0.5);
    SiteTime dayLater = start;
    // Tick and UTC move on one day together, 86400000 ms and 86400 s, and the growth in offset
    // must match the profile's drift per day.
    dayLater.tickMs += 86400000;
    dayLater.utcSeconds += 86400;
    const double laterOffset =
        unit.UnitClock(dayLater) - static_cast<double>(dayLater.LocalSeconds());
    EXPECT_NEAR(laterOffset - offset, unit.Profile().driftSecondsPerDay, 1.0);
}

}  // namespace
}  // namespace nocturna::sim
