#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "transport/WorkerListener.h"

namespace nocturna {

class TThreadMQTT;

// Runs the worker's calls on the main thread and makes the worker wait for them, so
// received messages are handled one after another in arrival order on the main thread.
// The worker calls the WorkerListener side; the main thread serves calls with
// ProcessCalls (from its event loop, woken through `wake`) and, while it waits for the
// worker to end, with WaitForWorker.
class SyncBridge final : public WorkerListener {
  public:
    // wake is called on the worker's thread whenever a call waits; the main thread's event
    // loop uses it to schedule ProcessCalls. It may be empty when the main thread polls.
    explicit SyncBridge(WorkerListener& target, std::function<void()> wake = {});

    void OnWorkerLog(std::string_view line) override;
    void OnConnectionState(bool connected) override;
    void OnRegistrationResult(bool registered) override;
    void OnMessage(const MQTT_MESSAGE& message) override;

    // Main thread: runs the waiting call, if any, waiting up to `wait` for one.
    // True when a call ran.
    bool ProcessCalls(std::chrono::microseconds wait = std::chrono::microseconds(0));
    // Main thread: requests the worker's end and serves its calls until it has ended.
    void WaitForWorker(TThreadMQTT& worker);

  private:
    enum class Kind { None, Log, State, Registration, Message };

    void Call(Kind kind, bool flag, std::string_view line, const MQTT_MESSAGE* message);

    WorkerListener& target_;
    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable done_;
    Kind kind_ = Kind::None;
    bool flag_ = false;
    std::string line_;
    const MQTT_MESSAGE* message_ = nullptr;
    std::atomic<bool> pending_{false};
};

}  // namespace nocturna
