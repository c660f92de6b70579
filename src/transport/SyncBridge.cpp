/*
 * Hands the worker's listener calls to the main thread through two batches. The worker appends
 * each call and its texts to filling_ under the mutex, and the main thread swaps it with serving_
 * once every call in serving_ has run, then runs serving_ without the lock. Each awaited call gets
 * a ticket, and the worker blocks until the count of awaited calls run reaches that ticket.
 * wakeOutstanding_ makes wake_ fire once after each empty take instead of once per call.
 */
#include "transport/SyncBridge.h"

#include <utility>

#include "transport/MqttWorker.h"

namespace nocturna {
namespace {

// WaitForWorker serves calls in slices this short so it notices Finished soon after the thread
// body ends.
constexpr auto kWorkerEndPoll = std::chrono::milliseconds(1);

// Clears a flag when the scope ends, however it ends.
class Serving {
  public:
    explicit Serving(bool& flag) : flag_(flag) { flag_ = true; }
    ~Serving() { flag_ = false; }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;

  private:
    bool& flag_;
};

}  // namespace

SyncBridge::SyncBridge(WorkerListener& target, std::function<void()> wake)
    : target_(target), wake_(std::move(wake)) {}

void SyncBridge::OnWorkerLog(std::string_view line) {
    Post(Kind::Log, false, line, {}, true);
}

void SyncBridge::OnConnectionState(bool connected) {
    Post(Kind::State, connected, {}, {}, true);
}

void SyncBridge::OnRegistrationResult(bool registered) {
    Post(Kind::Registration, registered, {}, {}, true);
}

void SyncBridge::OnMessage(std::string_view topic, std::string_view payload) {
    Post(Kind::Message, false, topic, payload, false);
}

void SyncBridge::Post(Kind kind, bool flag, std::string_view text, std::string_view payload,
                      bool awaited) {
    bool wake = false;
    std::uint64_t ticket = 0;
    {
        std::unique_lock lock(mutex_);
        // Full is checked before the append, so a batch can pass its limits by one call; while it
        // is full, the worker waits for TakeBatch to swap it out.
        taken_.wait(lock, [this] { return !filling_.Full(); });
        Batch& batch = filling_;
        const auto offset = static_cast<std::uint32_t>(batch.bytes.size());
        batch.bytes.append(text);
        batch.bytes.push_back('\0');
        batch.bytes.append(payload);
        batch.bytes.push_back('\0');
        batch.calls.push_back(Call{kind, flag, awaited, offset,
                                   static_cast<std::uint32_t>(text.size()),
                                   static_cast<std::uint32_t>(payload.size())});
        if (awaited) {
            // Awaited calls run in posting order, so this call has run once awaitedRun_ reaches
            // its ticket.
            ticket = ++awaitedPosted_;
        }
        // Only the first call after TakeBatch found nothing waiting triggers wake_; TakeBatch
        // clears the flag when it comes up empty.
        wake = !wakeOutstanding_;
        wakeOutstanding_ = true;
    }
    posted_.notify_one();
    if (wake && wake_) {
        wake_();
    }
    if (awaited) {
        std::unique_lock lock(mutex_);
        ran_.wait(lock, [this, ticket] { return awaitedRun_ >= ticket; });
    }
}

bool SyncBridge::TakeBatch(std::chrono::microseconds wait) {
    {
        std::unique_lock lock(mutex_);
        if (filling_.calls.empty() && wait.count() > 0) {
            posted_.wait_for(lock, wait, [this] { return !filling_.calls.empty(); });
        }
        if (filling_.calls.empty()) {
            // The next call the worker makes wakes the main thread again.
            wakeOutstanding_ = false;
            return false;
        }
        // After the swap, the emptied serving_ becomes the worker's new filling_.
        serving_.Clear();
        std::swap(serving_, filling_);
    }
    next_ = 0;
    // Unblocks a worker waiting in Post for room in a full batch.
    taken_.notify_one();
    return true;
}

bool SyncBridge::ProcessCalls(std::chrono::microseconds wait) {
    // A call that runs a nested event loop (a dialog) must not see later calls run inside
    // it: they wait until it has returned.
    if (busy_) {
        return false;
    }
    const Serving serving(busy_);
    const auto deadline = std::chrono::steady_clock::now() + kServeBudget;
    bool ran = false;
    for (;;) {
        // A new batch is taken only after every call of the current one has run, and only the
        // first take in this call may wait.
        if (next_ == serving_.calls.size() &&
            !TakeBatch(ran ? std::chrono::microseconds(0) : wait)) {
            return ran;
        }
        // Taken before it runs.
        const Call call = serving_.calls[next_++];
        Run(call);
        ran = true;
        // After a call the worker waited for, the event loop gets a turn, as it would
        // between two calls made one at a time; only messages run back to back.
        if (call.awaited) {
            {
                const std::lock_guard lock(mutex_);
                ++awaitedRun_;
            }
            ran_.notify_one();
        }
        // Returning early leaves wakeOutstanding_ set, so the worker will not wake the main
        // thread; wake_ is called here to schedule the rest.
        if (call.awaited || std::chrono::steady_clock::now() >= deadline) {
            if (wake_) {
                wake_();
            }
            return true;
        }
    }
}

void SyncBridge::Run(const Call& call) {
    // The views point into serving_.bytes, which stays unchanged while the call runs because a
    // nested ProcessCalls returns at once.
    const std::string_view text(serving_.bytes.data() + call.textOffset, call.textLength);
    switch (call.kind) {
        case Kind::Log:
            target_.OnWorkerLog(text);
            break;
        case Kind::State:
            target_.OnConnectionState(call.flag);
            break;
        case Kind::Registration:
            target_.OnRegistrationResult(call.flag);
            break;
        case Kind::Message: {
            const std::string_view payload(
                serving_.bytes.data() + call.textOffset + call.textLength + 1, call.payloadLength);
            target_.OnMessage(text, payload);
            break;
        }
    }
}

void SyncBridge::WaitForWorker(TThreadMQTT& worker) {
    worker.RequestTermination();
    // The worker is served in short slices until its thread body ends; after Join, every call left
    // in either batch is drained.
    while (!worker.Finished()) {
        ProcessCalls(kWorkerEndPoll);
    }
    worker.Join();
    while (ProcessCalls()) {
    }
}

}  // namespace nocturna
