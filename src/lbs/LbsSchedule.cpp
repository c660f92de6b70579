/*
 * Builds, checks, prints and reads the switching points of a relay's daily schedule. Every point
 * read from text goes through MakePoint, so a file value and an editor row obey the same range
 * rules. PointValueText writes exactly the "time-state" form that ParsePointValue reads back. The
 * default schedule repeats one default day for every day of the year.
 */
#include "lbs/LbsSchedule.h"

#include <cstdio>
#include <limits>
#include <optional>

#include "storage/NumberText.h"

namespace nocturna {
namespace {

constexpr std::int32_t kSecondsPerHour = 3600;
constexpr std::int32_t kSecondsPerMinute = 60;
constexpr std::int64_t kMaxState = std::numeric_limits<std::uint8_t>::max();
constexpr std::uint8_t kOutOfRangeOn = 1;
constexpr char kStateSeparator = '-';

constexpr LBS_SCHED_POINT kDefaultOff{8 * kSecondsPerHour, 0};
constexpr LBS_SCHED_POINT kDefaultOn{20 * kSecondsPerHour, 1};

RelaySchedule MakeDefaultSchedule() {
    RelaySchedule schedule;
    schedule.fill(DefaultRelayDay());
    return schedule;
}

// No readable time gives the empty point whatever the state text; a state text without a leading
// number reads as 0, off.
LBS_SCHED_POINT PointFromTime(std::optional<std::int64_t> time, std::string_view stateText) {
    if (!time) {
        return {};
    }
    return MakePoint(*time, ParseLeadingInt(stateText));
}

}  // namespace

LBS_SCHED_POINT MakePoint(std::int64_t time, std::int64_t state) {
    if (time < 0 || time >= kSecondsPerDay) {
        return {};
    }
    LBS_SCHED_POINT point;
    point.time = static_cast<std::int32_t>(time);
    // Example: state 300 cannot fit 8 bits and becomes 1, keeping the point on; state -1 also
    // becomes 1.
    if (state >= 0 && state <= kMaxState) {
        point.state = static_cast<std::uint8_t>(state);
    } else {
        point.state = kOutOfRangeOn;
    }
    return point;
}

DAY_RECORD_LBS DefaultRelayDay() {
    DAY_RECORD_LBS day;
    day.points[0] = kDefaultOff;
    day.points[1] = kDefaultOn;
    return day;
}

const RelaySchedule& DefaultRelaySchedule() {
    // Built once, on the first call, and returned by reference afterwards.
    static const RelaySchedule schedule = MakeDefaultSchedule();
    return schedule;
}

bool HasOrderedPoints(const DAY_RECORD_LBS& day) {
    // Starting below every valid time lets a first point at 00:00:00 pass; equal times fail, so
    // two points at 08:00:00 make the day unordered.
    std::int32_t previous = kNoTime;
    for (const LBS_SCHED_POINT& point : day.points) {
        if (!point.IsValid()) {
            continue;
        }
        if (point.time <= previous) {
            return false;
        }
        previous = point.time;
    }
    return true;
}

std::string PointTimeText(const LBS_SCHED_POINT& point) {
    if (!point.IsValid()) {
        return {};
    }
    char text[16];
    // For 45296 s: 45296/3600 = 12, 45296/60 = 754 and 754%60 = 34, 45296%60 = 56, giving
    // 12:34:56.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", point.time / kSecondsPerHour,
                  point.time / kSecondsPerMinute % kSecondsPerMinute,
                  point.time % kSecondsPerMinute);
    return text;
}

std::string PointStateText(const LBS_SCHED_POINT& point) {
    return point.IsValid() ? std::to_string(point.state) : std::string();
}

std::string PointValueText(const LBS_SCHED_POINT& point) {
    if (!point.IsValid()) {
        return {};
    }
    return PointTimeText(point) + kStateSeparator + PointStateText(point);
}

LBS_SCHED_POINT ParsePointValue(std::string_view text) {
    // The first "-" splits, so "08:00--1" has the state text "-1", which MakePoint turns into 1.
    const auto separator = text.find(kStateSeparator);
    if (separator == std::string_view::npos) {
        return {};
    }
    return PointFromTime(ParseTimeText(text.substr(0, separator)), text.substr(separator + 1));
}

LBS_SCHED_POINT PointFromCells(std::string_view timeCell, std::string_view stateCell) {
    return PointFromTime(ParseTimeText(timeCell), stateCell);
}

}  // namespace nocturna
