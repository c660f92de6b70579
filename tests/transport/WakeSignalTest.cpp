#include "transport/WakeSignal.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

namespace nocturna {
namespace {

// Whether a wait on the signal would return at once.
bool Signalled(const WakeSignal& signal) {
    pollfd entry{signal.Handle(), POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

TEST(WakeSignalTest, NoticeWakesUntilDrained) {
    WakeSignal signal;
    ASSERT_GE(signal.Handle(), 0);
    EXPECT_FALSE(Signalled(signal));
    signal.Notify();
    EXPECT_TRUE(Signalled(signal));
    signal.Drain();
    EXPECT_FALSE(Signalled(signal));
    signal.Notify();
    EXPECT_TRUE(Signalled(signal)) << "a notice after a drain wakes again";
}

// A worker that sleeps while the main thread queues a burst of jobs: the notices fill the
// pipe, and a full pipe must neither block the notifier nor lose the wake-up.
TEST(WakeSignalTest, BurstOfNoticesNeverBlocksAndWakesOnce) {
    WakeSignal signal;
    std::thread notifier([&] {
        for (int i = 0; i < 200000; ++i) {
            signal.Notify();
        }
    });
    notifier.join();
    EXPECT_TRUE(Signalled(signal));
    signal.Drain();
    EXPECT_FALSE(Signalled(signal));
}

// Another thread's notice ends a long wait at once.
TEST(WakeSignalTest, NoticeFromAnotherThreadEndsAWait) {
    WakeSignal signal;
    std::thread notifier([&] { signal.Notify(); });
    pollfd entry{signal.Handle(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, 60000);
    notifier.join();
    EXPECT_EQ(ready, 1);
}

}  // namespace
}  // namespace nocturna
