/*
 * Checks the base-station list through the shared station fixture: id text and number conversions,
 * the topic builders, lookups by id bytes, by text and by index, sorting, the cap on new stations
 * with its throttled log line, and the schedule files and relay flags a new station reads.
 * Stations come from the fixture's Parse, which feeds a topic and payload to the list and returns
 * the station record, or nullptr when the message made none. Settings, the temporary folder and
 * the tick clock are fixture members the list reads, so a test writes them before the message that
 * needs them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "StationFixture.h"
#include "lbs/LbsTopics.h"
#include "lbs/RelayScheduleFile.h"
#include "storage/SettingsCatalogue.h"

namespace nocturna {
namespace {

using testing::StationFixture;

class StationRegistryTest : public StationFixture {};

// Shorthand for building an id from its sixteen hex digits.
StationId IdOf(std::string_view text) {
    return StationIdFromText(text);
}

TEST_F(StationRegistryTest, IdTextsAndStationNumber) {
    const StationId id = IdOf("0102030405A6B7C8");
    EXPECT_EQ(StationIdText(id), "0102030405a6b7c8");
    EXPECT_EQ(StationIdUpperText(id), "0102030405A6B7C8");
    // Low 20 bits: 0x6B7C8, the high nibble of byte 6 dropped.
    EXPECT_EQ(StationNumber(id), 0x6B7C8u);
    // Only the last five hex digits count: all ones there give the top of the range, 2^20 - 1 =
    // 1048575, and set bits above them are masked off, leaving 1.
    EXPECT_EQ(StationNumber(IdOf("00000000000FFFFF")), 1048575u);
    EXPECT_EQ(StationNumber(IdOf("FFFFFFFFFFF00001")), 1u);
}

// Every topic carries the id in lower case whatever case it was given in, the relay number as
// passed (2 gives do/2), and the meter name verbatim.
TEST_F(StationRegistryTest, CommandTopicsUseTheLowerCaseId) {
    const StationId id = IdOf("0102030405A6B7C8");
    EXPECT_EQ(RelayCommandTopic(id, 2), "lbs/0102030405a6b7c8/do/2/CRL");
    EXPECT_EQ(ScheduleCommandTopic(id, 1), "lbs/0102030405a6b7c8/do/1/CHD");
    EXPECT_EQ(ScheduleReplyTopic(id, 3), "lbs/0102030405a6b7c8/do/3/SHD");
    EXPECT_EQ(ModeCommandTopic(id, 1), "lbs/0102030405a6b7c8/do/1/CMD");
    EXPECT_EQ(ModeReplyTopic(id, 2), "lbs/0102030405a6b7c8/do/2/MOD");
    EXPECT_EQ(MeterQualityTopic(id, "SN-7"), "lbs/0102030405a6b7c8/em/SN-7/QLT");
}

TEST_F(StationRegistryTest, LookupsByBytesTextAndIndex) {
    // Topics of either case and of either kind (a station QLT or a relay STT) create a record, and
    // records stay in arrival order until Sort.
    LORA_BASE_STATION* first = Parse("lbs/00000000000000BB/QLT", "0");
    LORA_BASE_STATION* second = Parse("lbs/00000000000000aa/do/1/STT", "1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    LORA_BASE_STATION_LIST& stations = Stations();
    EXPECT_EQ(stations.Item(0), first);
    EXPECT_EQ(stations.Item(1), second);
    // An index past the end and a null pointer give nullptr and -1 rather than failing.
    EXPECT_EQ(stations.Item(2), nullptr);
    EXPECT_EQ(stations.IndexOf(second), 1);
    EXPECT_EQ(stations.IndexOf(nullptr), -1);
    EXPECT_EQ(stations.FindById(IdOf("00000000000000AA")), second);
    EXPECT_EQ(stations.FindById(IdOf("00000000000000CC")), nullptr);
    // Text lookup ignores case but needs all sixteen digits, so fifteen digits or none find
    // nothing.
    EXPECT_EQ(stations.FindByText("00000000000000bb"), first);
    EXPECT_EQ(stations.FindByText("00000000000000BB"), first);
    EXPECT_EQ(stations.FindByText("00000000000000B"), nullptr);
    EXPECT_EQ(stations.FindByText(""), nullptr);

    // QLT payload "0" put the first station on line; the second has only had a relay message, so
    // it is not on line.
    EXPECT_TRUE(stations.IsOnLine("00000000000000bB"));
    EXPECT_FALSE(stations.IsOnLine("00000000000000aa")) << "no station QLT yet";
    EXPECT_FALSE(stations.IsOnLine("00000000000000cc")) << "unknown";
}

TEST_F(StationRegistryTest, SortOrdersByIdBytesAndKeepsTheRecords) {
    for (std::string_view id :
         {"0200000000000000", "0100000000000002", "01000000000000FF", "0100000000000001"}) {
        Parse("lbs/" + std::string(id) + "/QLT", "0");
    }
    // The record that arrived first, id 02..., is kept to check that Sort moves the same records
    // rather than rebuilding them.
    LORA_BASE_STATION* kept = Stations().Item(0);
    Stations().Sort();
    std::vector<std::string> order;
    for (std::size_t i = 0; i < Stations().Count(); ++i) {
        order.push_back(Stations().Item(i)->IdText());
    }
    // Ordered by bytes, not arrival: 0x01 leads 0x02 in the first byte, and in the last byte 0x01
    // < 0x02 < 0xFF; the text comes back in lower case.
    EXPECT_EQ(order, (std::vector<std::string>{"0100000000000001", "0100000000000002",
                                               "01000000000000ff", "0200000000000000"}));
    EXPECT_EQ(Stations().Item(3), kept) << "the same record, moved";
    Stations().Clear();
    EXPECT_EQ(Stations().Count(), 0u);
}

TEST_F(StationRegistryTest, NewStationsBeyondTheCapAreRefusedAndToldOnceAMinute) {
    settings.WriteInteger("SETUP", "LbsMaxStations", 3);
    std::vector<std::string> lines;
    Stations().SetLogCallback([&](std::string_view line) { lines.emplace_back(line); });
    // The cap is taken from SETUP/LbsMaxStations as written above.
    EXPECT_EQ(Stations().Capacity(), 3u);
    const auto id = [](int n) {
        char text[17];
        // Sixteen upper-case hex digits plus the terminator fill text[17]; for example, n = 4
        // gives 0000000000000004.
        std::snprintf(text, sizeof text, "%016X", n);
        return std::string(text);
    };
    for (int n = 1; n <= 3; ++n) {
        ASSERT_NE(Parse("lbs/" + id(n) + "/QLT", "0"), nullptr) << n;
    }
    // Timeline: id 4 at tick 10000 is refused and logged with a count of 1; ids 5 and 6 (the
    // second by a relay message) are refused and only counted, since 69999 - 10000 = 59999 ticks
    // is short of a minute.
    clock.SetTick(10000);
    EXPECT_EQ(Parse("lbs/" + id(4) + "/QLT", "0"), nullptr);
    EXPECT_EQ(Parse("lbs/" + id(5) + "/do/1/STT", "1"), nullptr);
    clock.SetTick(69999);
    EXPECT_EQ(Parse("lbs/" + id(6) + "/QLT", "0"), nullptr);
    EXPECT_EQ(Stations().Count(), 3u);
    EXPECT_EQ(Stations().FindByText(id(4)), nullptr);
    ASSERT_EQ(lines.size(), 1u) << "one line within the minute";
    EXPECT_EQ(lines[0],
              "БС 0000000000000004 не принята: в списке уже 3 БС, это предел "
              "(SETUP/LbsMaxStations); отклонено сообщений новых БС: 1");

    // Known stations go on as before, and are found by the index.
    LORA_BASE_STATION* known = Parse("lbs/" + id(2) + "/QLT", "1");
    ASSERT_NE(known, nullptr);
    // QLT payload "1" marks a known station off line, and known stations still get through while
    // new ones are refused.
    EXPECT_TRUE(known->offline);
    EXPECT_EQ(Stations().FindById(IdOf(id(2))), known);

    // At 70000 a full 60000 ticks have passed, so id 7 logs again; the count, reset by the first
    // line, covers ids 5, 6 and 7 and gives 3.
    clock.SetTick(70000);
    EXPECT_EQ(Parse("lbs/" + id(7) + "/QLT", "0"), nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "БС 0000000000000007 не принята: в списке уже 3 БС, это предел "
              "(SETUP/LbsMaxStations); отклонено сообщений новых БС: 3");
}

// A stored cap of 0 or a negative one, or no settings at all, falls back to 1000.
TEST_F(StationRegistryTest, CapDefaultsToAThousandAndIgnoresNonsense) {
    EXPECT_EQ(Stations().Capacity(), 1000u);
    for (const std::int32_t stored : {0, -5}) {
        settings.WriteInteger("SETUP", "LbsMaxStations", stored);
        const LORA_BASE_STATION_LIST stations({dir.Path(), &settings, nullptr, clock});
        EXPECT_EQ(stations.Capacity(), 1000u) << stored;
    }
    const LORA_BASE_STATION_LIST bare({{}, nullptr, nullptr, clock});
    EXPECT_EQ(bare.Capacity(), 1000u);
}

// Relay numbers in file paths are 1-based, so the file for relay 2 lands in schedules[1]; relays
// without a file keep the default schedule.
TEST_F(StationRegistryTest, CreationReadsScheduleFilesAndRelayFlags) {
    const StationId id = IdOf(kId);
    RelaySchedule second{};
    // Points at the far ends (index 365, second 86399) check that the file keeps the whole range.
    second[10].points[0] = {3600, 1};
    second[365].points[4] = {86399, 0};
    ASSERT_TRUE(SaveRelaySchedule(RelayScheduleFilePath(dir.Path(), id, 2), second));
    // The flag for relay 1 goes in the lower-case section; the second key is left unwritten, so
    // its flag must read false.
    settings.WriteBool(std::string(kIdText), settings::kRelayKeys[0], true);
    // Section names match in any case, so a section spelled in capitals is the station's.
    settings.WriteBool(std::string(kId), settings::kRelayKeys[2], true);

    LORA_BASE_STATION* station = Parse(Topic("QLT"), "0");
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->schedules[0], DefaultRelaySchedule()) << "no file: default";
    EXPECT_EQ(station->schedules[1], second);
    EXPECT_EQ(station->schedules[2], DefaultRelaySchedule());
    EXPECT_TRUE(station->bySchedule[0]);
    EXPECT_FALSE(station->bySchedule[1]) << "missing key: off";
    EXPECT_TRUE(station->bySchedule[2]);
}

// This list has no settings pointer, so the key written to the fixture's settings is not seen and
// the flag stays off.
TEST_F(StationRegistryTest, RelayFlagsDefaultToOffWithoutSettings) {
    settings.WriteBool(std::string(kIdText), settings::kRelayKeys[0], true);
    LORA_BASE_STATION_LIST bare({{}, nullptr, nullptr, clock});
    LORA_BASE_STATION* station = bare.ParseMessage(Topic("QLT"), "0");
    ASSERT_NE(station, nullptr);
    EXPECT_FALSE(station->bySchedule[0]);
    EXPECT_EQ(station->schedules[0], DefaultRelaySchedule());
}

// SetBySchedule numbers relays from 1: relay 2 sets bySchedule[1] and key Rele2, and the opposite
// defaults given to ReadBool show that the key really holds the value.
TEST_F(StationRegistryTest, SetByScheduleWritesTheSettingsAndTheFlag) {
    LORA_BASE_STATION* station = Parse(Topic("QLT"), "0");
    ASSERT_NE(station, nullptr);
    Stations().SetBySchedule(*station, 2, true);
    EXPECT_TRUE(station->bySchedule[1]);
    EXPECT_TRUE(settings.ReadBool(kIdText, "Rele2", false));
    Stations().SetBySchedule(*station, 2, false);
    EXPECT_FALSE(station->bySchedule[1]);
    EXPECT_FALSE(settings.ReadBool(kIdText, "Rele2", true));
    Stations().SetBySchedule(*station, 4, true);  // no such relay
    // For a relay number beyond the three, no key is written.
    EXPECT_FALSE(settings.KeyExists(kIdText, "Rele4"));
}

// ReloadRelaySchedule is 1-based too: relay 3 fills only schedules[2], returns false and keeps the
// current schedule when no file exists, and refuses relay 0.
TEST_F(StationRegistryTest, ReloadTakesTheSavedFileForOneRelay) {
    LORA_BASE_STATION* station = Parse(Topic("QLT"), "0");
    ASSERT_NE(station, nullptr);
    EXPECT_FALSE(Stations().ReloadRelaySchedule(*station, 3)) << "no file yet";
    EXPECT_EQ(station->schedules[2], DefaultRelaySchedule());

    RelaySchedule saved{};
    saved[0].points[2] = {43200, 1};
    ASSERT_TRUE(SaveRelaySchedule(RelayScheduleFilePath(dir.Path(), station->id, 3), saved));
    EXPECT_TRUE(Stations().ReloadRelaySchedule(*station, 3));
    EXPECT_EQ(station->schedules[2], saved);
    EXPECT_EQ(station->schedules[0], DefaultRelaySchedule());
    EXPECT_FALSE(Stations().ReloadRelaySchedule(*station, 0));
}

}  // namespace
}  // namespace nocturna
