#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "storage/IniFile.h"

namespace nocturna {

// The settings the device link works with, read at start and written at close by the main
// window. PeriodExclude stays in the settings store, where the period window keeps it.
struct LinkSettings {
    std::string applicationId = "1";
    bool syncTime = true;
    std::int32_t busPeriod = 1800;
    bool busPeriodEnable = false;
    std::int32_t busProcent = 20;
    std::array<std::uint8_t, 4> oui{1, 2, 3, 0};
    bool logTopics = false;
};

LinkSettings LoadLinkSettings(const TFastIniFile& store);
// Writes the keys that are written at close.
void SaveLinkSettings(TFastIniFile& store, const LinkSettings& settings);

}  // namespace nocturna
