/*
 * A Clock whose every reading is a field the caller sets. SleepMs returns at once after adding to
 * the tick and to a running total of requested sleep.
 */
#pragma once

#include "storage/Clock.h"

namespace nocturna {

// A clock that moves only when told to; sleeping advances it instead of waiting.
class ManualClock final : public Clock {
  public:
    std::uint64_t TickMs() const override { return tick_; }
    std::int64_t UtcSeconds() const override { return utc_; }
    LocalDateTime LocalNow() const override { return local_; }
    int StandardBiasMinutes() const override { return bias_; }
    void SleepMs(unsigned milliseconds) override {
        tick_ += milliseconds;
        slept_ += milliseconds;
    }

    void SetTick(std::uint64_t tick) { tick_ = tick; }
    // Moves only the tick; UtcSeconds and LocalNow keep their set values, so the caller advances
    // them separately when they must agree.
    void Advance(std::uint64_t milliseconds) { tick_ += milliseconds; }
    void SetUtcSeconds(std::int64_t utc) { utc_ = utc; }
    void SetLocal(const LocalDateTime& local) { local_ = local; }
    void SetStandardBiasMinutes(int bias) { bias_ = bias; }
    std::uint64_t TotalSleptMs() const { return slept_; }

  private:
    std::uint64_t tick_ = 0;
    std::int64_t utc_ = 0;
    LocalDateTime local_{};
    int bias_ = 0;
    std::uint64_t slept_ = 0;
};

}  // namespace nocturna
