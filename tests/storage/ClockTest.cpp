#include "storage/Clock.h"

#include <gtest/gtest.h>

#include "storage/ManualClock.h"

namespace nocturna {
namespace {

TEST(PcLocalSeconds, UtcLessTheStandardBias) {
    struct Case {
        int biasMinutes;  // UTC = local + bias
        std::int64_t local;
    };
    // 2023-11-14 22:13:20 UTC.
    constexpr std::int64_t kUtc = 1700000000;
    const Case cases[] = {
        {-180, kUtc + 3 * 3600},  // three hours ahead of UTC
        {0, kUtc},
        {300, kUtc - 5 * 3600},  // five hours behind
        {-330, kUtc + 5 * 3600 + 30 * 60},
    };
    ManualClock clock;
    clock.SetUtcSeconds(kUtc);
    for (const Case& c : cases) {
        clock.SetStandardBiasMinutes(c.biasMinutes);
        EXPECT_EQ(PcLocalSeconds(clock), c.local) << c.biasMinutes;
    }
}

}  // namespace
}  // namespace nocturna
