/*
 * Implements the bounded queue and the writer thread behind a HistoryStore. Producers call Add
 * under mutex_ and wake the thread only when a full batch waits. Run opens the backend, then
 * loops: it starts a retention pass if one is asked or due, takes a batch, a prune step or an idle
 * turn from TakeBatch, and notifies progress_ after every turn so that Flush can recheck. The
 * counters and flags are kept under mutex_; state_ is atomic so that Add can skip the lock once
 * history is Unavailable. The loop ends once stop_ is set and the queue is empty.
 */
#include "history/HistoryWriter.h"

#ifdef __linux__
#include <pthread.h>
#endif

#include <utility>

namespace nocturna {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

}  // namespace

HistoryWriter::HistoryWriter(HistoryBackend& backend, Clock& clock, HistoryWriterOptions options)
    : backend_(backend), clock_(clock), options_(options) {
    // Reserved to batchRows because TakeBatch swaps pending_ with the writer's batch, and both
    // vectors keep their capacity across swaps and clears.
    pending_.reserve(options_.batchRows);
}

HistoryWriter::~HistoryWriter() {
    // Joins the writer, which first commits or discards what waits and closes the backend; without
    // Start this only sets stop_.
    Stop();
}

void HistoryWriter::Start() {
    // A second call while the thread runs does nothing.
    if (!thread_.joinable()) {
        thread_ = std::thread([this] {
#ifdef __linux__
            // Named for top -H and the benchmarks' thread lines.
            pthread_setname_np(pthread_self(), "nocturna-hist");
#endif
            Run();
        });
    }
}

void HistoryWriter::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void HistoryWriter::Add(HistoryRecord record) {
    // This is a lockless fast path. The check is repeated under the lock because the writer stores
    // the state while it holds mutex_.
    if (state_.load(std::memory_order_relaxed) == HistoryState::Unavailable) {
        return;
    }
    bool batchFull = false;
    {
        std::lock_guard lock(mutex_);
        // The state changes under the lock: a row taken here is always processed.
        if (state_.load(std::memory_order_relaxed) == HistoryState::Unavailable) {
            return;
        }
        // finished_ means the thread has ended and will never take the row, so the row is counted
        // as dropped.
        if (pending_.size() >= options_.queueCapacity || finished_) {
            ++dropped_;
            ++droppedUntaken_;
            return;
        }
        pending_.push_back(std::move(record));
        ++accepted_;
        // Only the row that makes the queue exactly batchRows long wakes the writer. Shorter
        // queues wait for batchInterval, and rows beyond batchRows are already due.
        batchFull = pending_.size() == options_.batchRows;
    }
    if (batchFull) {
        wake_.notify_one();
    }
}

std::optional<HistoryFault> HistoryWriter::TakeFault() {
    std::lock_guard lock(mutex_);
    if (faults_.empty()) {
        return std::nullopt;
    }
    HistoryFault fault = std::move(faults_.front());
    faults_.pop_front();
    return fault;
}

std::uint64_t HistoryWriter::TakeDroppedCount() {
    std::lock_guard lock(mutex_);
    // Resets the count while reading it: with 5 dropped since the last call, this returns 5 and
    // the next call returns 0 unless more are lost.
    return std::exchange(droppedUntaken_, 0);
}

HistoryCounters HistoryWriter::Counters() const {
    std::lock_guard lock(mutex_);
    return {accepted_, committed_, dropped_, pending_.size()};
}

void HistoryWriter::SetRetentionDays(int days) {
    {
        std::lock_guard lock(mutex_);
        // Negative days are treated as 0, which keeps everything. A positive value asks for a pass
        // at the writer's next turn, and 0 clears both retention flags.
        retentionDays_ = days < 0 ? 0 : days;
        pruneAsked_ = retentionDays_ > 0;
        if (retentionDays_ == 0) {
            pruning_ = false;
        }
    }
    wake_.notify_all();
}

void HistoryWriter::Flush() {
    std::unique_lock lock(mutex_);
    ++flushWaiters_;
    // The target is the accepted count at the time of the call, so rows added later do not
    // lengthen the wait. processed_ counts committed, lost and discarded rows alike, so it reaches
    // the target even when writes fail.
    const std::uint64_t target = accepted_;
    // While flushWaiters_ is raised, TakeBatch treats any waiting rows as due at once instead of
    // waiting for batchInterval.
    wake_.notify_all();
    // finished_ releases the waiters once the thread has ended, whatever was processed.
    progress_.wait(lock, [&] { return finished_ || (processed_ >= target && FlushDone()); });
    --flushWaiters_;
}

bool HistoryWriter::FlushDone() const {
    // Without history there is nothing to remove, whatever the retention asks.
    return state_.load() == HistoryState::Unavailable || (!pruneAsked_ && !pruning_);
}

void HistoryWriter::Run() {
    OpenBackend();
    // When the backend could not open, the queued rows are discarded and the thread idles until
    // Stop. Flush still returns, because DiscardQueued counts those rows as processed and
    // FlushDone holds while the state is Unavailable.
    if (state_.load() == HistoryState::Unavailable) {
        DiscardQueued();
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_; });
        finished_ = true;
        progress_.notify_all();
        return;
    }
    std::vector<HistoryRecord> batch;
    batch.reserve(options_.batchRows);
    auto nextCommit = SteadyClock::now() + options_.batchInterval;
    for (;;) {
        StartPruneIfAsked();
        // CatchingUp is asked on every turn. While it holds, TakeBatch does not sleep, so the loop
        // keeps turning and calls backend_.Idle() whenever no batch or prune step is due.
        const WriterTurn turn = TakeBatch(batch, nextCommit, backend_.CatchingUp());
        if (turn == WriterTurn::Batch) {
            WriteBatch(batch);
            CountProcessed(batch.size());
            batch.clear();
            // The next deadline counts from the end of this commit, not from the start of the
            // wait.
            nextCommit = SteadyClock::now() + options_.batchInterval;
        } else if (turn == WriterTurn::Prune) {
            PruneStep();
        } else {
            backend_.Idle();
            // Nothing came within the interval: the next look is an interval away. Left in
            // the past, the deadline would end every wait at once and the writer would spin.
            const auto now = SteadyClock::now();
            if (now >= nextCommit) {
                nextCommit = now + options_.batchInterval;
            }
        }
        // Notified after every kind of turn, so Flush rechecks both processed_ and the prune
        // flags.
        std::lock_guard lock(mutex_);
        progress_.notify_all();
        // Stop ends the loop only once the queue is empty. TakeBatch treats stop_ as due, so the
        // remaining rows are committed first.
        if (stop_ && pending_.empty()) {
            break;
        }
        if (state_.load() == HistoryState::Unavailable) {
            break;
        }
    }
    backend_.Close();
    // Rows left when the state became Unavailable, or added after the loop's last look, are
    // counted as dropped and as processed.
    DiscardQueued();
    std::lock_guard lock(mutex_);
    finished_ = true;
    progress_.notify_all();
}

void HistoryWriter::OpenBackend() {
    std::optional<HistoryFault> fault;
    const bool ready = backend_.Open(fault);
    if (fault) {
        PostFault(*fault);
    }
    std::lock_guard lock(mutex_);
    // Stored under the lock so that Add's locked recheck sees a settled state.
    state_.store(ready ? HistoryState::Ready : HistoryState::Unavailable);
    // lastPrune_ starts at opening, so the next daily pass comes pruneEvery later. A pass is asked
    // at once only if retention days were set before opening.
    lastPrune_ = SteadyClock::now();
    pruneAsked_ = retentionDays_ > 0;
}

void HistoryWriter::DiscardQueued() {
    std::lock_guard lock(mutex_);
    const std::size_t rows = pending_.size();
    pending_.clear();
    dropped_ += rows;
    droppedUntaken_ += rows;
    // Counted as processed as well, so a Flush waiting on these rows returns.
    processed_ += rows;
    // No retention runs without history.
    pruneAsked_ = false;
    pruning_ = false;
    progress_.notify_all();
}

HistoryWriter::WriterTurn HistoryWriter::TakeBatch(std::vector<HistoryRecord>& batch,
                                                   SteadyClock::time_point nextCommit,
                                                   bool catchingUp) {
    std::unique_lock lock(mutex_);
    // urgent ends the sleep early for a stop, a pass to start, a full batch, or a Flush that waits
    // on rows or on a running pass.
    const auto urgent = [&] {
        return stop_ || pruneAsked_ || pending_.size() >= options_.batchRows ||
               (flushWaiters_ > 0 && (!pending_.empty() || pruning_));
    };
    // While old rows are being removed, or the backend catches up, the writer does not
    // sleep: it takes a step whenever no batch is due.
    if (!pruning_ && !catchingUp) {
        wake_.wait_until(lock, nextCommit, urgent);
    }
    // While a flush waits, any rows are due; otherwise fewer than batchRows rows wait until
    // nextCommit. Example: with 10 rows, no flush and 300 ms left before nextCommit, the turn is
    // Idle, or Prune while a pass runs.
    const bool due = stop_ || pending_.size() >= options_.batchRows || flushWaiters_ > 0 ||
                     SteadyClock::now() >= nextCommit;
    if (pending_.empty() || !due) {
        return pruning_ ? WriterTurn::Prune : WriterTurn::Idle;
    }
    // The swap hands the whole queue to the writer without copying, and pending_ gets the batch
    // vector that was cleared after the last commit.
    batch.swap(pending_);
    return WriterTurn::Batch;
}

void HistoryWriter::WriteBatch(const std::vector<HistoryRecord>& batch) {
    const BackendWrite result = backend_.Write(batch);
    if (result.fault) {
        // A full disk fails every batch until space is freed: it is told once.
        if (lastWriteFault_ != result.fault->code) {
            PostFault(*result.fault);
        }
        lastWriteFault_ = result.fault->code;
    } else if (result.lost == 0) {
        lastWriteFault_.reset();
    }
    CountLost(result.lost);
    std::lock_guard lock(mutex_);
    // Rows the backend reports lost were already counted as dropped; the rest of the batch counts
    // as committed.
    committed_ += batch.size() - result.lost;
    if (result.unavailable) {
        // An unavailable backend ends the loop after this turn, and the rows still queued are then
        // discarded.
        state_.store(HistoryState::Unavailable);
    }
}

void HistoryWriter::StartPruneIfAsked() {
    int days = 0;
    {
        std::lock_guard lock(mutex_);
        if (!pruneAsked_ && retentionDays_ > 0 &&
            SteadyClock::now() - lastPrune_ >= options_.pruneEvery) {
            pruneAsked_ = true;
        }
        if (!pruneAsked_) {
            return;
        }
        days = retentionDays_;
    }
    // The cutoff counts back from the console clock's UTC time, not from the steady clock.
    // Example: 30 days at clock 1,000,000,000 s gives 1,000,000,000,000 − 2,592,000,000 =
    // 997,408,000,000 ms.
    const HistoryTimeMs cutoff = clock_.UtcSeconds() * 1000 - days * kMsPerDay;
    backend_.StartPrune(cutoff);
    std::lock_guard lock(mutex_);
    pruneAsked_ = false;
    pruning_ = true;
    lastPrune_ = SteadyClock::now();
}

void HistoryWriter::PruneStep() {
    // Each step is bounded to pruneStepRows, so batches are taken between steps.
    const BackendPrune result = backend_.PruneStep(options_.pruneStepRows);
    if (result.fault) {
        PostFault(*result.fault);
    }
    std::lock_guard lock(mutex_);
    // A failed step ends the pass; the next day's pass takes up what is left.
    pruning_ = !result.finished && !result.fault;
}

void HistoryWriter::PostFault(const HistoryFault& fault) {
    std::lock_guard lock(mutex_);
    // Kept in the order posted; TakeFault pops from the front, so the oldest fault comes first.
    faults_.push_back(fault);
}

void HistoryWriter::CountLost(std::size_t rows) {
    std::lock_guard lock(mutex_);
    dropped_ += rows;
    droppedUntaken_ += rows;
}

void HistoryWriter::CountProcessed(std::size_t rows) {
    std::lock_guard lock(mutex_);
    processed_ += rows;
}

}  // namespace nocturna
