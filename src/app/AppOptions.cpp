/*
 * Turns the console's command-line arguments into an AppOptions value and supplies the usage and
 * version texts. Arguments are scanned left to right. --help and --version end the scan at once,
 * so anything after them is ignored, even an unknown option. Every other option keeps the scan
 * going, and the first bad or unknown argument yields an Error result carrying only its message. A
 * final check refuses --unit without --export-history.
 */
#include "app/AppOptions.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace nocturna::app {
namespace {

// Ten digits is the length of 4294967295. Longer text cannot fit in 32 bits, and the cap keeps the
// text well inside what stoull accepts.
constexpr std::size_t kMaxSerialDigits = 10;

// Starts from a fresh AppOptions, so nothing parsed before the error survives; only action and
// error are set.
AppOptions Refused(std::string error) {
    AppOptions options;
    options.action = AppOptions::Action::Error;
    options.error = std::move(error);
    return options;
}

// A serial number: decimal digits only, at most 4294967295.
std::optional<std::uint32_t> ParseSerial(const std::string& text) {
    // The digit-only check has to come before stoull. stoull throws on empty text and accepts
    // leading spaces or a sign, so "-1" would wrap to a huge value instead of being refused.
    if (text.empty() || text.size() > kMaxSerialDigits ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long long value = std::stoull(text);
    // Ten digits can still exceed 32 bits. For example, "4294967296" passes the length check and
    // is refused here.
    if (value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

AppOptions ParseAppOptions(const std::vector<std::string>& arguments) {
    AppOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg == "--help" || arg == "-h") {
            options.action = AppOptions::Action::Help;
            return options;
        }
        if (arg == "--version") {
            options.action = AppOptions::Action::Version;
            return options;
        }
        // The scan continues, so options after this one still apply. A later --export-history
        // replaces this action, and the last of the two wins.
        if (arg == "--list-alarms") {
            options.action = AppOptions::Action::ListAlarms;
            continue;
        }
        if (arg == "--data-dir") {
            // Refuses a missing or empty next argument. Any other next argument is taken as the
            // folder, even one starting with "--".
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                return Refused("--data-dir needs a folder");
            }
            options.dataDir = arguments[++i];
            continue;
        }
        if (arg.starts_with("--data-dir=")) {
            options.dataDir = arg.substr(std::string_view("--data-dir=").size());
            if (options.dataDir.empty()) {
                return Refused("--data-dir needs a folder");
            }
            continue;
        }
        if (arg == "--export-history") {
            // Needs two more arguments after the option. FROM and TO are stored as written; their
            // format is not checked here.
            if (i + 2 >= arguments.size()) {
                return Refused("--export-history needs FROM and TO");
            }
            options.action = AppOptions::Action::ExportHistory;
            options.exportFrom = arguments[++i];
            options.exportTo = arguments[++i];
            continue;
        }
        if (arg == "--unit") {
            if (i + 1 >= arguments.size()) {
                return Refused("--unit needs a serial number");
            }
            const std::optional<std::uint32_t> serial = ParseSerial(arguments[++i]);
            if (!serial) {
                return Refused("--unit needs a serial number, not '" + arguments[i] + "'");
            }
            // Each --unit appends, so several units can be given and repeats are kept.
            options.exportUnits.push_back(*serial);
            continue;
        }
        return Refused("unknown option '" + arg + "'");
    }
    // Checked after the loop because --unit may come before --export-history on the command line.
    if (!options.exportUnits.empty() && options.action != AppOptions::Action::ExportHistory) {
        return Refused("--unit goes with --export-history");
    }
    return options;
}

std::string UsageText() {
    return "Usage: nocturna [--data-dir DIR] [--list-alarms] [--version] [--help]\n"
           "       nocturna [--data-dir DIR] --export-history FROM TO [--unit N]...\n"
           "The operator console of a LoRaWAN street-lighting network.\n"
           "\n"
           "  --data-dir DIR  keep settings, logs and data files in DIR\n"
           "                  (default: $XDG_DATA_HOME/Kandela)\n"
           "  --list-alarms   print the active alarms and those cleared in the last\n"
           "                  24 hours as CSV and exit, 1 when any is active\n"
           "  --export-history FROM TO  write the units' uplinks from FROM up to TO\n"
           "                  (UTC: YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]) from the\n"
           "                  history as CSV to standard output, without a window\n"
           "  --unit N        with --export-history: only the unit with serial\n"
           "                  number N (may be given several times)\n"
           "  --version       print the version and exit\n"
           "  --help          print this text and exit\n"
           "\n"
           "SIGTERM and SIGINT close the console as its window does: settings,\n"
           "schedules, mode sets and logs are written first.\n";
}

std::string VersionText() {
    return std::string("Nocturna ") + NOCTURNA_VERSION + "\n";
}

}  // namespace nocturna::app
