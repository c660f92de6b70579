#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "schedule/DayRecord.h"

namespace nocturna {

// A relay's yearly switching schedule, as the console evaluates it, keeps it in the
// "DataLbs" files and exchanges it with a base station.

inline constexpr std::int32_t kNoTime = -1;
inline constexpr std::int32_t kSecondsPerDay = 86400;
inline constexpr std::size_t kPointsPerDay = 5;
// The highest day index; day 0 is 1 January.
inline constexpr int kLastScheduleDay = kDaysPerYear - 1;

// One switching point. Only times of the day itself are valid; any other time marks an
// empty point.
struct LBS_SCHED_POINT {
    std::int32_t time = kNoTime;  // seconds since local midnight
    std::uint8_t state = 0;       // not 0: relay on

    bool IsValid() const { return time >= 0 && time < kSecondsPerDay; }
    bool IsOn() const { return state != 0; }
    friend bool operator==(const LBS_SCHED_POINT&, const LBS_SCHED_POINT&) = default;
};

struct DAY_RECORD_LBS {
    std::array<LBS_SCHED_POINT, kPointsPerDay> points{};

    friend bool operator==(const DAY_RECORD_LBS&, const DAY_RECORD_LBS&) = default;
};

using RelaySchedule = std::array<DAY_RECORD_LBS, kDaysPerYear>;

// Builds a point from numbers read out of text. A time outside the day gives the empty
// point, so that a huge time can never wrap into a valid one. The state keeps its on/off
// meaning: 1 to 255 are kept, other non-zero values (which the 8-bit state cannot hold, and
// which would otherwise lose their low bits and turn "on" into "off") become 1.
LBS_SCHED_POINT MakePoint(std::int64_t time, std::int64_t state);

// 08:00:00 off and 20:00:00 on, the other three points empty.
DAY_RECORD_LBS DefaultRelayDay();
// Every day the default day.
const RelaySchedule& DefaultRelaySchedule();

// Whether the valid points have strictly increasing times; empty points may stand
// anywhere among them. Only such days are accepted from the operator.
bool HasOrderedPoints(const DAY_RECORD_LBS& day);

// "%02d:%02d:%02d" and the state as a decimal integer; both empty for an empty point.
std::string PointTimeText(const LBS_SCHED_POINT& point);
std::string PointStateText(const LBS_SCHED_POINT& point);

// A point as one value of a schedule file: "08:00:00-0"; empty for an empty point.
std::string PointValueText(const LBS_SCHED_POINT& point);
// Reads a schedule file value: cut at the first "-" (none: empty point), the part before it
// a time "H:M" or "H:M:...:S", the part after it the state. Anything unreadable gives the
// empty point.
LBS_SCHED_POINT ParsePointValue(std::string_view text);
// Reads an editor row's time cell and state cell by the same rules.
LBS_SCHED_POINT PointFromCells(std::string_view timeCell, std::string_view stateCell);

}  // namespace nocturna
