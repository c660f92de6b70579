#pragma once

#include <filesystem>

#include "app/MainWindow.h"
#include "storage/Clock.h"

namespace nocturna::testing {

// The main window on a folder of the caller's own: its settings, the site profile and the
// password's key all live there, so nothing of the user's is read or written. A null clock
// is the system clock.
inline app::TFormMainMQTT::Options MainWindowOptions(const std::filesystem::path& folder,
                                                     Clock* clock = nullptr) {
    app::TFormMainMQTT::Options options;
    options.dataDir = folder;
    options.profileFile = folder / "lim.ini";
    options.keyFile = folder / "secret.key";
    options.clock = clock;
    return options;
}

}  // namespace nocturna::testing
