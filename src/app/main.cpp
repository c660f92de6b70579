// The console's entry point. Until the main window lands it performs the settings part of
// the start-up (data folder, settings store, site profile, client identifier) and reports
// what it found, so an installation can be checked from the command line.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "storage/ClientId.h"
#include "storage/DataFolder.h"
#include "storage/Limitations.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"

namespace {

constexpr char kVersion[] = "0.1.0";
constexpr char kOwnCaption[] = "MQTT клиент сервера LoraWan";

void PrintUsage() {
    std::printf(
        "Usage: nocturna [--data-dir DIR] [--version] [--help]\n"
        "  --data-dir DIR  keep settings, logs and data files in DIR\n"
        "  --version       print the version and exit\n"
        "  --help          print this text and exit\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path dataDir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage();
            return 0;
        }
        if (arg == "--version") {
            std::printf("Nocturna %s\n", kVersion);
            return 0;
        }
        if (arg == "--data-dir" && i + 1 < argc) {
            dataDir = argv[++i];
            continue;
        }
        std::fprintf(stderr, "nocturna: unknown option '%s'\n", argv[i]);
        PrintUsage();
        return 2;
    }

    using namespace nocturna;
    const auto folder = DataFolder(settings::kDataFolderName, dataDir);
    OpenSettings(folder, settings::kSettingsFile);
    const LIMITATIONS profile(ProgramFolder() / LIMITATIONS::kFileName);
    const std::string caption = ApplySiteProfile(profile, *Settings(), kOwnCaption);
    const auto seed = static_cast<std::uint64_t>(
        std::chrono::system_clock::now().time_since_epoch().count());
    const std::string clientId = EnsureClientId(*Settings(), SystemHostName(), seed);

    std::printf("Nocturna %s: %s\n", kVersion, caption.c_str());
    std::printf("data folder: %s\n", folder.c_str());
    std::printf("settings:    %s\n", Settings()->FileName().c_str());
    std::printf("broker:      %s:%s, application %s, client %s\n",
                Read(*Settings(), settings::kServer).c_str(),
                Read(*Settings(), settings::kPort).c_str(),
                Read(*Settings(), settings::kApplicationId).c_str(), clientId.c_str());
    std::printf("The main window is not built yet; settings were checked and saved.\n");
    CloseSettings();
    return 0;
}
