/*
 * Tests the simulator's command-line parser with two parameter tables and two plain tests.
 * Accepted lines must yield options and no help flag, and each row's predicate checks the fields
 * that row sets. Refused lines must yield neither options nor help, and an error text containing
 * the row's phrase. The plain tests cover help precedence and layout, and which hosts count as
 * loopback brokers.
 */
#include "sim/SimOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace nocturna::sim {
namespace {

// Takes the vector by value so each test row's braced list converts to it directly.
OptionsResult Parse(std::vector<std::string_view> args) {
    return ParseSimOptions(args);
}

struct AcceptedCase {
    const char* name;
    std::vector<std::string_view> args;
    // Predicate over the parsed options; each row checks only what its arguments should change.
    std::function<bool(const SimOptions&)> holds;
};

class AcceptedOptionsTest : public ::testing::TestWithParam<AcceptedCase> {};

// The error is printed on failure so a wrongly refused row shows its reason.
TEST_P(AcceptedOptionsTest, CommandLineGivesTheOptions) {
    const OptionsResult result = Parse(GetParam().args);
    ASSERT_TRUE(result.options.has_value()) << result.error;
    EXPECT_FALSE(result.help);
    EXPECT_TRUE(GetParam().holds(*result.options));
}

// Row names become the test names, so they must be valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Options, AcceptedOptionsTest,
    ::testing::Values(
        AcceptedCase{"defaults_make_the_demonstration_site",
                     {},
                     [](const SimOptions& o) {
                         // With no arguments, the demonstration site is 50 units and 3 stations on
                         // a local broker at port 1883, with serials from 1001.
                         return o.host == "127.0.0.1" && o.port == 1883 && o.appId == "1" &&
                                o.units == 50 && o.stations == 3 && o.firstSerial == 1001 &&
                                o.oui == std::array<std::uint8_t, 4>{1, 2, 3, 0} &&
                                o.lossPercent == 0 && !o.burst && !o.verbose &&
                                o.format == ServerFormat::Legacy;
                     }},
        AcceptedCase{"a_city",
                     {"--units", "100000", "--stations", "1000"},
                     [](const SimOptions& o) { return o.units == 100000 && o.stations == 1000; }},
        AcceptedCase{"power_cut_burst",
                     {"--burst", "9", "--power-cut"},
                     [](const SimOptions& o) { return o.burst == 9u && o.powerCut && !o.verbose; }},
        AcceptedCase{"broker_host_and_port",
                     {"--broker", "127.0.0.1:18830"},
                     [](const SimOptions& o) { return o.host == "127.0.0.1" && o.port == 18830; }},
        AcceptedCase{"broker_without_port_keeps_1883",
                     {"--broker=localhost"},
                     [](const SimOptions& o) { return o.host == "localhost" && o.port == 1883; }},
        AcceptedCase{"every_value_option",
                     {"--app-id", "lamps", "--units", "7", "--first-serial", "4294967289", "--oui",
                      "0,255,16,9", "--stations", "0", "--period", "2", "--loss", "10", "--seed",
                      "18446744073709551615", "--burst", "500", "--verbose"},
                     [](const SimOptions& o) {
                         // 4294967289 + 7 units − 1 = 4294967295, so the last serial is exactly
                         // the largest 32-bit value. The seed accepts the full 64-bit range.
                         return o.appId == "lamps" && o.units == 7 &&
                                o.firstSerial == 4294967289u &&
                                o.oui == std::array<std::uint8_t, 4>{0, 255, 16, 9} &&
                                o.stations == 0 && o.periodSeconds == 2 && o.lossPercent == 10 &&
                                o.seed == 18446744073709551615ull && o.burst == 500u && o.verbose;
                     }},
        AcceptedCase{"faults_by_default_none_after_a_minute_for_good",
                     {},
                     [](const SimOptions& o) {
                         // By default, faults would start after 60 seconds with a duration of 0,
                         // and every fault count is 0.
                         const SimFaults& f = o.faults;
                         return f.afterSeconds == 60 && f.forSeconds == 0 && f.silentUnits == 0 &&
                                f.failLamps == 0 && f.lowVoltage == 0 && f.stationOffline == 0;
                     }},
        AcceptedCase{
            "every_fault",
            {"--units", "10", "--stations", "2", "--fault-after", "5", "--silent-units", "2",
             "--fail-lamps", "3", "--low-voltage=5", "--station-offline", "2", "--fault-for", "30"},
            [](const SimOptions& o) {
                // These fault counts, 2 + 3 + 5, add up to the 10 units, and 2 offline stations
                // out of 2 is also allowed. The equals form works for fault options too.
                const SimFaults& f = o.faults;
                return f.afterSeconds == 5 && f.forSeconds == 30 && f.silentUnits == 2 &&
                       f.failLamps == 3 && f.lowVoltage == 5 && f.stationOffline == 2;
            }},
        AcceptedCase{"equals_form_and_the_last_occurrence_wins",
                     {"--units=3", "--units", "4", "--loss=100"},
                     [](const SimOptions& o) { return o.units == 4 && o.lossPercent == 100; }},
        AcceptedCase{"network_server_format",
                     {"--format", "tts", "--app-id", "lamps@ttn"},
                     [](const SimOptions& o) {
                         // The tts format accepts an application id containing '@'.
                         return o.format == ServerFormat::Tts && o.appId == "lamps@ttn";
                     }},
        AcceptedCase{"zero_units_with_stations_only",
                     {"--units", "0", "--first-serial", "4294967295"},
                     [](const SimOptions& o) { return o.units == 0; }}),
    [](const auto& row) { return std::string(row.param.name); });

struct RefusedCase {
    const char* name;
    std::vector<std::string_view> args;
    const char* errorPart;
};

class RefusedOptionsTest : public ::testing::TestWithParam<RefusedCase> {};

// A refused line sets neither options nor help, and the reason must contain the row's phrase.
TEST_P(RefusedOptionsTest, CommandLineIsRefusedWithItsReason) {
    const OptionsResult result = Parse(GetParam().args);
    EXPECT_FALSE(result.options.has_value());
    EXPECT_FALSE(result.help);
    EXPECT_NE(result.error.find(GetParam().errorPart), std::string::npos) << result.error;
}

// Limits shown by these rows: at most 100000 units and 1000 stations, a positive period and burst,
// loss up to 100, and four bytes of 0–255 for the oui. The broker must be loopback, with a port
// from 1 to 65535. A burst needs a unit, and a power cut needs a burst. With first serial
// 4294967295, a second unit would pass the last 32-bit serial. Two silent plus three low-voltage
// units exceed 4 units.
INSTANTIATE_TEST_SUITE_P(
    Options, RefusedOptionsTest,
    ::testing::Values(
        RefusedCase{"unknown_option", {"--lamps", "3"}, "unknown option '--lamps'"},
        RefusedCase{"unknown_format", {"--format", "chirpstack"}, "for --format"},
        RefusedCase{"missing_value", {"--units"}, "--units needs a value"},
        RefusedCase{"not_a_number", {"--units", "many"}, "bad value 'many' for --units"},
        RefusedCase{"negative", {"--period", "-5"}, "for --period"},
        RefusedCase{"trailing_characters", {"--seed", "12x"}, "for --seed"},
        RefusedCase{"too_many_units", {"--units", "100001"}, "for --units"},
        RefusedCase{"too_many_stations", {"--stations", "1001"}, "for --stations"},
        RefusedCase{"period_zero", {"--period", "0"}, "for --period"},
        RefusedCase{"loss_above_all", {"--loss", "101"}, "for --loss"},
        RefusedCase{"burst_zero", {"--burst", "0"}, "for --burst"},
        RefusedCase{"power_cut_without_burst", {"--power-cut"}, "--power-cut needs --burst"},
        RefusedCase{"burst_without_units", {"--units", "0", "--burst", "5"}, "at least one unit"},
        RefusedCase{"serials_past_the_last",
                    {"--first-serial", "4294967295", "--units", "2"},
                    "serial numbers beyond"},
        RefusedCase{"oui_short", {"--oui", "1,2,3"}, "for --oui"},
        RefusedCase{"oui_long", {"--oui", "1,2,3,4,5"}, "for --oui"},
        RefusedCase{"oui_byte_too_big", {"--oui", "1,2,3,256"}, "for --oui"},
        RefusedCase{"oui_empty_byte", {"--oui", "1,,3,4"}, "for --oui"},
        RefusedCase{"app_id_with_wildcard", {"--app-id", "1/#"}, "for --app-id"},
        RefusedCase{"app_id_empty", {"--app-id="}, "for --app-id"},
        RefusedCase{"remote_broker", {"--broker", "broker.example.com:1883"}, "for --broker"},
        RefusedCase{"lan_broker", {"--broker", "192.168.1.10:1883"}, "for --broker"},
        RefusedCase{"port_zero", {"--broker", "127.0.0.1:0"}, "for --broker"},
        RefusedCase{"port_too_big", {"--broker", "127.0.0.1:65536"}, "for --broker"},
        RefusedCase{"switch_with_value", {"--verbose=yes"}, "takes no value"},
        RefusedCase{"more_faulty_units_than_units",
                    {"--units", "4", "--silent-units", "2", "--low-voltage", "3"},
                    "more faulty units"},
        RefusedCase{"more_silent_stations_than_stations",
                    {"--stations", "1", "--station-offline", "2"},
                    "more silent stations"},
        RefusedCase{"fault_time_not_a_number", {"--fault-after", "soon"}, "for --fault-after"}),
    [](const auto& row) { return std::string(row.param.name); });

// Help is reported even though an unknown option follows it, and no options are returned.
TEST(SimOptionsTest, HelpWinsOverEverythingAndListsEveryOption) {
    const OptionsResult result = Parse({"--units", "3", "--help", "--bogus"});
    EXPECT_TRUE(result.help);
    EXPECT_FALSE(result.options.has_value());
    const std::string help = HelpText();
    // Twenty option names are expected, more than the twelve the command-line test looks for.
    ASSERT_EQ(OptionNames().size(), 20u);
    for (const std::string_view name : OptionNames()) {
        // A name followed by a space keeps a name from matching the start of a longer one.
        EXPECT_NE(help.find("  " + std::string(name) + " "), std::string::npos) << name;
    }
    std::size_t lineStart = 0;
    while (lineStart < help.size()) {
        const std::size_t lineEnd = help.find('\n', lineStart);
        // Every line of the help text must fit in 80 columns.
        EXPECT_LE(lineEnd - lineStart, 80u) << help.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
    }
}

TEST(SimOptionsTest, OnlyLoopbackHostsAreBrokers) {
    struct Row {
        const char* host;
        bool loopback;
    };
    // An address passes only if it has exactly four decimal octets, each up to 255, with 127
    // first, or is exactly "localhost".
    const Row rows[] = {
        {"127.0.0.1", true}, {"127.1.2.3", true},    {"localhost", true},
        {"127.0.0", false},  {"127.0.0.1.5", false}, {"127.0.0.256", false},
        {"127..0.1", false}, {"10.0.0.1", false},    {"localhost.example.com", false},
        {"", false},         {"127.0.0.x", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsLoopbackHost(row.host), row.loopback) << row.host;
    }
}

}  // namespace
}  // namespace nocturna::sim
