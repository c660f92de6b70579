#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/ServerFormat.h"

namespace nocturna::sim {

// Faults made on command for demonstrations: counts of units and stations, and when.
struct SimFaults {
    std::uint32_t afterSeconds = 60;   // of normal work first
    std::uint32_t forSeconds = 0;      // then the faults end; 0: they never do
    std::uint32_t silentUnits = 0;     // stop reporting
    std::uint32_t failLamps = 0;       // report a tenth of their power
    std::uint32_t lowVoltage = 0;      // report 180 V
    std::uint32_t stationOffline = 0;  // stop publishing
};

// Everything the virtual site is started with. The defaults make the demonstration site:
// fifty units and three base stations reporting every minute.
struct SimOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 1883;
    std::string appId = "1";
    // The network server whose MQTT shape the site speaks.
    ServerFormat format = ServerFormat::Legacy;
    std::uint32_t units = 50;
    std::uint32_t firstSerial = 1001;
    std::array<std::uint8_t, 4> oui{1, 2, 3, 0};  // the console's OUI1..OUI4 defaults
    std::uint32_t stations = 3;
    std::uint32_t periodSeconds = 60;
    std::uint32_t lossPercent = 0;
    std::uint64_t seed = 1;
    std::optional<std::uint64_t> burst;  // publish this many uplinks, then exit
    bool powerCut = false;               // in the burst each unit joins before its first uplink
    bool verbose = false;
    SimFaults faults;
};

// Limits the options are checked against.
inline constexpr std::uint32_t kMaxUnits = 100000;   // a city
inline constexpr std::uint32_t kMaxStations = 1000;  // each is a broker connection
inline constexpr std::uint32_t kMinPeriodSeconds = 1;
inline constexpr std::uint32_t kMaxPeriodSeconds = 86400;
inline constexpr std::uint32_t kMaxLossPercent = 100;
inline constexpr std::size_t kMaxAppIdLength = 64;

// The outcome of reading the command line: options to run with, a request for the help
// text, or the reason the command line was refused.
struct OptionsResult {
    std::optional<SimOptions> options;
    bool help = false;
    std::string error;
};

// Reads the arguments after the program name. Every option takes "--name VALUE" or
// "--name=VALUE"; a later occurrence overrides an earlier one.
OptionsResult ParseSimOptions(std::span<const std::string_view> args);

// The --help text: usage and one entry per option.
std::string HelpText();

// The names of every option, as --help lists them.
std::span<const std::string_view> OptionNames();

// Whether the broker host is this machine. The virtual site never talks to a broker on
// another machine, so that made-up lamps cannot reach a real network.
bool IsLoopbackHost(std::string_view host);

}  // namespace nocturna::sim
