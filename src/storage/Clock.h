#pragma once

#include <atomic>
#include <cstdint>

namespace nocturna {

struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The core never reads the system clock itself: it asks this interface, so tests can move
// time in microseconds and the simulator can run many hours quickly.
class Clock {
  public:
    virtual ~Clock() = default;

    // Monotonic milliseconds since an arbitrary start.
    virtual std::uint64_t TickMs() const = 0;
    // Seconds since 1970-01-01 00:00 UTC.
    virtual std::int64_t UtcSeconds() const = 0;
    // Local wall-clock date and time.
    virtual LocalDateTime LocalNow() const = 0;
    // Standard (not daylight-saving) bias in minutes: UTC = local time + bias.
    virtual int StandardBiasMinutes() const = 0;
    virtual void SleepMs(unsigned milliseconds) = 0;
};

class SystemClock final : public Clock {
  public:
    std::uint64_t TickMs() const override;
    std::int64_t UtcSeconds() const override;
    LocalDateTime LocalNow() const override;
    int StandardBiasMinutes() const override;
    void SleepMs(unsigned milliseconds) override;

  private:
    // The zone as last read, and when it is read again (steady ms; 0: not read yet).
    mutable std::atomic<int> biasMinutes_{0};
    mutable std::atomic<std::uint64_t> nextZoneReadMs_{0};
};

// The process-wide system clock, for callers that are not handed a clock.
Clock& DefaultClock();

// PC local seconds: the clock's seconds since 1970 less the standard time-zone bias
// (daylight saving is not applied), the time base of every unit clock comparison.
std::int64_t PcLocalSeconds(const Clock& clock);

}  // namespace nocturna
