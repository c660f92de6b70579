#include "history/HistoryWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "history/HistoryTestSupport.h"
#include "storage/ManualClock.h"

namespace nocturna {
namespace {

using namespace std::chrono_literals;

// Counts what the writer asks of the database.
class CountingBackend final : public HistoryBackend {
  public:
    bool Open(std::optional<HistoryFault>&) override { return true; }
    BackendWrite Write(std::span<const HistoryRecord> rows) override {
        written += rows.size();
        ++batches;
        return {};
    }
    void StartPrune(HistoryTimeMs) override {}
    BackendPrune PruneStep(std::size_t) override { return {}; }
    void Close() override {}
    void Idle() override { ++idles; }

    std::atomic<std::size_t> written{0};
    std::atomic<int> batches{0};
    std::atomic<int> idles{0};
};

// A console with nothing to record must sleep: its writer looks about once a batch
// interval, before and after rows came, and never turns in a loop.
TEST(HistoryWriterTest, AQuietWriterLooksOnceABatchInterval) {
    CountingBackend backend;
    ManualClock clock;
    HistoryWriterOptions options;
    options.batchInterval = 20ms;
    HistoryWriter writer(backend, clock, options);
    writer.Start();

    std::this_thread::sleep_for(200ms);  // quiet from the start
    writer.Add(testing::Uplink(1001, testing::kDay0));
    writer.Flush();
    EXPECT_EQ(backend.written.load(), 1u);
    const int idlesBefore = backend.idles.load();
    std::this_thread::sleep_for(200ms);  // quiet after a batch

    // About ten looks in each 200 ms; a writer whose wait ends at once makes thousands.
    constexpr int kAtMost = 40;
    EXPECT_LE(idlesBefore, kAtMost);
    EXPECT_LE(backend.idles.load() - idlesBefore, kAtMost);
    EXPECT_EQ(backend.batches.load(), 1);
}

}  // namespace
}  // namespace nocturna
