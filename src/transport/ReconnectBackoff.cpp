/*
 * Draws each wait within a fifth either side of the nominal delay, then doubles the nominal toward
 * the cap; Reset restarts it at the first delay.
 */
#include "transport/ReconnectBackoff.h"

#include <algorithm>

namespace nocturna {
namespace {

constexpr std::uint32_t kPercent = 100;

}  // namespace

ReconnectBackoff::ReconnectBackoff(std::uint64_t seed)
    : random_(static_cast<std::minstd_rand::result_type>(seed % std::minstd_rand::modulus)) {}

std::uint32_t ReconnectBackoff::NextDelayMs() {
    // Example: nominal 1000 gives spread 200 and a delay in 800..1200, then nominal 2000; 16000
    // doubles only to the 30000 cap.
    const std::uint32_t spread = nominalMs_ * kJitterPercent / kPercent;
    std::uniform_int_distribution<std::uint32_t> jitter(0, 2 * spread);
    const std::uint32_t delay = nominalMs_ - spread + jitter(random_);
    nominalMs_ = std::min(nominalMs_ * 2, kMaxDelayMs);
    return delay;
}

void ReconnectBackoff::Reset() {
    nominalMs_ = kFirstDelayMs;
}

}  // namespace nocturna
