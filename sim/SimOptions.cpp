/*
 * Reads the virtual site's command-line arguments into SimOptions, checks each value against the
 * limits in the header, and builds the --help text from the same table. ParseSimOptions walks the
 * arguments and looks each name up in kOptionTable to learn whether it takes a value. It then
 * hands name and value to Apply, which dispatches to small readers that write into the options
 * only when the value passes. Checks that span several options run once the loop has finished. A
 * new option needs an entry in the table and a branch in Apply, or its values are refused.
 */
#include "sim/SimOptions.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>

namespace nocturna::sim {

namespace {

constexpr std::string_view kLocalHostName = "localhost";
constexpr std::string_view kLoopbackPrefix = "127.";
// An application id becomes one MQTT topic level, so a slash would split the level and the MQTT
// wildcards "+" and "#" are refused.
constexpr std::string_view kForbiddenTopicCharacters = "/+#";
constexpr int kLoopbackOctets = 4;
constexpr unsigned kMaxOctet = 255;

// One option: its name, the value it expects (empty for a switch) and what it means.
struct OptionEntry {
    std::string_view name;
    std::string_view value;
    std::string_view help;
};

// The array size must equal the number of entries. The order here is the order of the help text
// and of OptionNames.
constexpr std::array<OptionEntry, 20> kOptionTable{{
    {"--broker", "HOST:PORT",
     "MQTT broker on this machine: HOST is a loopback\n"
     "address or localhost (default 127.0.0.1:1883)"},
    {"--app-id", "ID",
     "network server application; topics are\n"
     "application/ID/device/... (default 1)"},
    {"--format", "NAME",
     "network server to speak: legacy (ChirpStack\n"
     "before v3.11), event (v3.11+), v4 (ChirpStack\n"
     "v4) or tts (The Things Stack) (default legacy)"},
    {"--units", "N", "lamp control units, 0 to 100000 (default 50)"},
    {"--first-serial", "S", "serial number of the first unit (default 1001)"},
    {"--oui", "A,B,C,D",
     "first four DevEUI bytes of every unit, decimal\n"
     "(default 1,2,3,0)"},
    {"--stations", "M", "base stations, 0 to 1000 (default 3)"},
    {"--period", "SECONDS",
     "reporting period of units and stations, 1 to\n"
     "86400, with 10 % jitter (default 60)"},
    {"--loss", "PERCENT",
     "unit radio messages lost on the way, each\n"
     "direction, 0 to 100 (default 0)"},
    {"--seed", "N", "seed of every random choice (default 1)"},
    {"--burst", "N", "publish N uplinks at once, then exit (benchmarks)"},
    {"--power-cut", "",
     "with --burst: every unit joins before its first\n"
     "uplink, as when the power comes back"},
    {"--fault-after", "SECONDS",
     "normal work before the faults below begin\n"
     "(default 60)"},
    {"--silent-units", "N", "N units stop reporting (default 0)"},
    {"--fail-lamps", "N",
     "N lamps report a tenth of their power\n"
     "(default 0)"},
    {"--low-voltage", "N", "N units report 180 V (default 0)"},
    {"--station-offline", "N", "N stations stop publishing (default 0)"},
    {"--fault-for", "SECONDS",
     "every fault ends after that long; 0: never\n"
     "(default 0)"},
    {"--verbose", "", "log one line per message sent or obeyed"},
    {"--help", "", "print this text and exit"},
}};

// Built at compile time from the table, so OptionNames can return a span over storage that lives
// as long as the program.
constexpr std::array<std::string_view, kOptionTable.size()> kOptionNames = [] {
    std::array<std::string_view, kOptionTable.size()> names{};
    for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
        names[i] = kOptionTable[i].name;
    }
    return names;
}();

// The whole text must be one number. A sign, spaces or trailing characters are refused because
// from_chars must stop exactly at the end ("12x" stops at x), and a value too large for Number
// fails with an error.
template <typename Number>
std::optional<Number> ReadNumber(std::string_view text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Both bounds are inclusive.
std::optional<std::uint32_t> ReadInRange(std::string_view text, std::uint32_t low,
                                         std::uint32_t high) {
    const auto value = ReadNumber<std::uint32_t>(text);
    if (!value || *value < low || *value > high) {
        return std::nullopt;
    }
    return value;
}

// The text is split at the last colon. Without a colon only the host changes and the port keeps
// its earlier value, so "localhost" alone still uses 1883. The host is stored only after the port
// passes, so a refused value leaves the options unchanged.
bool ReadBroker(std::string_view text, SimOptions& options) {
    const std::size_t colon = text.rfind(':');
    const std::string_view host = colon == std::string_view::npos ? text : text.substr(0, colon);
    if (!IsLoopbackHost(host)) {
        return false;
    }
    if (colon != std::string_view::npos) {
        const auto port = ReadInRange(text.substr(colon + 1), 1, 65535);
        if (!port) {
            return false;
        }
        options.port = static_cast<std::uint16_t>(*port);
    }
    options.host = host;
    return true;
}

// Exactly four decimal fields: the first three must be followed by a comma and the last must not.
// "1,2,3" fails at the third field for lack of a comma, "1,2,3,0,5" fails at the fourth because a
// comma follows, and an empty field fails as a number. The options are written only after all four
// fields are read.
bool ReadOui(std::string_view text, SimOptions& options) {
    std::array<std::uint8_t, 4> oui{};
    for (std::size_t i = 0; i < oui.size(); ++i) {
        const std::size_t comma = text.find(',');
        const bool last = i + 1 == oui.size();
        if (last != (comma == std::string_view::npos)) {
            return false;
        }
        const auto byte = ReadInRange(text.substr(0, comma), 0, kMaxOctet);
        if (!byte) {
            return false;
        }
        oui[i] = static_cast<std::uint8_t>(*byte);
        text = last ? std::string_view() : text.substr(comma + 1);
    }
    options.oui = oui;
    return true;
}

bool ReadAppId(std::string_view text, SimOptions& options) {
    if (text.empty() || text.size() > kMaxAppIdLength ||
        text.find_first_of(kForbiddenTopicCharacters) != std::string_view::npos) {
        return false;
    }
    options.appId = text;
    return true;
}

bool StoreUnsigned(std::string_view text, std::uint32_t low, std::uint32_t high,
                   std::uint32_t& target) {
    const auto value = ReadInRange(text, low, high);
    if (value) {
        target = *value;
    }
    return value.has_value();
}

// Applies one option with its value; false when the value is not acceptable.
bool Apply(std::string_view name, std::string_view value, SimOptions& options) {
    // kAny marks options bounded only by the 32-bit range. --first-serial is still limited later
    // by SerialsFit.
    constexpr std::uint32_t kAny = std::numeric_limits<std::uint32_t>::max();
    if (name == "--broker") {
        return ReadBroker(value, options);
    }
    if (name == "--app-id") {
        return ReadAppId(value, options);
    }
    if (name == "--format") {
        const std::optional<ServerFormat> format = ServerFormatFromName(value);
        // An unknown name keeps the earlier format and makes the option fail.
        options.format = format.value_or(options.format);
        return format.has_value();
    }
    if (name == "--units") {
        return StoreUnsigned(value, 0, kMaxUnits, options.units);
    }
    if (name == "--first-serial") {
        return StoreUnsigned(value, 0, kAny, options.firstSerial);
    }
    if (name == "--oui") {
        return ReadOui(value, options);
    }
    if (name == "--stations") {
        return StoreUnsigned(value, 0, kMaxStations, options.stations);
    }
    if (name == "--period") {
        return StoreUnsigned(value, kMinPeriodSeconds, kMaxPeriodSeconds, options.periodSeconds);
    }
    if (name == "--loss") {
        return StoreUnsigned(value, 0, kMaxLossPercent, options.lossPercent);
    }
    if (name == "--seed") {
        const auto seed = ReadNumber<std::uint64_t>(value);
        options.seed = seed.value_or(options.seed);
        return seed.has_value();
    }
    if (name == "--fault-after") {
        return StoreUnsigned(value, 0, kAny, options.faults.afterSeconds);
    }
    if (name == "--fault-for") {
        return StoreUnsigned(value, 0, kAny, options.faults.forSeconds);
    }
    if (name == "--silent-units") {
        return StoreUnsigned(value, 0, kMaxUnits, options.faults.silentUnits);
    }
    if (name == "--fail-lamps") {
        return StoreUnsigned(value, 0, kMaxUnits, options.faults.failLamps);
    }
    if (name == "--low-voltage") {
        return StoreUnsigned(value, 0, kMaxUnits, options.faults.lowVoltage);
    }
    if (name == "--station-offline") {
        return StoreUnsigned(value, 0, kMaxStations, options.faults.stationOffline);
    }
    if (name == "--burst") {
        // A burst of zero uplinks is refused. The count is 64-bit, unlike the other counts.
        const auto burst = ReadNumber<std::uint64_t>(value);
        if (!burst || *burst == 0) {
            return false;
        }
        options.burst = burst;
        return true;
    }
    // Any name without a branch here falls through to false, which ParseSimOptions reports as a
    // bad value. Switches and --help are handled before Apply is reached.
    return false;
}

const OptionEntry* FindEntry(std::string_view name) {
    const auto found =
        std::find_if(kOptionTable.begin(), kOptionTable.end(),
                     [name](const OptionEntry& entry) { return entry.name == name; });
    return found == kOptionTable.end() ? nullptr : &*found;
}

OptionsResult Refuse(std::string text) {
    return OptionsResult{std::nullopt, false, std::move(text)};
}

// The whole site must fit the serial numbers that follow the first one.
bool SerialsFit(const SimOptions& options) {
    // units - 1 is computed only when units is above zero, so it cannot wrap. With 50 units the
    // first serial may be at most 4294967246, which puts the last unit at 4294967295. With no
    // units any first serial passes.
    return options.units == 0 ||
           options.firstSerial <= std::numeric_limits<std::uint32_t>::max() - (options.units - 1);
}

}  // namespace

// Accepts exactly "localhost" or four dot-separated decimal octets starting with 127.
bool IsLoopbackHost(std::string_view host) {
    if (host == kLocalHostName) {
        return true;
    }
    if (!host.starts_with(kLoopbackPrefix)) {
        return false;
    }
    int octets = 0;
    for (;;) {
        const std::size_t dot = host.find('.');
        if (!ReadInRange(host.substr(0, dot), 0, kMaxOctet) || ++octets > kLoopbackOctets) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return octets == kLoopbackOctets;
        }
        host.remove_prefix(dot + 1);
    }
}

// A value may follow after '=' (split at the first one) or as the next argument. "--units=" gives
// an empty value, which Apply refuses.
OptionsResult ParseSimOptions(std::span<const std::string_view> args) {
    SimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> value;
        if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const OptionEntry* entry = FindEntry(name);
        if (entry == nullptr) {
            // The whole argument is quoted, including any "=value", so the user sees exactly what
            // was typed.
            return Refuse("unknown option '" + std::string(args[i]) + "'");
        }
        if (name == "--help") {
            // Help returns at once, and arguments after it are not checked.
            return OptionsResult{std::nullopt, true, {}};
        }
        if (entry->value.empty()) {
            if (value) {
                return Refuse("option " + std::string(name) + " takes no value");
            }
            (name == "--power-cut" ? options.powerCut : options.verbose) = true;
            continue;
        }
        if (!value) {
            if (i + 1 == args.size()) {
                return Refuse("option " + std::string(name) + " needs a value " +
                              std::string(entry->value));
            }
            // The next argument is taken as the value whatever it looks like. "--units --verbose"
            // therefore reports --verbose as a bad value for --units.
            value = args[++i];
        }
        if (!Apply(name, *value, options)) {
            return Refuse("bad value '" + std::string(*value) + "' for " + std::string(name) + " " +
                          std::string(entry->value));
        }
    }
    // These checks run after every argument is read, so the order of options does not matter and
    // the last occurrence of each counts.
    if (!SerialsFit(options)) {
        return Refuse("serial numbers beyond 4294967295: lower --first-serial or --units");
    }
    const SimFaults& f = options.faults;
    // The three unit fault counts together must not exceed the units. For example, 50 units with
    // 20 silent, 20 failing and 20 low-voltage make 60, which is refused.
    if (std::uint64_t{f.silentUnits} + f.failLamps + f.lowVoltage > options.units) {
        return Refuse("more faulty units than --units");
    }
    if (f.stationOffline > options.stations) {
        return Refuse("more silent stations than --stations");
    }
    if (options.burst && options.units == 0) {
        return Refuse("--burst needs at least one unit");
    }
    if (options.powerCut && !options.burst) {
        return Refuse("--power-cut needs --burst");
    }
    return OptionsResult{options, false, {}};
}

std::string HelpText() {
    std::string text =
        "Usage: nocturna-sim [OPTION]...\n"
        "A virtual street-lighting site for the Nocturna console: lamp control units that\n"
        "speak through a network server's MQTT integration, and base stations on the lbs/\n"
        "topic tree, all published to an MQTT broker on this machine. Stop with Ctrl+C.\n\n";
    // Each option name is padded to this column with at least two spaces after it. "  --units N"
    // (11 characters) grows to 24, while "  --fault-after SECONDS" (23 characters) grows to 25.
    constexpr std::size_t kColumn = 24;
    for (const OptionEntry& option : kOptionTable) {
        std::string line = "  " + std::string(option.name);
        if (!option.value.empty()) {
            line += " " + std::string(option.value);
        }
        line.resize(std::max(kColumn, line.size() + 2), ' ');
        std::string_view help = option.help;
        // Each newline in the help starts a new line indented to the column, and the text after
        // the last newline is added below.
        for (std::size_t end = help.find('\n'); end != std::string_view::npos;
             end = help.find('\n')) {
            text += line + std::string(help.substr(0, end)) + "\n";
            line.assign(kColumn, ' ');
            help.remove_prefix(end + 1);
        }
        text += line + std::string(help) + "\n";
    }
    return text;
}

std::span<const std::string_view> OptionNames() {
    // The span refers to the static table built above, so it stays valid for the whole run.
    return kOptionNames;
}

}  // namespace nocturna::sim
