#include "transport/SyncBridge.h"

#include <thread>

#include "transport/MqttWorker.h"

namespace nocturna {
namespace {

// Both sides spin this long before they sleep: a message handed over in a burst is taken
// within microseconds instead of two thread wake-ups.
constexpr auto kSpin = std::chrono::microseconds(50);
constexpr auto kWorkerEndPoll = std::chrono::milliseconds(1);

template <typename Done>
bool SpinUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

SyncBridge::SyncBridge(WorkerListener& target, std::function<void()> wake)
    : target_(target), wake_(std::move(wake)) {}

void SyncBridge::OnWorkerLog(std::string_view line) {
    Call(Kind::Log, false, line, nullptr);
}

void SyncBridge::OnConnectionState(bool connected) {
    Call(Kind::State, connected, {}, nullptr);
}

void SyncBridge::OnRegistrationResult(bool registered) {
    Call(Kind::Registration, registered, {}, nullptr);
}

void SyncBridge::OnMessage(const MQTT_MESSAGE& message) {
    Call(Kind::Message, false, {}, &message);
}

void SyncBridge::Call(Kind kind, bool flag, std::string_view line, const MQTT_MESSAGE* message) {
    {
        const std::lock_guard lock(mutex_);
        kind_ = kind;
        flag_ = flag;
        line_.assign(line);
        message_ = message;
        pending_.store(true, std::memory_order_release);
    }
    posted_.notify_one();
    if (wake_) {
        wake_();
    }
    if (SpinUntil([this] { return !pending_.load(std::memory_order_acquire); })) {
        return;
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return kind_ == Kind::None; });
}

bool SyncBridge::ProcessCalls(std::chrono::microseconds wait) {
    if (wait.count() > 0) {
        SpinUntil([this] { return pending_.load(std::memory_order_acquire); });
    }
    std::unique_lock lock(mutex_);
    if (kind_ == Kind::None) {
        if (wait.count() == 0 ||
            !posted_.wait_for(lock, wait, [this] { return kind_ != Kind::None; })) {
            return false;
        }
    }
    const Kind kind = kind_;
    const bool flag = flag_;
    const std::string line = std::move(line_);
    const MQTT_MESSAGE* message = message_;
    lock.unlock();

    // The worker waits meanwhile, so the message it handed over stays as it is.
    switch (kind) {
        case Kind::Log:
            target_.OnWorkerLog(line);
            break;
        case Kind::State:
            target_.OnConnectionState(flag);
            break;
        case Kind::Registration:
            target_.OnRegistrationResult(flag);
            break;
        case Kind::Message:
            target_.OnMessage(*message);
            break;
        case Kind::None:
            break;
    }

    lock.lock();
    kind_ = Kind::None;
    message_ = nullptr;
    pending_.store(false, std::memory_order_release);
    lock.unlock();
    done_.notify_one();
    return true;
}

void SyncBridge::WaitForWorker(TThreadMQTT& worker) {
    worker.RequestTermination();
    while (!worker.Finished()) {
        ProcessCalls(kWorkerEndPoll);
    }
    worker.Join();
}

}  // namespace nocturna
