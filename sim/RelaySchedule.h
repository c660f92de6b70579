#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nocturna::sim {

// A base station's stored relay schedule: for every day of the year (0 = 1 January) up to
// five switching points, each a time of day and an on/off state.
struct RelayPoint {
    std::int32_t time = -1;  // seconds since midnight; outside 0..86399 the point is empty
    bool on = false;

    bool Valid() const;
    friend bool operator==(const RelayPoint&, const RelayPoint&) = default;
};

inline constexpr std::size_t kRelayPointsPerDay = 5;
inline constexpr int kRelayDays = 366;
using RelayDay = std::array<RelayPoint, kRelayPointsPerDay>;
using RelayYear = std::array<RelayDay, kRelayDays>;

// What a station holds before it is sent a schedule: off at 08:00, on at 20:00.
RelayYear DefaultRelayYear();

// The schedule list of ".../CHD" and ".../SHD": every valid point of every day in order as
// day × 86400 + the time with bit 0 cleared + 1 when on, joined with ",".
std::string EncodeScheduleList(const RelayYear& year);

// Whether a payload is a schedule list at all: empty, or decimal numbers separated by
// single commas.
bool IsScheduleList(std::string_view text);

// Reads a schedule list into an empty year: values that do not rise are skipped, each value
// becomes the next empty point of its day, a day keeps at most five points, and values
// beyond the last day end the list.
RelayYear DecodeScheduleList(std::string_view text);

// The state the schedule gives at that moment: the last point of the day whose time has
// come; before the day's first point, the last point of the day before (day 365 before day
// 0); nothing when the day has no valid point or the day before has none.
std::optional<bool> ScheduledRelayState(const RelayYear& year, int day, std::int32_t second);

}  // namespace nocturna::sim
