#include "storage/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace nocturna {
namespace {

constexpr std::int64_t kSecondsPerMinute = 60;
// The machine's zone is read again this often: tzset looks at the zone file on every call,
// and the bias is asked several times for each uplink.
constexpr std::uint64_t kZoneReadIntervalMs = 60'000;

}  // namespace

std::uint64_t SystemClock::TickMs() const {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::int64_t SystemClock::UtcSeconds() const {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

LocalDateTime SystemClock::LocalNow() const {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    LocalDateTime result;
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    result.millisecond =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return result;
}

int SystemClock::StandardBiasMinutes() const {
    const std::uint64_t now = TickMs();
    if (now >= nextZoneReadMs_.load(std::memory_order_acquire)) {
        tzset();
        // `timezone` holds the standard offset in seconds west of UTC, as the bias wants it.
        biasMinutes_.store(static_cast<int>(timezone / kSecondsPerMinute),
                           std::memory_order_relaxed);
        nextZoneReadMs_.store(now + kZoneReadIntervalMs, std::memory_order_release);
    }
    return biasMinutes_.load(std::memory_order_relaxed);
}

void SystemClock::SleepMs(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

Clock& DefaultClock() {
    static SystemClock clock;
    return clock;
}

std::int64_t PcLocalSeconds(const Clock& clock) {
    return clock.UtcSeconds() -
           static_cast<std::int64_t>(clock.StandardBiasMinutes()) * kSecondsPerMinute;
}

}  // namespace nocturna
