/*
 * Copies the link settings between the settings store and LinkSettings, and converts PeriodExclude
 * entries to and from their signed text. LoadLinkSettings reads every field, but SaveLinkSettings
 * writes only the sync, period, period-enable, percentage and topic-logging keys, so the
 * application ID and the OUI bytes are never written back here.
 */
#include "device/LinkSettings.h"

#include <cstdlib>
#include <limits>

#include "storage/NumberText.h"
#include "storage/SettingsCatalogue.h"

namespace nocturna {
namespace {

// Only the low byte of each OUI key is a DevEUI byte; larger numbers typed by hand wrap.
std::uint8_t OuiByte(const TFastIniFile& store, const IntSetting& setting) {
    // For example, a stored 257 gives the byte 1.
    return static_cast<std::uint8_t>(Read(store, setting) & 0xFF);
}

}  // namespace

LinkSettings LoadLinkSettings(const TFastIniFile& store) {
    LinkSettings settings;
    settings.applicationId = Read(store, settings::kApplicationId);
    settings.syncTime = Read(store, settings::kSyncTime);
    settings.busPeriod = Read(store, settings::kBusPeriod);
    settings.busPeriodEnable = Read(store, settings::kBusPeriodEnable);
    settings.busProcent = Read(store, settings::kBusProcent);
    settings.oui = {
        OuiByte(store, settings::kOui1),
        OuiByte(store, settings::kOui2),
        OuiByte(store, settings::kOui3),
        OuiByte(store, settings::kOui4),
    };
    settings.logTopics = Read(store, settings::kLogTopics);
    return settings;
}

void SaveLinkSettings(TFastIniFile& store, const LinkSettings& settings) {
    Write(store, settings::kSyncTime, settings.syncTime);
    Write(store, settings::kBusPeriod, settings.busPeriod);
    Write(store, settings::kBusPeriodEnable, settings.busPeriodEnable);
    Write(store, settings::kBusProcent, settings.busProcent);
    Write(store, settings::kLogTopics, settings.logTopics);
}

std::optional<PeriodExcludeEntry> ParsePeriodExclusion(std::string_view text) {
    // Text without a number reads as 0 and gives serial 0, on. The magnitude is taken in unsigned
    // arithmetic, so even the most negative 64-bit value negates without overflow. For example,
    // "-12345" gives serial 12345, off, and "4294967296" gives nullopt.
    const std::int64_t value = ParseLeadingInt64(text).value_or(0);
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (magnitude > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return PeriodExcludeEntry{static_cast<std::uint32_t>(magnitude), value >= 0};
}

std::string PeriodExclusionText(const PeriodExcludeEntry& entry) {
    // Widening to 64 bits lets any 32-bit serial negate. For example, serial 4000000000 that is
    // off is written as "-4000000000".
    const auto serial = static_cast<std::int64_t>(entry.serial);
    return std::to_string(entry.on ? serial : -serial);
}

}  // namespace nocturna
