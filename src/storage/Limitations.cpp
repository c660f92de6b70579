/*
 * Reads the site profile once in the constructor into plain fields and answers every query from
 * them. Each accessor falls back to the caller's value unless ACTIVE is set in the SETUP section.
 * ApplySiteProfile combines the accessors at start: it writes the application number into the
 * settings and picks the caption.
 */
#include "storage/Limitations.h"

#include <system_error>

#include "storage/SettingsCatalogue.h"

namespace nocturna {
namespace {

constexpr std::string_view kSetup = "SETUP";
constexpr std::string_view kStations = "LBS";
constexpr std::int32_t kNoAppId = -1;

}  // namespace

LIMITATIONS::LIMITATIONS(const std::filesystem::path& profileFile) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(profileFile, error)) {
        return;
    }
    const TFastIniFile profile(profileFile);
    active_ = profile.ReadBool(kSetup, "ACTIVE", false);
    // Presence is kept apart from the value, so an empty CAPTION still replaces the caption
    // instead of counting as none.
    hasCaption_ = profile.KeyExists(kSetup, "CAPTION");
    caption_ = profile.ReadString(kSetup, "CAPTION", "");
    hasAppId_ = profile.KeyExists(kSetup, "APPID");
    appId_ = profile.ReadInteger(kSetup, "APPID", kNoAppId);
    stationsRestricted_ = profile.ReadBool(kSetup, "USELBS", false);
    // Station IDs come from the numbered list of the LBS section; a duplicate ID becomes one set
    // entry.
    for (std::string& id : ReadNumberedList(profile, kStations)) {
        allowedStations_.insert(std::move(id));
    }
}

std::string LIMITATIONS::Caption(std::string_view current) const {
    return active_ && hasCaption_ ? caption_ : std::string(current);
}

std::int32_t LIMITATIONS::AppId(std::int32_t defaultValue) const {
    return active_ && hasAppId_ ? appId_ : defaultValue;
}

bool LIMITATIONS::IsStationAllowed(std::string_view stationId) const {
    if (!active_ || !stationsRestricted_) {
        return true;
    }
    return allowedStations_.find(std::string(stationId)) != allowedStations_.end();
}

std::string ApplySiteProfile(const LIMITATIONS& profile, TFastIniFile& settings,
                             std::string_view currentCaption) {
    if (!profile.IsActive()) {
        return std::string(currentCaption);
    }
    // A negative APPID counts as none, so it is never written to the settings.
    if (const std::int32_t appId = profile.AppId(kNoAppId); appId >= 0) {
        Write(settings, settings::kApplicationId, std::to_string(appId));
    }
    return profile.Caption(currentCaption);
}

}  // namespace nocturna
