#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nocturna::app {

// The console's command line.
struct AppOptions {
    enum class Action { Run, Help, Version, Error, ListAlarms, ExportHistory };

    Action action = Action::Run;
    std::filesystem::path dataDir;  // empty: the user's data folder
    std::string error;              // what was wrong, for Action::Error
    // --export-history FROM TO [--unit N]...: the period as written, and the serials.
    std::string exportFrom;
    std::string exportTo;
    std::vector<std::uint32_t> exportUnits;
};

// Reads the arguments after the program name; anything unknown is an error. The window
// toolkit's platform is chosen with QT_QPA_PLATFORM, not on the command line.
AppOptions ParseAppOptions(const std::vector<std::string>& arguments);

std::string UsageText();
std::string VersionText();

}  // namespace nocturna::app
