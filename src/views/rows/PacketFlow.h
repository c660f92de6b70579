#pragma once

#include <cstdint>
#include <optional>

namespace nocturna::views {

// The per-minute flow of a radio-packets window: rows are counted, and once a minute has
// passed since the mark the count is reported and a new minute begins.
class PacketFlow {
  public:
    static constexpr std::uint64_t kMinuteMs = 60000;

    void Start(std::uint64_t tickMs) {
        mark_ = tickMs;
        count_ = 0;
    }
    void Count() { ++count_; }
    // "Очистить": the count starts again, the minute runs on.
    void Reset() { count_ = 0; }
    std::uint64_t CountSoFar() const { return count_; }

    // How long until the minute since the mark is full; 0 once it is.
    std::uint64_t MsToMinute(std::uint64_t tickMs) const {
        const std::uint64_t passed = tickMs - mark_;
        return passed >= kMinuteMs ? 0 : kMinuteMs - passed;
    }

    // The minute's count when 60,000 ms or more have passed since the mark; none before.
    std::optional<std::uint64_t> Check(std::uint64_t tickMs) {
        if (tickMs - mark_ < kMinuteMs) {
            return std::nullopt;
        }
        const std::uint64_t count = count_;
        Start(tickMs);
        return count;
    }

  private:
    std::uint64_t mark_ = 0;
    std::uint64_t count_ = 0;
};

}  // namespace nocturna::views
