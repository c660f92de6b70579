#include "transport/ReconnectBackoff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace nocturna {
namespace {

// The waits double from one second to half a minute and stay there, each within a fifth
// of its nominal value either way.
TEST(ReconnectBackoff, DoublesFromOneSecondToHalfAMinuteWithSpread) {
    const std::uint32_t nominal[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (std::uint64_t seed : {1u, 2u, 12345u}) {
        ReconnectBackoff backoff(seed);
        for (std::uint32_t expected : nominal) {
            const std::uint32_t delay = backoff.NextDelayMs();
            EXPECT_GE(delay, expected * 8 / 10) << "seed " << seed;
            EXPECT_LE(delay, expected * 12 / 10) << "seed " << seed;
        }
        backoff.Reset();
        const std::uint32_t first = backoff.NextDelayMs();
        EXPECT_GE(first, 800u);
        EXPECT_LE(first, 1200u);
    }
}

// Consoles that lost the broker together must not all return in the same millisecond.
TEST(ReconnectBackoff, DifferentSeedsSpreadTheWaits) {
    std::set<std::uint32_t> firstWaits;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        firstWaits.insert(ReconnectBackoff(seed * 7919).NextDelayMs());
    }
    EXPECT_GE(firstWaits.size(), 10u);
}

}  // namespace
}  // namespace nocturna
