/*
 * Converts history times (milliseconds since the epoch) to and from ISO 8601 text in UTC through
 * std::chrono's civil calendar. IsoUtcText floors the time to whole seconds and days and lets
 * year_month_day turn the day count into a date. ParseIsoUtc checks digits and separators at fixed
 * positions and validates the date with year_month_day::ok. It then adds an optional time of day.
 */
#include "history/HistoryTime.h"

#include <chrono>
#include <cstdio>

namespace nocturna {
namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kSecondsPerDay = 86400;

// Digits of a fixed width at `at`; none when any is not a digit.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t width) {
    // The bounds are checked before any index, so a short text fails instead of reading past its
    // end. ParseIsoUtc relies on the day's check at 8..9 passing before it reads text[4] and
    // text[7].
    if (at + width > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::string IsoUtcText(HistoryTimeMs time) {
    using namespace std::chrono;
    // Floor division, so times before 1970 still fall into the right second and day.
    std::int64_t seconds = time / kMsPerSecond;
    // Example: -1 ms truncates to second 0 with remainder -1, so it becomes second -1 and prints
    // as 1969-12-31T23:59:59Z.
    if (time % kMsPerSecond < 0) {
        --seconds;
    }
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t inDay = seconds % kSecondsPerDay;
    // For second -1 the day is 0 and inDay is -1; this corrects it to day -1 at 86399 s.
    if (inDay < 0) {
        inDay += kSecondsPerDay;
        --days;
    }
    const year_month_day date{sys_days{std::chrono::days{days}}};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(inDay / 3600),
                  static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
    return text;
}

std::optional<HistoryTimeMs> ParseIsoUtc(std::string_view text) {
    using namespace std::chrono;
    if (!text.empty() && text.back() == 'Z') {
        text.remove_suffix(1);
    }
    const auto year = Digits(text, 0, 4);
    const auto month = Digits(text, 5, 2);
    const auto day = Digits(text, 8, 2);
    if (!year || !month || !day || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const year_month_day date{std::chrono::year{*year},
                              std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (text.size() > 10) {
        // Past the date, only length 16 (HH:MM) or 19 (HH:MM:SS) is accepted, so lengths 11 to 15,
        // 17, 18 and over 19 fail.
        const bool withSeconds = text.size() == 19;
        if (text.size() != 16 && !withSeconds) {
            return std::nullopt;
        }
        const auto h = Digits(text, 11, 2);
        const auto m = Digits(text, 14, 2);
        const auto s = withSeconds ? Digits(text, 17, 2) : std::optional<int>(0);
        // Second 60 is refused along with hour 24 and minute 60, and any other character in place
        // of the separators fails.
        if ((text[10] != 'T' && text[10] != ' ') || text[13] != ':' ||
            (withSeconds && text[16] != ':') || !h || !m || !s || *h > 23 || *m > 59 || *s > 59) {
            return std::nullopt;
        }
        hour = *h;
        minute = *m;
        second = *s;
    }
    const std::int64_t days = sys_days{date}.time_since_epoch().count();
    // Example: "1970-01-02T00:00:01" gives days 1, so (86400 + 1) * 1000 = 86,401,000 ms.
    return ((days * kSecondsPerDay) + hour * 3600 + minute * 60 + second) * kMsPerSecond;
}

}  // namespace nocturna
