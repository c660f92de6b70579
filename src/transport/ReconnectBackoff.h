#pragma once

#include <cstdint>
#include <random>

namespace nocturna {

// How long the worker waits before it connects again after a failed attempt: a refused
// login, a missing CONNACK, a TCP connection that never completed, or a session the broker
// ended soon after it began. The wait doubles from one second up to half a minute, each
// drawn with a spread of a fifth either way so that consoles that lost the broker together
// do not return in step; a session that held is the signal to start from the beginning.
class ReconnectBackoff {
  public:
    static constexpr std::uint32_t kFirstDelayMs = 1000;
    static constexpr std::uint32_t kMaxDelayMs = 30000;
    // The spread around the nominal delay, in percent either way.
    static constexpr std::uint32_t kJitterPercent = 20;

    explicit ReconnectBackoff(std::uint64_t seed);

    // The wait before the next attempt; the one after it is twice as long, up to the cap.
    std::uint32_t NextDelayMs();
    // The next wait is the first one again.
    void Reset();
    // The nominal delay that NextDelayMs spreads next time.
    std::uint32_t NominalDelayMs() const { return nominalMs_; }

  private:
    std::minstd_rand random_;
    std::uint32_t nominalMs_ = kFirstDelayMs;
};

}  // namespace nocturna
