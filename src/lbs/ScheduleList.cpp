/*
 * Converts a relay schedule to and from a comma-separated list of point values. Each valid point
 * becomes day × kSecondsPerDay + time, with its state in bit 0. Reading splits each value by
 * division and remainder by kSecondsPerDay and puts it into that day's first free point.
 */
#include "lbs/ScheduleList.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace nocturna {
namespace {

constexpr char kListSeparator = ',';
constexpr std::int32_t kStateBit = 1;
// Every value from here on lies past the last day, so reading larger ones need not be exact.
constexpr std::uint64_t kBeyondLastDay = static_cast<std::uint64_t>(kDaysPerYear) * kSecondsPerDay;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::uint64_t PointValue(int day, const LBS_SCHED_POINT& point) {
    // Because kSecondsPerDay is even, bit 0 of the whole value is the state bit. Example: day 1,
    // 08:00:00 on gives 86400 + 28800 + 1 = 115201.
    const auto time = static_cast<std::uint64_t>(point.time & ~kStateBit);
    return static_cast<std::uint64_t>(day) * kSecondsPerDay + time + (point.IsOn() ? 1 : 0);
}

// The digits at `at`, capped past the last day; moves `at` behind them.
std::uint64_t ReadDigits(std::string_view text, std::size_t& at) {
    std::uint64_t value = 0;
    while (at < text.size() && IsDigit(text[at])) {
        // The cap keeps value × 10 far below the uint64 limit however many digits follow; any
        // capped value then ends the reading.
        value = std::min(value * 10 + static_cast<std::uint64_t>(text[at] - '0'), kBeyondLastDay);
        ++at;
    }
    return value;
}

void AddToDay(DAY_RECORD_LBS& day, std::uint64_t secondsOfDay) {
    const auto free = std::find_if(day.points.begin(), day.points.end(),
                                   [](const LBS_SCHED_POINT& point) { return !point.IsValid(); });
    // A day whose points are all valid drops the new point without notice.
    if (free == day.points.end()) {
        return;
    }
    const auto seconds = static_cast<std::int32_t>(secondsOfDay);
    // Example: 115201 % 86400 = 28801 gives time 28800 and state 1.
    free->time = seconds & ~kStateBit;
    free->state = static_cast<std::uint8_t>(seconds & kStateBit);
}

}  // namespace

std::string BuildScheduleList(const RelaySchedule& schedule) {
    std::string list;
    for (int day = 0; day < kDaysPerYear; ++day) {
        for (const LBS_SCHED_POINT& point : schedule[static_cast<std::size_t>(day)].points) {
            if (!point.IsValid()) {
                continue;
            }
            if (!list.empty()) {
                list += kListSeparator;
            }
            list += std::to_string(PointValue(day, point));
        }
    }
    return list;
}

RelaySchedule ReadScheduleList(std::string_view text) {
    RelaySchedule schedule{};
    std::optional<std::uint64_t> last;
    std::size_t at = 0;
    // Reading stops where the next item does not start with a digit, for example at a space after
    // a comma.
    while (at < text.size() && IsDigit(text[at])) {
        const std::uint64_t value = ReadDigits(text, at);
        // Only strictly increasing values are taken, so duplicates and out-of-order numbers are
        // skipped but still step over their separator.
        if (!last || value > *last) {
            last = value;
            if (value >= kBeyondLastDay) {
                break;
            }
            AddToDay(schedule[value / kSecondsPerDay], value % kSecondsPerDay);
        }
        // Whatever follows the number up to the next comma is skipped; a number with no comma
        // after it is the last one read.
        const auto separator = text.find(kListSeparator, at);
        if (separator == std::string_view::npos) {
            break;
        }
        at = separator + 1;
    }
    return schedule;
}

}  // namespace nocturna
