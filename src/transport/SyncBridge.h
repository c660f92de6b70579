#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "transport/WorkerListener.h"

namespace nocturna {

class TThreadMQTT;

// Carries the worker's calls to the main thread and runs them there strictly in the order
// the worker made them: log lines, connection states, registration results and received
// messages. For a log line, a connection state or a registration result the worker waits
// until the main thread has run it. A received message is appended to a batch instead and
// the worker goes on reading; it blocks only while a full batch waits behind the one the
// main thread is running. So a burst costs one hand-over per batch rather than a thread
// round trip per message, and memory stays bounded.
//
// The main thread serves calls with ProcessCalls (from its event loop, woken through
// `wake`) and, while it waits for the worker to end, with WaitForWorker. A call is taken
// before it runs, and a nested event loop inside a running call does not serve others, so
// no call runs twice or out of order.
class SyncBridge final : public WorkerListener {
  public:
    // Calls handed over in one batch at most.
    static constexpr std::size_t kMaxBatchCalls = 4096;
    static constexpr std::size_t kMaxBatchBytes = 2 * 1024 * 1024;
    // One ProcessCalls runs calls for about this long, then lets the event loop paint and
    // wakes itself again.
    static constexpr std::chrono::milliseconds kServeBudget{20};

    // wake is called on the worker's thread when calls wait and no wake is outstanding;
    // the main thread's event loop uses it to schedule ProcessCalls. It may be empty when
    // the main thread polls.
    explicit SyncBridge(WorkerListener& target, std::function<void()> wake = {});

    void OnWorkerLog(std::string_view line) override;
    void OnConnectionState(bool connected) override;
    void OnRegistrationResult(bool registered) override;
    void OnMessage(std::string_view topic, std::string_view payload) override;

    // Main thread: runs waiting calls in order, waiting up to `wait` for the first one.
    // True when a call ran.
    bool ProcessCalls(std::chrono::microseconds wait = std::chrono::microseconds(0));
    // Main thread: requests the worker's end and serves its calls until it has ended and
    // every call it made has run.
    void WaitForWorker(TThreadMQTT& worker);

  private:
    enum class Kind : std::uint8_t { Log, State, Registration, Message };

    struct Call {
        Kind kind;
        bool flag;
        bool awaited;              // the worker waits until it has run
        std::uint32_t textOffset;  // the log line, or the topic then the payload
        std::uint32_t textLength;
        std::uint32_t payloadLength;
    };

    struct Batch {
        std::vector<Call> calls;
        std::string bytes;  // the texts, each followed by a zero byte
        bool Full() const {
            return calls.size() >= kMaxBatchCalls || bytes.size() >= kMaxBatchBytes;
        }
        void Clear() {
            calls.clear();
            bytes.clear();
        }
    };

    // Appends a call; an awaited one returns only after the main thread has run it.
    void Post(Kind kind, bool flag, std::string_view text, std::string_view payload, bool awaited);
    // Takes the worker's batch when the one being run is done; false when nothing waits.
    bool TakeBatch(std::chrono::microseconds wait);
    void Run(const Call& call);

    WorkerListener& target_;
    std::function<void()> wake_;

    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable taken_;
    std::condition_variable ran_;
    std::uint64_t awaitedPosted_ = 0;
    std::uint64_t awaitedRun_ = 0;
    Batch filling_;  // the worker appends here, under the mutex
    bool wakeOutstanding_ = false;

    // Main thread only.
    Batch serving_;
    std::size_t next_ = 0;
    bool busy_ = false;
};

}  // namespace nocturna
