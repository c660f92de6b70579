#pragma once

#include <cstdint>

#include "storage/Clock.h"

namespace nocturna::sim {

inline constexpr std::int64_t kSecondsPerMinute = 60;
inline constexpr std::uint64_t kMillisecondsPerSecond = 1000;

// One reading of the site's clock, taken once per step so that every part of the site
// sees the same moment.
struct SiteTime {
    std::uint64_t tickMs = 0;     // monotonic
    std::int64_t utcSeconds = 0;  // since 1970
    int standardBiasMinutes = 0;  // UTC = local standard time + bias

    // The local standard time the units keep, in seconds since 1970.
    std::int64_t LocalSeconds() const {
        return utcSeconds - std::int64_t{standardBiasMinutes} * kSecondsPerMinute;
    }
    // The stations' message time: milliseconds since 1970 UTC, the fraction taken from
    // the tick.
    std::int64_t UtcMilliseconds() const {
        return utcSeconds * static_cast<std::int64_t>(kMillisecondsPerSecond) +
               static_cast<std::int64_t>(tickMs % kMillisecondsPerSecond);
    }
};

inline SiteTime ReadSiteTime(const Clock& clock) {
    return SiteTime{clock.TickMs(), clock.UtcSeconds(), clock.StandardBiasMinutes()};
}

}  // namespace nocturna::sim
