#include "transport/SyncBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace nocturna {
namespace {

using namespace std::chrono_literals;

// Writes down every call as one text, in the order the main thread runs them.
class Recorder final : public WorkerListener {
  public:
    std::vector<std::string> calls;
    std::function<void(std::string_view)> onLog;

    void OnWorkerLog(std::string_view line) override {
        calls.push_back("log " + std::string(line));
        if (onLog) {
            onLog(line);
        }
    }
    void OnConnectionState(bool connected) override {
        calls.push_back(connected ? "state 1" : "state 0");
    }
    void OnRegistrationResult(bool registered) override {
        calls.push_back(registered ? "registration 1" : "registration 0");
    }
    void OnMessage(std::string_view topic, std::string_view payload) override {
        // The payload may be read as text ending in a zero byte.
        calls.push_back(std::string(topic) + "=" + payload.data());
    }
};

void ServeUntil(SyncBridge& bridge, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        bridge.ProcessCalls(1ms);
    }
}

// Messages travel in batches, the other calls one at a time, and the main thread sees them
// all in the order the worker made them.
TEST(SyncBridge, CallsOfEveryKindRunInTheOrderMade) {
    Recorder recorder;
    SyncBridge bridge(recorder);
    constexpr int kMessages = 3 * static_cast<int>(SyncBridge::kMaxBatchCalls) + 7;
    std::vector<std::string> expected = {"state 1", "registration 1"};
    for (int i = 0; i < kMessages; ++i) {
        expected.push_back("t/" + std::to_string(i) + "=" + std::to_string(i * 7));
        if (i == kMessages / 2) {
            expected.push_back("log half way");
        }
    }
    expected.push_back("state 0");

    std::thread worker([&bridge] {
        bridge.OnConnectionState(true);
        bridge.OnRegistrationResult(true);
        for (int i = 0; i < kMessages; ++i) {
            bridge.OnMessage("t/" + std::to_string(i), std::to_string(i * 7));
            if (i == kMessages / 2) {
                bridge.OnWorkerLog("half way");
            }
        }
        bridge.OnConnectionState(false);
    });
    ServeUntil(bridge, [&] { return recorder.calls.size() == expected.size(); });
    worker.join();
    EXPECT_EQ(recorder.calls, expected);
}

// A log line, a state or a registration result returns to the worker only once the main
// thread has run it.
TEST(SyncBridge, WorkerWaitsForItsOtherCallsToRun) {
    Recorder recorder;
    SyncBridge bridge(recorder);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        bridge.OnWorkerLog("wait for me");
        returned = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(returned);
    ServeUntil(bridge, [&] { return returned.load(); });
    worker.join();
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"log wait for me"});
}

// A running call that opens a nested event loop (a dialog) must not see the next call run
// inside it, nor itself run a second time.
TEST(SyncBridge, NestedServingRunsNothing) {
    Recorder recorder;
    SyncBridge bridge(recorder);
    bool nestedRan = true;
    recorder.onLog = [&](std::string_view line) {
        if (line == "first") {
            nestedRan = bridge.ProcessCalls();
        }
    };
    std::thread worker([&bridge] {
        bridge.OnMessage("m", "1");
        bridge.OnMessage("m", "2");
        bridge.OnWorkerLog("first");
    });
    std::thread later([&bridge] {
        std::this_thread::sleep_for(50ms);
        bridge.OnMessage("m", "3");
    });
    ServeUntil(bridge, [&] { return recorder.calls.size() == 4; });
    worker.join();
    later.join();
    EXPECT_FALSE(nestedRan);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"m=1", "m=2", "log first", "m=3"}));
}

// While the main thread is busy the worker fills one batch and then waits, so memory stays
// bounded however fast messages come.
TEST(SyncBridge, WorkerWaitsWhenABatchIsFull) {
    Recorder recorder;
    SyncBridge bridge(recorder);
    constexpr std::size_t kMessages = SyncBridge::kMaxBatchCalls * 3;
    std::atomic<std::size_t> posted{0};
    std::thread worker([&] {
        for (std::size_t i = 0; i < kMessages; ++i) {
            bridge.OnMessage("t", "x");
            ++posted;
        }
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(posted.load(), SyncBridge::kMaxBatchCalls);
    ServeUntil(bridge, [&] { return recorder.calls.size() == kMessages; });
    worker.join();
    EXPECT_EQ(recorder.calls.size(), kMessages);
}

// The event loop is woken once for a run of calls, not once per call.
TEST(SyncBridge, WakesOncePerRunOfCalls) {
    Recorder recorder;
    std::atomic<int> wakes{0};
    SyncBridge bridge(recorder, [&wakes] { ++wakes; });
    std::thread worker([&bridge] {
        for (int i = 0; i < 100; ++i) {
            bridge.OnMessage("t", std::to_string(i));
        }
    });
    worker.join();
    EXPECT_EQ(wakes.load(), 1);
    while (bridge.ProcessCalls()) {
    }
    EXPECT_EQ(recorder.calls.size(), 100u);
    bridge.OnMessage("t", "again");
    EXPECT_EQ(wakes.load(), 2);
}

}  // namespace
}  // namespace nocturna
