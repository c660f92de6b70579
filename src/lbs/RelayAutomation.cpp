/*
 * Switches relays under schedule control to the state their year-long schedule asks for. Run turns
 * a local date and time into a day index and a second of the day, then walks every on-line station
 * and each of its relays. RunRelay asks RelayTarget for the wanted state and publishes a command
 * only when that differs from the output's recorded state. RelayTarget looks back from the day's
 * last valid point, and before the day's first point it carries over the previous day's last
 * point.
 */
#include "lbs/RelayAutomation.h"

#include <chrono>

#include "lbs/LbsTopics.h"
#include "schedule/DayRecord.h"

namespace nocturna {
namespace {

constexpr std::int32_t kSecondsPerHour = 3600;
constexpr std::int32_t kSecondsPerMinute = 60;

// The index of the day's last valid point, or kPointsPerDay when it has none.
std::size_t LastValidPoint(const DAY_RECORD_LBS& day) {
    // Counts down from kPointsPerDay so the unsigned index never drops below zero; kPointsPerDay
    // itself serves as the no-point answer.
    for (std::size_t point = kPointsPerDay; point > 0; --point) {
        if (day.points[point - 1].IsValid()) {
            return point - 1;
        }
    }
    return kPointsPerDay;
}

int PreviousDay(int day) {
    // Day 0 wraps to kLastScheduleDay, so 1 January continues from the schedule's last day.
    return day == 0 ? kLastScheduleDay : day - 1;
}

std::optional<int> DayIndex(const LocalDateTime& now) {
    using namespace std::chrono;
    const year_month_day date{year{now.year}, month{static_cast<unsigned>(now.month)},
                              std::chrono::day{static_cast<unsigned>(now.day)}};
    // year_month_day::ok rejects dates such as 30 February, so a bad clock reading skips the whole
    // tick instead of indexing a wrong day.
    if (!date.ok()) {
        return std::nullopt;
    }
    return DayOfYear(date);
}

}  // namespace

std::optional<bool> RelayTarget(const RelaySchedule& schedule, int day, std::int32_t second) {
    if (day < 0 || day > kLastScheduleDay) {
        return std::nullopt;
    }
    const DAY_RECORD_LBS& today = schedule[static_cast<std::size_t>(day)];
    const std::size_t last = LastValidPoint(today);
    if (last == kPointsPerDay) {
        return std::nullopt;
    }
    // Scans from the last valid point towards index 0 and takes the first valid point already due.
    // Example: points 08:00 on and 20:00 off, at 10:00 (36000): index 1 (72000) is not due, index
    // 0 (28800) is, so the answer is on.
    for (std::size_t point = last + 1; point > 0; --point) {
        const LBS_SCHED_POINT& candidate = today.points[point - 1];
        if (candidate.IsValid() && candidate.time <= second) {
            return candidate.IsOn();
        }
    }
    // No point of today is due yet, as at 05:00 in the example above, so yesterday's last valid
    // point (say 20:00 off) still holds.
    const DAY_RECORD_LBS& yesterday = schedule[static_cast<std::size_t>(PreviousDay(day))];
    const std::size_t yesterdayLast = LastValidPoint(yesterday);
    if (yesterdayLast == kPointsPerDay) {
        return std::nullopt;
    }
    return yesterday.points[yesterdayLast].IsOn();
}

RelayAutomation::RelayAutomation(LORA_BASE_STATION_LIST& stations, StationPublisher& publisher,
                                 const Clock& clock)
    : stations_(stations), publisher_(publisher), clock_(clock) {}

void RelayAutomation::Run(const LocalDateTime& now) {
    const auto day = DayIndex(now);
    if (!day) {
        return;
    }
    // Example: 13:05:07 gives 13 × 3600 + 5 × 60 + 7 = 47107.
    const std::int32_t second =
        now.hour * kSecondsPerHour + now.minute * kSecondsPerMinute + now.second;
    for (std::size_t index = 0; index < stations_.Count(); ++index) {
        LORA_BASE_STATION& station = *stations_.Item(index);
        if (station.offline) {
            continue;
        }
        // Relays are numbered from 1, as in the command topic; RunRelay turns the number into an
        // array index.
        for (int relay = 1; relay <= kRelayCount; ++relay) {
            RunRelay(station, relay, *day, second);
        }
    }
}

void RelayAutomation::RunRelay(LORA_BASE_STATION& station, int relay, int day,
                               std::int32_t second) {
    const auto index = static_cast<std::size_t>(relay - 1);
    if (!station.bySchedule[index]) {
        return;
    }
    const auto target = RelayTarget(station.schedules[index], day, second);
    LBS_OUTPUT& output = station.outputs[index];
    if (!target || *target == output.state) {
        return;
    }
    // Without this line, every tick would publish the same command again until the station
    // reported its new state.
    output.state = *target;
    publisher_.Publish(RelayCommandTopic(station.id, relay),
                       *target ? kRelayOnPayload : kRelayOffPayload);
}

}  // namespace nocturna
