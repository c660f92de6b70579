#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "storage/IniFile.h"

namespace nocturna {

// The site profile "lim.ini" beside the program: an installation can fix the window
// caption, the network-server application and the base stations it may use. It is read
// once and never written.
class LIMITATIONS {
  public:
    static constexpr std::string_view kFileName = "lim.ini";

    // A missing file means no profile (and is not created).
    explicit LIMITATIONS(const std::filesystem::path& profileFile);

    bool IsActive() const { return active_; }
    // The profile's caption, or current when the profile is off or names none.
    std::string Caption(std::string_view current) const;
    // The profile's application number, or defaultValue when the profile is off or names none.
    std::int32_t AppId(std::int32_t defaultValue) const;
    // Without a station list every station is allowed; with one, only the listed IDs
    // (exact, case-sensitive).
    bool IsStationAllowed(std::string_view stationId) const;

  private:
    bool active_ = false;
    bool stationsRestricted_ = false;
    std::string caption_;
    bool hasCaption_ = false;
    std::int32_t appId_ = -1;
    bool hasAppId_ = false;
    std::unordered_set<std::string> allowedStations_;
};

// Applies an active profile at start: the caption, and the application number written to
// the settings (every start, whatever the operator typed). Returns the caption to show.
std::string ApplySiteProfile(const LIMITATIONS& profile, TFastIniFile& settings,
                             std::string_view currentCaption);

}  // namespace nocturna
