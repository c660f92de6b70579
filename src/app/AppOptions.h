#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nocturna::app {

// The console's command line.
struct AppOptions {
    enum class Action { Run, Help, Version, Error };

    Action action = Action::Run;
    std::filesystem::path dataDir;  // empty: the user's data folder
    std::string error;              // what was wrong, for Action::Error
};

// Reads the arguments after the program name; anything unknown is an error. The window
// toolkit's platform is chosen with QT_QPA_PLATFORM, not on the command line.
AppOptions ParseAppOptions(const std::vector<std::string>& arguments);

std::string UsageText();
std::string VersionText();

}  // namespace nocturna::app
