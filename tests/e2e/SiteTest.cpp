/*
 * Drives a whole simulated site end to end. Each test builds a Site over a manual clock and a
 * recording output, then feeds it topics and payloads through OnMessage or moves time on through
 * Run. It then checks the server and station messages the site published, its log lines and its
 * counters. The fixture sets four units, two stations, a 10 s period and seed 3, and tests change
 * options before MakeSite because the Site is built from them. Run needs MakeSite first, since it
 * ticks the site pointer.
 */
#include "sim/Site.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "device/Commands.h"
#include "device/JsonExtract.h"
#include "device/Topics.h"
#include "jobs/FirmwareCommands.h"
#include "storage/ManualClock.h"
#include "storage/TextCodecs.h"

namespace nocturna::sim {
namespace {

namespace cmd = nocturna::commands;

// Records every publish in call order, so tests can index server[i] and stations[i] in the order
// the site produced them.
class RecordingOutput final : public SiteOutput {
  public:
    void PublishServer(std::string_view topic, std::string_view payload) override {
        server.emplace_back(topic, payload);
    }
    void PublishStation(std::size_t index, const StationMessage& message) override {
        stations.emplace_back(index, message);
    }
    // Counts server messages whose topic ends with the suffix, such as "/rx" for uplinks; a suffix
    // that matches nothing gives 0.
    std::size_t CountServer(std::string_view suffix) const {
        return static_cast<std::size_t>(
            std::count_if(server.begin(), server.end(),
                          [suffix](const auto& m) { return m.first.ends_with(suffix); }));
    }

    // Topic and payload pairs held as owned strings, so the record outlives each call.
    std::vector<std::pair<std::string, std::string>> server;
    // Station index and message for each station publish.
    std::vector<std::pair<std::size_t, StationMessage>> stations;
};

class SiteTest : public ::testing::Test {
  protected:
    // The clock starts at tick 1000 on a whole second. Later timing bounds are measured from that
    // tick, so changing it shifts what those bounds mean.
    SiteTest() {
        clock.SetTick(1000);
        clock.SetUtcSeconds(1700000000);
        clock.SetStandardBiasMinutes(-180);
        options.units = 4;
        options.stations = 2;
        options.periodSeconds = 10;
        options.seed = 3;
    }

    // Builds a fresh Site from the options as they stand, so options must be set before this call.
    // A second call replaces the previous site, but output and log keep what they already hold
    // unless a test clears them.
    Site& MakeSite() {
        site = std::make_unique<Site>(options, clock, output,
                                      [this](std::string_view line) { log.emplace_back(line); });
        return *site;
    }

    // Moves the clock in 100 ms steps, ticking the site at each.
    void Run(std::uint64_t milliseconds) {
        for (std::uint64_t t = 0; t < milliseconds; t += 100) {
            clock.Advance(100);
            // UTC gains one second whenever the tick lands on a multiple of 1000, so both stay in
            // step from the whole-second start. A duration that is not a multiple of 100 rounds
            // up, and Run(150) takes two steps.
            if (clock.TickMs() % 1000 == 0) {
                clock.SetUtcSeconds(clock.UtcSeconds() + 1);
            }
            site->Tick();
        }
    }

    // Builds a unit's downlink topic under application 1, the application the default subscription
    // filter uses.
    std::string TxTopic(std::size_t unit) const {
        return "application/1/device/" + site->Unit(unit).DevEuiText() + "/tx";
    }
    // Wraps a command payload as server tx JSON on the command port, with Base64 data; the
    // reference defaults to "ref" where a test does not check it.
    static std::string Tx(const cmd::Payload& payload, std::string_view reference = "ref") {
        return BuildTxJson(cmd::kCommandPort, reference, Base64Encode(payload));
    }
    // Does the reverse for an uplink: takes the JSON "data" string and Base64-decodes it into the
    // raw answer bytes.
    static std::vector<std::uint8_t> Data(const std::string& json) {
        return Base64Decode(GetJsonString(json, "data"));
    }
    // Matches a fragment anywhere in any log line, so tests check a reason without depending on
    // the whole line's format.
    bool Logged(std::string_view part) const {
        return std::any_of(log.begin(), log.end(), [part](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    }

    ManualClock clock;
    SimOptions options;
    RecordingOutput output;
    std::vector<std::string> log;
    std::unique_ptr<Site> site;
};

// Start alone publishes one join per unit, in unit order, plus the retained station topic trees;
// no report goes out until time moves on.
TEST_F(SiteTest, StartJoinsEveryUnitAndPublishesEveryStationTree) {
    Site& s = MakeSite();
    s.Start();
    ASSERT_EQ(output.server.size(), 4u);
    const char* devEuis[] = {"01020300000003e9", "01020300000003ea", "01020300000003eb",
                             "01020300000003ec"};  // serials 1001 to 1004
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(output.server[i].first,
                  "application/1/device/" + std::string(devEuis[i]) + "/join");
        EXPECT_EQ(GetJsonString(output.server[i].second, "devEUI"), devEuis[i]);
    }
    // Counts publishes per station index. Both stations must publish, and every message must be
    // retained and sit under its own station's prefix.
    std::map<std::size_t, std::size_t> perStation;
    for (const auto& [index, message] : output.stations) {
        ++perStation[index];
        EXPECT_TRUE(message.retained);
        EXPECT_TRUE(message.topic.starts_with(s.Station(index).TopicPrefix())) << message.topic;
    }
    EXPECT_EQ(perStation.size(), 2u);
    EXPECT_GT(perStation[0], 30u);
    EXPECT_GT(perStation[1], perStation[0]) << "the second station has a second meter";
}

TEST_F(SiteTest, UnitsReportEveryPeriodWithJitter) {
    Site& s = MakeSite();
    s.Start();
    output.server.clear();
    std::map<std::string, std::vector<std::uint64_t>> reports;
    std::map<std::string, std::vector<std::int32_t>> counters;
    // Each report is stamped with the tick after the Run it appeared in, so gaps are measured to
    // 100 ms.
    for (int step = 0; step < 600; ++step) {  // a minute
        Run(100);
        for (const auto& [topic, json] : output.server) {
            ASSERT_TRUE(topic.ends_with("/rx")) << topic;
            reports[topic].push_back(clock.TickMs());
            counters[topic].push_back(JsonInteger(GetJsonValue(json, "fCnt")));
        }
        output.server.clear();
    }
    ASSERT_EQ(reports.size(), 4u);
    for (const auto& [topic, ticks] : reports) {
        // A minute at a 10 s period holds about six reports; requiring five leaves room for jitter
        // and for the offset of the first report.
        ASSERT_GE(ticks.size(), 5u) << topic;
        // The clock starts at 1000, so this lets the first report come up to 10.5 s into the run.
        EXPECT_LE(ticks.front(), 1000u + 10500u) << "first report within the first seconds";
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            // Gaps of 9.0 to 11.1 s cover the 10 s period with jitter, plus the 100 ms step
            // resolution.
            EXPECT_GE(ticks[i] - ticks[i - 1], 9000u) << topic;
            EXPECT_LE(ticks[i] - ticks[i - 1], 11100u) << topic;
            EXPECT_EQ(counters[topic][i], counters[topic][i - 1] + 1) << "nothing is lost";
        }
    }
    EXPECT_GT(output.stations.size(), 0u);
}

TEST_F(SiteTest, APeriodCommandMovesTheUnitsNextReport) {
    options.periodSeconds = 60;
    Site& s = MakeSite();
    s.Start();
    Run(11000);  // every unit has made its first report; the next are a minute away
    output.server.clear();
    // Only unit 0 gets the 5 s period. During the next 21 s the other units are still waiting out
    // their minute, so every /rx must come from unit 0.
    s.OnMessage(TxTopic(0), Tx(cmd::Period(5)));
    Run(21000);
    const std::string unit0 = "/" + s.Unit(0).DevEuiText() + "/rx";
    std::size_t unit0Reports = 0;
    for (const auto& [topic, json] : output.server) {
        if (topic.ends_with("/rx")) {
            EXPECT_TRUE(topic.ends_with(unit0)) << "only unit 0 reports this soon: " << topic;
            ++unit0Reports;
        }
    }
    // 21 s at about 5 s per report gives three to five reports, depending on where the new period
    // starts.
    EXPECT_GE(unit0Reports, 3u) << "every 5 s with jitter";
    EXPECT_LE(unit0Reports, 5u);
}

// A downlink is handled at once, with no Run: first an /ack that echoes the reference bytes
// unchanged, then the unit's answer as an /rx.
TEST_F(SiteTest, DownlinkIsAcknowledgedWithItsReferenceAndAnswered) {
    Site& s = MakeSite();
    s.OnMessage(TxTopic(1), Tx(cmd::ScheduleRead(5), "\xD7\xF2\xE5\xED\xE8\xE5"));
    ASSERT_EQ(output.server.size(), 2u);
    const auto& [ackTopic, ack] = output.server[0];
    EXPECT_TRUE(ackTopic.ends_with("/ack"));
    EXPECT_EQ(GetJsonString(ack, "reference"), "\xD7\xF2\xE5\xED\xE8\xE5");
    EXPECT_NE(ack.find("\"acknowledged\":true"), std::string::npos);
    const auto& [rxTopic, rx] = output.server[1];
    EXPECT_EQ(rxTopic, "application/1/device/" + s.Unit(1).DevEuiText() + "/rx");
    const std::vector<std::uint8_t> answer = Data(rx);
    // 18 bytes: 3 header bytes, namely item 7 and the requested day 5 in byte 1, then 15 bytes of
    // that day's schedule.
    ASSERT_EQ(answer.size(), 18u);
    EXPECT_EQ(answer[0], 7);
    EXPECT_EQ(answer[1], 5);
    // One downlink delivered and one answer published, so each direction counts messages
    // separately.
    EXPECT_EQ(s.Counters().downlinks, 1u);
    EXPECT_EQ(s.Counters().uplinks, 1u);
}

// The oversized command is refused before delivery. Only an /error goes out, the refusal is
// counted, and no downlink is counted.
TEST_F(SiteTest, DownlinkTooLongForTheDataRateIsRefusedWithAnError) {
    Site& s = MakeSite();
    s.OnMessage(TxTopic(0), Tx(cmd::TestError()));
    ASSERT_EQ(output.server.size(), 1u);
    EXPECT_TRUE(output.server[0].first.ends_with("/error"));
    EXPECT_NE(GetJsonString(output.server[0].second, "error").find("300 bytes exceeds"),
              std::string::npos);
    EXPECT_EQ(s.Counters().refusedDownlinks, 1u);
    EXPECT_EQ(s.Counters().downlinks, 0u);

    struct Row {
        std::uint32_t dataRate;
        std::size_t limit;
    };
    // 51 bytes up to rate 2, 115 at rate 3, and 242 from rate 5 up through 15; rates not listed,
    // such as 4, are not checked here.
    for (const Row row :
         {Row{0, 51}, Row{2, 51}, Row{3, 115}, Row{5, 242}, Row{7, 242}, Row{15, 242}}) {
        EXPECT_EQ(MaxDownlinkBytes(row.dataRate), row.limit) << row.dataRate;
    }
}

// One bad input, the reason its log line must contain, and how many server messages it still
// causes.
struct BadInputCase {
    const char* name;
    std::string topic;  // "<tx0>" stands for the first unit's tx topic
    std::string payload;
    const char* reason;
    std::size_t acks;  // a unit that got a command it cannot read was still sent it
};

class SiteBadInputTest : public SiteTest, public ::testing::WithParamInterface<BadInputCase> {};

// Each bad input counts once as ignored and is logged as "ignored <topic>: <reason>". None yields
// an uplink or a station message. Only the rows with acks 1, which fail while the command itself
// is decoded, get an /ack first.
TEST_P(SiteBadInputTest, BadInputIsLoggedAndIgnored) {
    const BadInputCase& row = GetParam();
    Site& s = MakeSite();
    // The placeholder is resolved here because the unit's DevEUI is known only once the site
    // exists.
    const std::string topic = row.topic == "<tx0>" ? TxTopic(0) : row.topic;
    s.OnMessage(topic, row.payload);
    EXPECT_EQ(s.Counters().ignored, 1u);
    EXPECT_TRUE(Logged("ignored " + topic + ": " + row.reason)) << (log.empty() ? "" : log.back());
    EXPECT_EQ(output.server.size(), row.acks);
    EXPECT_EQ(output.CountServer("/rx"), 0u);
    EXPECT_TRUE(output.stations.empty());
}

// Each row fails at a different stage: JSON, Base64, port, command decoding, unit lookup,
// application, station lookup or relay number. Station ids are matched case-sensitively, so the
// upper-case id counts as an unknown station.
INSTANTIATE_TEST_SUITE_P(
    Inputs, SiteBadInputTest,
    ::testing::Values(
        BadInputCase{"malformed_json", "<tx0>", R"({"fPort": 1, "data": )", "expected a string", 0},
        BadInputCase{"binary_garbage", "<tx0>", std::string("\x00\xFF{", 3),
                     "expected a JSON object", 0},
        BadInputCase{"bad_base64", "<tx0>", R"({"fPort":1,"data":"R"})", "data is not Base64", 0},
        BadInputCase{"other_port", "<tx0>", R"({"fPort":2,"data":"RQ=="})",
                     "port 2 carries no commands", 0},
        BadInputCase{"unknown_command", "<tx0>", R"({"fPort":1,"data":"Wg=="})",
                     "unknown command 0x5A", 1},
        BadInputCase{"truncated_command", "<tx0>", R"({"fPort":1,"data":"Rg=="})",
                     "schedule read too short", 1},
        BadInputCase{"unknown_unit", "application/1/device/0102030400000000/tx",
                     R"({"fPort":1,"data":"RQ=="})", "no such unit", 0},
        BadInputCase{"other_application", "application/2/device/01020300000003e9/tx",
                     R"({"fPort":1,"data":"RQ=="})", "not a topic of this site", 0},
        BadInputCase{"unknown_station", "lbs/00800000a0000001/do/1/CRL", "1", "no such station", 0},
        BadInputCase{"station_id_in_upper_case", "lbs/00800000A00003E9/do/1/CRL", "1",
                     "no such station", 0},
        BadInputCase{"station_relay_5", "lbs/00800000a00003e9/do/5/CRL", "1", "no relay 5", 0}),
    [](const auto& row) { return std::string(row.param.name); });

// At 100% loss the downlink is acknowledged as undelivered, and 12 s of running then loses the
// reports of all four units, at least one each.
TEST_F(SiteTest, LostMessagesAreLostInBothDirections) {
    options.lossPercent = 100;
    Site& s = MakeSite();
    s.OnMessage(TxTopic(0), Tx(cmd::Query()));
    ASSERT_EQ(output.server.size(), 1u);
    EXPECT_NE(output.server[0].second.find("\"acknowledged\":false"), std::string::npos);
    Run(12000);
    EXPECT_EQ(output.CountServer("/rx"), 0u);
    EXPECT_EQ(s.Counters().lostDownlinks, 1u);
    EXPECT_GE(s.Counters().lostUplinks, 4u);

    // At 30% loss, 200 queries sent around the units lose about 60 downlinks. Each of the roughly
    // 140 delivered downlinks yields one answer, which is either published as /rx or lost, about
    // 42 of them. The bounds sit well inside these figures.
    options.lossPercent = 30;
    output.server.clear();
    Site& half = MakeSite();
    for (int i = 0; i < 200; ++i) {
        half.OnMessage(TxTopic(i % 4), Tx(cmd::Query()));
    }
    EXPECT_GT(half.Counters().lostDownlinks, 30u);
    EXPECT_GT(half.Counters().downlinks, 100u);
    EXPECT_GT(half.Counters().lostUplinks, 15u);
    EXPECT_EQ(half.Counters().downlinks, half.Counters().uplinks + half.Counters().lostUplinks);
    EXPECT_EQ(output.CountServer("/rx"), half.Counters().uplinks);
}

// A relay command is answered on the station's output, not the server's: CRL with "1" on relay 2
// switches it on, and the station reports STT "1".
TEST_F(SiteTest, StationCommandsAreAnsweredThroughTheirStation) {
    Site& s = MakeSite();
    s.OnMessage("lbs/" + s.Station(1).Id() + "/do/2/CRL", "1");
    ASSERT_EQ(output.stations.size(), 1u);
    EXPECT_EQ(output.stations[0].first, 1u);
    EXPECT_EQ(output.stations[0].second.topic, "lbs/" + s.Station(1).Id() + "/do/2/STT");
    EXPECT_EQ(output.stations[0].second.payload, "1");
    EXPECT_TRUE(s.Station(1).RelayOn(2));
    EXPECT_EQ(s.Counters().stationCommands, 1u);

    output.stations.clear();
    // Stop publishes two station messages here, and the second is on station 1's QLT topic.
    s.Stop();
    ASSERT_EQ(output.stations.size(), 2u);
    EXPECT_EQ(output.stations[1].second.topic, "lbs/" + s.Station(1).Id() + "/QLT");
    EXPECT_TRUE(output.stations[1].second.payload.starts_with("1@"));
}

// The application id goes into the tx filter; the three station command filters appear only while
// there is at least one station.
TEST_F(SiteTest, SubscriptionsFollowTheOptions) {
    EXPECT_EQ(SiteSubscriptions(options),
              (std::vector<std::string>{"application/1/device/+/tx", "lbs/+/do/+/CRL",
                                        "lbs/+/do/+/CMD", "lbs/+/do/+/CHD"}));
    options.stations = 0;
    options.appId = "lamps";
    EXPECT_EQ(SiteSubscriptions(options),
              (std::vector<std::string>{"application/lamps/device/+/tx"}));
}

// PublishUplink skips the loss roll even at 100% loss, and burst n goes to unit n mod 4, so six
// uplinks reach units 0, 1, 2, 3, 0, 1.
TEST_F(SiteTest, BurstGoesRoundTheUnitsAndIsNeverLost) {
    options.lossPercent = 100;
    Site& s = MakeSite();
    for (std::uint64_t n = 0; n < 6; ++n) {
        s.PublishUplink(n);
    }
    ASSERT_EQ(output.server.size(), 6u);
    for (std::size_t n = 0; n < 6; ++n) {
        EXPECT_EQ(GetJsonString(output.server[n].second, "devEUI"), s.Unit(n % 4).DevEuiText());
    }
}

// Sends 5000 mutated copies of valid downlinks and station commands at 10% loss, ticking one
// second every 50 messages. Every call must return, and each of the ignored, downlink and station
// paths must still be taken often.
TEST_F(SiteTest, MangledMessagesNeverHarmTheSite) {
    options.lossPercent = 10;
    Site& s = MakeSite();
    DayRecord day;
    day.entries[0] = DayEntry{100, 10};
    day.entries[1] = DayEntry{200, 20};
    const std::string station = "lbs/" + s.Station(0).Id() + "/do/";
    const std::vector<std::pair<std::string, std::string>> originals = {
        {TxTopic(0), Tx(cmd::ScheduleWrite(3, day))},
        {TxTopic(1), Tx(cmd::FirmwareBlock(7, cmd::Payload(48, 0x11)))},
        {TxTopic(2), Tx(cmd::ConfigWrite(4, std::vector<std::uint8_t>{1, 1, 50, 20, 70}))},
        {TxTopic(3), Tx(cmd::TimeCorrection(-30, 600))},
        {TxTopic(0), Tx(cmd::PhotosensorMode(100, 30, 60, 120))},
        {station + "1/CHD", "28800,72001,86400,158401"},
        {station + "2/CRL", "1"},
        {station + "3/CMD", "1"}};
    std::mt19937 engine(2024);
    // The fixed seed makes every run apply the same mutations.
    const auto below = [&engine](std::size_t bound) { return engine() % bound; };
    for (int i = 0; i < 5000; ++i) {
        auto [topic, payload] = originals[below(originals.size())];
        // One time in five the topic is mutated, otherwise the payload.
        std::string& victim = below(5) == 0 ? topic : payload;
        // Overwrites one byte, truncates to a random length that may be empty, inserts one random
        // byte, or appends a copy of a random tail.
        switch (below(4)) {
            case 0:
                if (!victim.empty()) {
                    victim[below(victim.size())] = static_cast<char>(engine());
                }
                break;
            case 1:
                victim.resize(below(victim.size() + 1));
                break;
            case 2:
                victim.insert(below(victim.size() + 1), 1, static_cast<char>(engine()));
                break;
            default:
                victim += victim.substr(below(victim.size() + 1));
                break;
        }
        s.OnMessage(topic, payload);
        if (i % 50 == 0) {
            Run(1000);
        }
    }
    EXPECT_GT(s.Counters().ignored, 500u);
    EXPECT_GT(s.Counters().downlinks, 200u) << "some still reach their unit";
    EXPECT_GT(s.Counters().stationCommands, 100u);
}

// Replays one scenario from a reset output and clock. Equal seeds must give identical server
// messages and seed 4 a different list, so the seed alone decides jitter and loss.
TEST_F(SiteTest, SameSeedGivesTheSameSite) {
    options.lossPercent = 20;
    const auto run = [this] {
        // The recorder and the clock are reset here, and MakeSite replaces the previous site.
        output = RecordingOutput();
        clock.SetTick(1000);
        clock.SetUtcSeconds(1700000000);
        Site& s = MakeSite();
        s.Start();
        Run(30000);
        for (int i = 0; i < 20; ++i) {
            s.OnMessage(TxTopic(i % 4), Tx(cmd::Query()));
        }
        return output.server;
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first, second);
    options.seed = 4;
    EXPECT_NE(run(), first);
}

}  // namespace
}  // namespace nocturna::sim
