/*
 * Reads the numbers that base-station payloads carry and turns the sender's time after "@" into a
 * local standard LBS time, which MessageTimeText formats for display. Status and measured values
 * come straight from the shared text parsers; only MessageTime adds range rules of its own.
 */
#include "lbs/LbsPayload.h"

#include <chrono>
#include <cstdio>
#include <limits>

#include "storage/NumberText.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

constexpr char kTimeMark = '@';
constexpr std::int64_t kMillisecondsPerSecond = 1000;
constexpr std::int64_t kSecondsPerMinute = 60;
}  // namespace

std::int32_t StatusValue(std::string_view payload) {
    return ParseLeadingInt(payload);
}

double MeasuredValue(std::string_view payload) {
    return ParseDecimal(payload);
}

std::int32_t MessageTime(std::string_view payload, int biasMinutes) {
    const auto mark = payload.find(kTimeMark);
    if (mark == std::string_view::npos) {
        return 0;
    }
    const auto milliseconds = ParseLeadingInt64(payload.substr(mark + 1));
    if (!milliseconds) {
        return 0;
    }
    // Integer division drops the milliseconds, then the bias moves UTC to local standard time:
    // 1700000000000 ms with bias -180 gives 1700000000 + 10800 = 1700010800.
    const std::int64_t local =
        *milliseconds / kMillisecondsPerSecond - kSecondsPerMinute * biasMinutes;
    if (local < std::numeric_limits<std::int32_t>::min() ||
        local > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(local);
}

std::string MessageTimeText(std::int32_t time) {
    using namespace std::chrono;
    const sys_seconds moment{seconds{time}};
    // Flooring to whole days leaves the time of day as the remainder, so 3661 reads as 01:01:01 on
    // the first day.
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss clock{moment - day};
    char text[48];
    std::snprintf(
        text, sizeof text, "%02d:%02d:%02d  %02d/%02d/%04d",
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()),
        static_cast<int>(static_cast<unsigned>(date.day())),
        static_cast<int>(static_cast<unsigned>(date.month())), static_cast<int>(date.year()));
    return text;
}

}  // namespace nocturna
