#include "views/graph/GraphReadout.h"

#include <cstdlib>

namespace nocturna::views {
namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr std::int64_t kMsPerHour = 60 * kMsPerMinute;
constexpr std::int64_t kMsPerDay = 24 * kMsPerHour;
// Days from 0000-03-01 of the proleptic Gregorian calendar to 1899-12-30.
constexpr std::int64_t kDaysToStampEpoch = 693899;
// The unit of seconds begins with a Latin "c", as the readouts have always shown it.
constexpr const char* kSecondsUnit =
    " c"
    "ек";

// Days since 0000-03-01 (the year starts in March, so the leap day ends it).
std::int64_t DaysFromCivil(int year, int month, int day) {
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra;
}

std::int64_t TimeOfDay(GraphStamp stamp) {
    const std::int64_t ms = stamp % kMsPerDay;
    return ms < 0 ? ms + kMsPerDay : ms;
}

}  // namespace

GraphStamp StampOf(const LocalDateTime& time) {
    const std::int64_t days = DaysFromCivil(time.year, time.month, time.day) - kDaysToStampEpoch;
    return days * kMsPerDay + time.hour * kMsPerHour + time.minute * kMsPerMinute +
           time.second * kMsPerSecond + time.millisecond;
}

std::string TimeReadout(const GraphSamples& samples, int column) {
    if (column < 0 || column >= samples.Width()) {
        return {};
    }
    const GraphStamp stamp = samples.At(column).time;
    if (stamp == 0) {
        return {};
    }
    const std::int64_t ms = TimeOfDay(stamp);
    return std::to_string(ms / kMsPerHour) + " час " +
           std::to_string(ms % kMsPerHour / kMsPerMinute) + " мин " +
           std::to_string(ms % kMsPerMinute / kMsPerSecond) + kSecondsUnit;
}

std::string DistanceMeter::Click(const GraphSamples& samples, int column) {
    if (column < 0 || column >= samples.Width()) {
        return {};
    }
    const GraphStamp clicked = samples.At(column).time;
    const GraphStamp reference = reference_;
    reference_ = clicked;
    // An empty column is no moment to measure from or to.
    if (reference == 0 || clicked == 0) {
        return {};
    }
    return std::to_string(std::llabs(clicked - reference) / kMsPerSecond) + kSecondsUnit;
}

}  // namespace nocturna::views
