#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// One entry of the PeriodExclude list: a unit that the automatic period correction leaves
// alone while the entry is on. The list keeps an entry that is off as the negated serial.
struct PeriodExcludeEntry {
    std::uint32_t serial = 0;
    bool on = true;
};

// Serials use all 32 unsigned bits; a text beyond them names no unit.
std::optional<PeriodExcludeEntry> ParsePeriodExclusion(std::string_view text);
std::string PeriodExclusionText(const PeriodExcludeEntry& entry);

}  // namespace nocturna
