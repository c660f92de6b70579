/*
 * Holds a station's yearly relay schedule in fixed arrays of five points per day, where a time
 * outside 0..86399 marks an empty slot. EncodeScheduleList flattens the valid points into rising
 * numbers of the form day × 86400 + time, with bit 0 carrying the on/off state. DecodeScheduleList
 * reads such numbers back, filling the first empty slot of each day. ScheduledRelayState answers
 * which state applies at a given moment, falling back to the previous day's last point.
 */
#include "sim/RelaySchedule.h"

#include <charconv>

namespace nocturna::sim {

namespace {

constexpr std::int32_t kSecondsPerDay = 86400;
constexpr std::int32_t kMorningOff = 8 * 3600;
constexpr std::int32_t kEveningOn = 20 * 3600;
// Bit 0 carries the state, so an encoded time loses its lowest bit and is stored as an even
// second.
constexpr std::uint64_t kStateBit = 1;
constexpr int kLastDay = kRelayDays - 1;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The last valid point of the day, searched from the end.
const RelayPoint* LastValid(const RelayDay& day) {
    // Searching from the end returns the last valid point in array order.
    for (auto point = day.rbegin(); point != day.rend(); ++point) {
        if (point->Valid()) {
            return &*point;
        }
    }
    return nullptr;
}

void PlacePoint(RelayDay& day, std::int32_t time, bool on) {
    // When all five slots are valid, the point is dropped.
    for (RelayPoint& point : day) {
        if (!point.Valid()) {
            point = RelayPoint{time, on};
            return;
        }
    }
}

}  // namespace

bool RelayPoint::Valid() const {
    return time >= 0 && time < kSecondsPerDay;
}

RelayYear DefaultRelayYear() {
    RelayYear year{};
    for (RelayDay& day : year) {
        day[0] = RelayPoint{kMorningOff, false};
        day[1] = RelayPoint{kEveningOn, true};
    }
    return year;
}

std::string EncodeScheduleList(const RelayYear& year) {
    std::string list;
    for (int day = 0; day < kRelayDays; ++day) {
        for (const RelayPoint& point : year[static_cast<std::size_t>(day)]) {
            if (!point.Valid()) {
                continue;
            }
            // Day 1, 20:00, on: 86400 + 72000 + 1 = 158401. An odd time such as 72001 is cleared
            // to 72000 before the state bit is added.
            const std::uint64_t value = std::uint64_t(day) * kSecondsPerDay +
                                        (static_cast<std::uint64_t>(point.time) & ~kStateBit) +
                                        (point.on ? kStateBit : 0);
            list += (list.empty() ? "" : ",") + std::to_string(value);
        }
    }
    return list;
}

bool IsScheduleList(std::string_view text) {
    bool expectDigit = true;
    for (const char c : text) {
        if (IsDigit(c)) {
            expectDigit = false;
        } else if (c == ',' && !expectDigit) {
            expectDigit = true;
        } else {
            return false;
        }
    }
    // Empty text passes. A trailing comma fails here, and "1,,2" fails at its second comma.
    return text.empty() || !expectDigit;
}

RelayYear DecodeScheduleList(std::string_view text) {
    RelayYear year{};
    // Starting at -1 lets a first value of 0 through the rising check.
    std::int64_t last = -1;
    int day = 0;
    std::size_t at = 0;
    // The loop runs only while the current position starts with a digit, so leading text or a
    // blank ends decoding with what has been read so far.
    while (at < text.size() && IsDigit(text[at])) {
        std::uint64_t value = 0;
        const auto [end, error] =
            std::from_chars(text.data() + at, text.data() + text.size(), value);
        // Overflowing numbers stop decoding. The cap lets exactly 366 × 86400 through, but the day
        // search then moves past the last day and the check below stops there.
        if (error != std::errc() || value > std::uint64_t(kRelayDays) * kSecondsPerDay) {
            break;
        }
        // A value that does not rise is parsed but not stored; the position still moves on to the
        // next comma.
        if (static_cast<std::int64_t>(value) > last) {
            last = static_cast<std::int64_t>(value);
            // The day index only ever moves forward, which relies on the accepted values rising.
            while (day <= kLastDay && value >= std::uint64_t(day + 1) * kSecondsPerDay) {
                ++day;
            }
            if (day > kLastDay) {
                break;
            }
            const auto second =
                static_cast<std::int32_t>(value - std::uint64_t(day) * kSecondsPerDay);
            // 158401 gives day 1 and second 72001, stored as time 72000 with the relay on.
            PlacePoint(year[static_cast<std::size_t>(day)],
                       second & ~static_cast<std::int32_t>(kStateBit), (value & kStateBit) != 0);
        }
        // The search starts where the number ended, so any characters between a number and the
        // next comma are skipped.
        const std::size_t comma = text.find(',', static_cast<std::size_t>(end - text.data()));
        if (comma == std::string_view::npos) {
            break;
        }
        at = comma + 1;
    }
    return year;
}

std::optional<bool> ScheduledRelayState(const RelayYear& year, int day, std::int32_t second) {
    if (day < 0 || day > kLastDay) {
        return std::nullopt;
    }
    const RelayDay& today = year[static_cast<std::size_t>(day)];
    // A day with no valid point gives nothing, even if the previous day has points.
    if (LastValid(today) == nullptr) {
        return std::nullopt;
    }
    // Returns the last point in array order whose time has come; decoding fills slots in rising
    // time order.
    for (auto point = today.rbegin(); point != today.rend(); ++point) {
        if (point->Valid() && point->time <= second) {
            return point->on;
        }
    }
    const RelayPoint* evening =
        LastValid(year[static_cast<std::size_t>(day == 0 ? kLastDay : day - 1)]);
    if (evening == nullptr) {
        return std::nullopt;
    }
    return evening->on;
}

}  // namespace nocturna::sim
