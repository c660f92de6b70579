#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "history/HistoryBackend.h"
#include "history/HistoryStore.h"
#include "storage/Clock.h"

namespace nocturna {

struct HistoryWriterOptions {
    // Rows waiting at most; beyond that they are dropped. About a minute of a large site's
    // traffic (2,000 uplinks a second), some 20 MB.
    std::size_t queueCapacity = 131072;
    // A batch is committed when this many rows wait, or batchInterval after the last commit.
    // Large batches add many rows to each unit's newest page at once.
    std::size_t batchRows = 65536;
    std::chrono::milliseconds batchInterval{1000};
    // Rows removed per step of the retention, so a step never holds the writer long.
    std::size_t pruneStepRows = 1000;
    std::chrono::hours pruneEvery{24};
};

// The producer half of a store: a bounded queue that never blocks its producers, and the
// thread that opens the backend, commits the rows in batches and removes old rows between
// them. The clock gives the time that retention counts from.
class HistoryWriter {
  public:
    HistoryWriter(HistoryBackend& backend, Clock& clock, HistoryWriterOptions options = {});
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Starts the thread; the backend is opened there.
    void Start();
    // Commits what waits, closes the backend and ends the thread.
    void Stop();

    void Add(HistoryRecord record);
    HistoryState State() const { return state_.load(); }
    std::optional<HistoryFault> TakeFault();
    std::uint64_t TakeDroppedCount();
    HistoryCounters Counters() const;
    void SetRetentionDays(int days);
    void Flush();

  private:
    using SteadyClock = std::chrono::steady_clock;
    enum class WriterTurn { Batch, Prune, Idle };

    void Run();
    void OpenBackend();
    void DiscardQueued();
    // Waits for work: a batch that is due (moved into `batch`), a step of the retention, or
    // nothing yet. Does not wait while the backend is catching up.
    WriterTurn TakeBatch(std::vector<HistoryRecord>& batch, SteadyClock::time_point nextCommit,
                         bool catchingUp);
    void WriteBatch(const std::vector<HistoryRecord>& batch);
    void StartPruneIfAsked();
    void PruneStep();
    void PostFault(const HistoryFault& fault);
    void CountLost(std::size_t rows);
    void CountProcessed(std::size_t rows);
    bool FlushDone() const;

    HistoryBackend& backend_;
    Clock& clock_;
    const HistoryWriterOptions options_;
    std::atomic<HistoryState> state_{HistoryState::Opening};

    mutable std::mutex mutex_;
    std::condition_variable wake_;      // the writer: rows, a flush, a stop, retention
    std::condition_variable progress_;  // flush waiters
    std::vector<HistoryRecord> pending_;
    std::deque<HistoryFault> faults_;
    std::uint64_t accepted_ = 0;
    std::uint64_t processed_ = 0;  // committed or lost
    std::uint64_t committed_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t droppedUntaken_ = 0;
    int flushWaiters_ = 0;
    int retentionDays_ = 0;
    bool pruneAsked_ = false;
    bool pruning_ = false;
    bool stop_ = false;
    bool finished_ = false;

    // Writer thread only.
    std::optional<HistoryFaultCode> lastWriteFault_;
    SteadyClock::time_point lastPrune_{};
    std::thread thread_;
};

}  // namespace nocturna
