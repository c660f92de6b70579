/*
 * Tests the simulated base station alone, with no broker: its identity, its retained message tree,
 * its meters and the commands it obeys. Each test builds a fresh station with `MakeStation` from a
 * fixed seed. Times come from `At`, so the wall time, the tick and the zero bias are all set by
 * the test. The full tree is checked by feeding it through the console's own station registry, so
 * the simulator and the console parser are checked against each other. Command topics are covered
 * by one table of parameterised cases.
 */
#include "sim/SiteStation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "lbs/LoraBaseStationList.h"
#include "storage/ManualClock.h"

namespace nocturna::sim {
namespace {

using namespace std::chrono;

// Local standard time = UTC (bias 0).
SiteTime At(unsigned day, int hour, std::uint64_t tick = 0) {
    // Counts whole days since 1970. For example, `At(10, 12)` gives 19732 × 86400 + 43200 =
    // 1704888000 seconds.
    const sys_days date{2024y / January / std::chrono::day(day)};
    return SiteTime{tick, date.time_since_epoch().count() * 86400LL + hour * 3600, 0};
}

SiteStation MakeStation(std::uint32_t index, const SiteTime& now) {
    // Fixed seed, so a given index always yields the same station profile in every test.
    DefaultRandom random(9);
    return SiteStation(MakeStationProfile(index, random), now);
}

TEST(SiteStationTest, IdentityFollowsTheIndex) {
    DefaultRandom random(1);
    const StationProfile first = MakeStationProfile(0, random);
    const StationProfile second = MakeStationProfile(1, random);
    EXPECT_EQ(first.id, "00800000a00003e9");  // station number 1001
    // The second profile's id equals `StationId(1)` even after the random has been used for the
    // first profile, so the id depends on the index alone.
    EXPECT_EQ(StationId(1), second.id);
    EXPECT_EQ(first.meterSerials.size(), 1u);
    // Index 0 has one meter and index 1 has two.
    EXPECT_EQ(second.meterSerials.size(), 2u);
}

// The whole tree goes through the console's station registry.
TEST(SiteStationTest, FullTreeFillsTheConsolesStationRecord) {
    const SiteTime noon = At(10, 12, 5000);
    SiteStation station = MakeStation(1, noon);
    ManualClock clock;
    LORA_BASE_STATION_LIST registry({{}, nullptr, nullptr, clock});
    DefaultRandom random(3);
    const std::vector<StationMessage> tree = station.FullTree(noon, random);
    for (const StationMessage& message : tree) {
        // Every message of the full tree is retained, and each must be accepted by the registry's
        // parser.
        EXPECT_TRUE(message.retained) << message.topic;
        ASSERT_NE(registry.ParseMessage(message.topic, message.payload), nullptr) << message.topic;
    }
    ASSERT_EQ(registry.Count(), 1u);
    const LORA_BASE_STATION& record = *registry.Item(0);
    EXPECT_EQ(record.IdText(), station.Id());
    EXPECT_TRUE(record.IsOnLine());
    EXPECT_EQ(record.statusTime, noon.utcSeconds);
    for (int relay = 0; relay < 3; ++relay) {
        EXPECT_FALSE(record.outputs[relay].quality) << relay;
        // At noon the stored schedule keeps all three relays off.
        EXPECT_FALSE(record.outputs[relay].state) << "off at noon by the stored schedule";
        EXPECT_EQ(record.outputs[relay].time, noon.utcSeconds);
    }
    EXPECT_EQ(record.inputs[0].state, 0);
    EXPECT_EQ(record.inputs[1].state, 0) << "contactor feedback of relay 1";
    ASSERT_EQ(station.Profile().meterSerials.size(), 2u);
    for (std::size_t m = 0; m < 2; ++m) {
        const LBS_METER& meter = record.meters[m];
        EXPECT_EQ(meter.Name(), station.Profile().meterSerials[m]);
        EXPECT_FALSE(meter.offline);
        // Codes used here: 0–2 voltage, 3–5 current, 7–9 active power, 15–17 power factor.
        const auto value = [&meter](std::size_t code) { return meter.values[code].value; };
        for (std::size_t phase = 0; phase < 3; ++phase) {
            EXPECT_NEAR(value(phase), 230.0, 6.0) << "U" << phase;
            EXPECT_GT(value(3 + phase), 0.0) << "I" << phase;
            const double watts = value(phase) * value(3 + phase) * value(15 + phase);
            // Tolerance is 2% plus 1.5 W. For example, 230 V × 0.5 A × 0.9 = 103.5 W may be off by
            // up to 3.57 W.
            EXPECT_NEAR(value(7 + phase), watts, 0.02 * watts + 1.5)
                << "P = U I cos, phase " << phase;
        }
        // Code 6 is the sum of 7–9, and 10 the sum of 11–13, within 0.25 each; 14 lies in (0, 1]
        // and 18 is the active energy, stamped at noon.
        EXPECT_NEAR(value(6), value(7) + value(8) + value(9), 0.25) << "PS is the sum";
        EXPECT_NEAR(value(10), value(11) + value(12) + value(13), 0.25) << "QS is the sum";
        EXPECT_GT(value(14), 0.0);
        EXPECT_LE(value(14), 1.0);
        EXPECT_GT(value(18), 0.0) << "active energy";
        EXPECT_EQ(meter.values[18].time, noon.utcSeconds);
    }
}

TEST(SiteStationTest, MetersCountEnergyAndFollowTheRelays) {
    const SiteTime noon = At(10, 12, 0);
    SiteStation station = MakeStation(0, noon);
    DefaultRandom random(4);
    // Each call runs `Refresh` again and returns the first value whose topic ends in "/code". A
    // missing code fails the test and yields 0.
    const auto reading = [&](const SiteTime& now, std::string_view code) {
        for (const StationMessage& message : station.Refresh(now, random)) {
            if (message.topic.ends_with("/" + std::string(code))) {
                return std::stod(message.payload);
            }
        }
        ADD_FAILURE() << code;
        return 0.0;
    };
    const double idleAmps = reading(noon, "IA");
    const double energyBefore = reading(noon, "ESAP");
    ASSERT_TRUE(station.Obey(station.TopicPrefix() + "do/1/CRL", "1", noon).understood);
    SiteTime hourLater = noon;
    // Tick and UTC time move together by one hour, so the energy count sees one hour of load.
    hourLater.tickMs += 3600000;
    hourLater.utcSeconds += 3600;
    EXPECT_GT(reading(hourLater, "IA"), idleAmps + 2.5) << "lamps on relay 1 draw current";
    EXPECT_GT(reading(hourLater, "ESAP"), energyBefore) << "an hour of load counts";
    // The relay change was already published by `Obey`, so refreshing again gives no state or mode
    // messages.
    for (const StationMessage& message : station.Refresh(hourLater, random)) {
        EXPECT_EQ(message.topic.find("/STT"), std::string::npos) << "state only on change";
        EXPECT_EQ(message.topic.find("/MOD"), std::string::npos);
    }
}

struct CommandCase {
    const char* name;
    // `action` is matched as a substring of the station's answer. `published` lists the expected
    // messages in order.
    std::string rest;  // after "lbs/<id>/"
    std::string payload;
    bool understood;
    const char* action;
    std::vector<std::pair<std::string, std::string>> published;  // after "lbs/<id>/"
};

class StationCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(StationCommandTest, StationAnswersOnItsTopics) {
    const CommandCase& row = GetParam();
    const SiteTime noon = At(10, 12);
    SiteStation station = MakeStation(0, noon);
    const StationAnswer answer = station.Obey(station.TopicPrefix() + row.rest, row.payload, noon);
    EXPECT_EQ(answer.understood, row.understood);
    EXPECT_NE(answer.action.find(row.action), std::string::npos) << answer.action;
    ASSERT_EQ(answer.messages.size(), row.published.size());
    for (std::size_t i = 0; i < row.published.size(); ++i) {
        EXPECT_EQ(answer.messages[i].topic, station.TopicPrefix() + row.published[i].first);
        EXPECT_EQ(answer.messages[i].payload, row.published[i].second);
        // Only the schedule reply `SHD` is published without retain; every other answer is
        // retained.
        EXPECT_EQ(answer.messages[i].retained, !row.published[i].first.ends_with("SHD"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Topics, StationCommandTest,
    ::testing::Values(
        CommandCase{"switch_on", "do/2/CRL", "1", true, "relay 2 on", {{"do/2/STT", "1"}}},
        CommandCase{"switch_relay_1_reports_its_contactor",
                    "do/1/CRL",
                    "1",
                    true,
                    "relay 1 on",
                    {{"do/1/STT", "1"}, {"di/2/STT", "1"}}},
        CommandCase{"switch_off_again", "do/3/CRL", "0", true, "relay 3 off", {{"do/3/STT", "0"}}},
        CommandCase{"switch_with_a_word", "do/2/CRL", "on", false, "relay 2 switch with 'on'", {}},
        CommandCase{"switch_empty", "do/2/CRL", "", false, "relay 2 switch with ''", {}},
        CommandCase{"relay_4", "do/4/CRL", "1", false, "no relay 4", {}},
        CommandCase{"relay_0", "do/0/CRL", "1", false, "no relay 0", {}},
        CommandCase{"relay_12", "do/12/CRL", "1", false, "no relay 12", {}},
        CommandCase{"no_leaf", "do/1", "1", false, "no command for relay 1", {}},
        CommandCase{"unknown_leaf", "do/1/STT", "1", false, "no command STT", {}},
        CommandCase{"input_is_no_relay", "di/1/CRL", "1", false, "not a relay topic", {}},
        CommandCase{
            "schedule_mode", "do/3/CMD", "1", true, "relay 3 schedule mode", {{"do/3/MOD", "1"}}},
        CommandCase{
            "remote_control", "do/3/CMD", "0", true, "relay 3 remote control", {{"do/3/MOD", "0"}}},
        CommandCase{"mode_with_a_word", "do/3/CMD", "x", false, "relay 3 mode 'x'", {}},
        CommandCase{"schedule_read",
                    "do/1/CHD",
                    "?",
                    true,
                    "relay 1 schedule read",
                    {{"do/1/SHD", EncodeScheduleList(DefaultRelayYear())}}},
        CommandCase{
            "schedule_store", "do/1/CHD", "28800,72001", true, "relay 1 schedule stored", {}},
        CommandCase{"schedule_garbage",
                    "do/1/CHD",
                    "8:00-1",
                    false,
                    "relay 1 schedule is not a list of numbers",
                    {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SiteStationTest, OtherStationsTopicsAreRefused) {
    const SiteTime noon = At(10, 12);
    SiteStation station = MakeStation(0, noon);
    // A command on another station's prefix is refused and changes nothing here.
    EXPECT_FALSE(station.Obey("lbs/" + StationId(1) + "/do/1/CRL", "1", noon).understood);
    EXPECT_FALSE(station.RelayOn(1));
}

TEST(SiteStationTest, StoredScheduleIsReadBack) {
    const SiteTime noon = At(10, 12);
    SiteStation station = MakeStation(0, noon);
    const std::string prefix = station.TopicPrefix() + "do/2/";
    // Traced from the checks: 1000 is stored as second 1000 with the relay off, and 50001 as
    // second 50000 with the relay on. The read back returns the original text.
    ASSERT_TRUE(station.Obey(prefix + "CHD", "1000,50001,86400", noon).understood);
    EXPECT_EQ(station.Schedule(2)[0][0], (RelayPoint{1000, false}));
    EXPECT_EQ(station.Schedule(2)[0][1], (RelayPoint{50000, true}));
    const StationAnswer read = station.Obey(prefix + "CHD", "?", noon);
    ASSERT_EQ(read.messages.size(), 1u);
    EXPECT_EQ(read.messages[0].payload, "1000,50001,86400");
    EXPECT_EQ(EncodeScheduleList(station.Schedule(1)), EncodeScheduleList(DefaultRelayYear()))
        << "other relays keep theirs";
}

TEST(SiteStationTest, ScheduleModeFollowsTheStoredScheduleAndRefusesSwitching) {
    const SiteTime noon = At(10, 12);
    SiteStation station = MakeStation(0, noon);
    const std::string prefix = station.TopicPrefix() + "do/1/";
    const SiteTime evening = At(10, 21);
    // In remote control mode, `Step` publishes nothing even at 21:00.
    EXPECT_TRUE(station.Step(evening).empty()) << "remote control: the schedule does nothing";
    const StationAnswer mode = station.Obey(prefix + "CMD", "1", evening);
    ASSERT_TRUE(mode.understood);
    // Switching to schedule mode at 21:00 sends the mode, and then the relay turns on to match the
    // schedule, with "1" on STT second.
    ASSERT_EQ(mode.messages.size(), 3u) << "mode, then the relay catching up with the schedule";
    EXPECT_EQ(mode.messages[1].topic, prefix + "STT");
    EXPECT_EQ(mode.messages[1].payload, "1");
    EXPECT_TRUE(station.RelayOn(1));

    // In schedule mode, manual switching is refused, and the relay stays on.
    const StationAnswer refused = station.Obey(prefix + "CRL", "0", evening);
    EXPECT_FALSE(refused.understood);
    EXPECT_EQ(refused.action, "relay 1 is in schedule mode");
    EXPECT_TRUE(station.RelayOn(1));

    // At 08:00 next day the schedule turns the relay off, with the state first of two messages. At
    // 09:00 there is no change and nothing is published.
    const std::vector<StationMessage> morning = station.Step(At(11, 8));
    ASSERT_EQ(morning.size(), 2u);
    EXPECT_EQ(morning[0], (StationMessage{prefix + "STT", "0", true}));
    EXPECT_TRUE(station.Step(At(11, 9)).empty()) << "only changes are published";
}

TEST(SiteStationTest, OrderlyStopMarksTheStationOffline) {
    const SiteTime noon = At(10, 12, 250);
    const SiteStation station = MakeStation(0, noon);
    const StationMessage offline = station.Offline(noon);
    EXPECT_EQ(offline.topic, station.TopicPrefix() + "QLT");
    // The payload is "1@" and a millisecond time: UTC seconds × 1000, plus the tick's 250 ms.
    EXPECT_EQ(offline.payload, "1@" + std::to_string(noon.utcSeconds * 1000 + 250));
    EXPECT_TRUE(offline.retained);
}

}  // namespace
}  // namespace nocturna::sim
