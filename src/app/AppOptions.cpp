#include "app/AppOptions.h"

namespace nocturna::app {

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
        if (arg == "--data-dir") {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                options.action = AppOptions::Action::Error;
                options.error = "--data-dir needs a folder";
                return options;
            }
            options.dataDir = arguments[++i];
            continue;
        }
        if (arg.starts_with("--data-dir=")) {
            options.dataDir = arg.substr(std::string_view("--data-dir=").size());
            if (options.dataDir.empty()) {
                options.action = AppOptions::Action::Error;
                options.error = "--data-dir needs a folder";
                return options;
            }
            continue;
        }
        options.action = AppOptions::Action::Error;
        options.error = "unknown option '" + arg + "'";
        return options;
    }
    return options;
}

std::string UsageText() {
    return "Usage: nocturna [--data-dir DIR] [--version] [--help]\n"
           "The operator console of a LoRaWAN street-lighting network.\n"
           "\n"
           "  --data-dir DIR  keep settings, logs and data files in DIR\n"
           "                  (default: $XDG_DATA_HOME/Kandela)\n"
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
