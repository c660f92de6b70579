#include "transport/MqttWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/MosquittoBroker.h"
#include "support/TempDir.h"
#include "transport/SyncBridge.h"

namespace nocturna {
namespace {

using testing::MosquittoBroker;
using testing::TempDir;

constexpr auto kPatience = std::chrono::seconds(15);

// Records what the worker tells the main thread; runs on the test's (main) thread through
// the bridge. Like the console, it registers on every new TCP connection.
class Probe final : public WorkerListener {
  public:
    TThreadMQTT* worker = nullptr;
    MQTT_REGISTRATION_PARAMS params;
    bool registerOnConnect = true;
    std::vector<std::string> logLines;
    std::vector<bool> connectionStates;
    std::vector<bool> registrations;
    std::vector<std::pair<std::string, std::string>> messages;
    std::vector<int> activityAtStateCall;
    std::uint8_t lastConnack = 0;

    void OnWorkerLog(std::string_view line) override { logLines.emplace_back(line); }
    void OnConnectionState(bool connected) override {
        connectionStates.push_back(connected);
        activityAtStateCall.push_back(worker->Activity());
        if (connected && registerOnConnect) {
            worker->Register(params);
        }
    }
    void OnRegistrationResult(bool registered) override {
        registrations.push_back(registered);
        lastConnack = worker->Client().ConnackCode();
    }
    void OnMessage(std::string_view topic, std::string_view payload) override {
        messages.emplace_back(topic, payload);
    }
    int Count(const std::vector<bool>& flags, bool value) const {
        return static_cast<int>(std::count(flags.begin(), flags.end(), value));
    }
};

class MqttWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!MosquittoBroker::Available()) {
            GTEST_SKIP() << "mosquitto is not installed";
        }
    }

    void StartWorker(const std::string& host, std::uint16_t port) {
        worker = std::make_unique<TThreadMQTT>(host, port, bridge);
        probe.worker = worker.get();
        worker->Start();
    }

    void TearDown() override {
        if (worker) {
            bridge.WaitForWorker(*worker);
        }
    }

    // Serves the worker's calls for the whole period, as the main thread's event loop would.
    void ServeFor(std::chrono::milliseconds period) {
        const auto until = std::chrono::steady_clock::now() + period;
        while (std::chrono::steady_clock::now() < until) {
            bridge.ProcessCalls(std::chrono::milliseconds(5));
        }
    }

    // Serves the worker's calls until the condition holds; false after the patience.
    bool ServeUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            bridge.ProcessCalls(std::chrono::milliseconds(5));
        }
        return true;
    }

    void Publish(const std::string& topic, const std::string& message, int qos,
                 const std::string& credentials = "") {
        const std::string command =
            "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker->Port()) + credentials +
            " -q " + std::to_string(qos) + " -t '" + topic + "' -m '" + message + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    TempDir dir;
    std::unique_ptr<MosquittoBroker> broker;
    Probe probe;
    SyncBridge bridge{probe};
    std::unique_ptr<TThreadMQTT> worker;
};

TEST_F(MqttWorkerTest, RegistersSubscribesAndReceivesAtBothQos) {
    broker = std::make_unique<MosquittoBroker>(dir / "broker");
    ASSERT_TRUE(broker->Start());
    probe.params.clientId = "Client_worker_test";
    StartWorker("127.0.0.1", broker->Port());
    ASSERT_TRUE(ServeUntil([&] { return !probe.registrations.empty(); }));
    EXPECT_EQ(probe.registrations, std::vector<bool>{true});
    EXPECT_TRUE(worker->IsLoggedIn());
    EXPECT_EQ(worker->Connections(), 1);

    worker->SubscribeTopic("application/1/device/+/rx");
    ASSERT_TRUE(ServeUntil([&] { return !probe.logLines.empty(); }));
    EXPECT_EQ(probe.logLines[0], "Успешная подписка: application/1/device/+/rx");

    Publish("application/1/device/0102030400003039/rx", R"({"devEUI":"0102030400003039"})", 0);
    Publish("application/1/device/0102030400003040/rx", "second", 1);
    ASSERT_TRUE(ServeUntil([&] { return probe.messages.size() == 2; }));
    EXPECT_EQ(probe.messages[0].first, "application/1/device/0102030400003039/rx");
    EXPECT_EQ(probe.messages[0].second, R"({"devEUI":"0102030400003039"})");
    EXPECT_EQ(probe.messages[1].second, "second");
    // The worker counts a message once the main thread has taken it.
    EXPECT_TRUE(ServeUntil([&] { return worker->MessagesReceived() == 2; }));
    EXPECT_GE(worker->Client().PacketsRead(), 3);  // CONNACK, SUBACK, two PUBLISH
}

TEST_F(MqttWorkerTest, PublishesThroughTheGlobalFamilyOnlyWhenRegistered) {
    broker = std::make_unique<MosquittoBroker>(dir / "broker");
    ASSERT_TRUE(broker->Start());
    probe.params.clientId = "Client_echo";
    probe.registerOnConnect = false;
    StartWorker("127.0.0.1", broker->Port());
    ASSERT_TRUE(ServeUntil([&] { return !probe.connectionStates.empty(); }));

    // Connected over TCP but not registered: the publish job is dropped, not an error.
    SetCurrentMqttWorker(worker.get());
    MqttPublish("echo/1", "too early");
    worker->Register(probe.params);
    ASSERT_TRUE(ServeUntil([&] { return !probe.registrations.empty(); }));
    EXPECT_EQ(worker->Published(), 0);
    EXPECT_EQ(worker->PublishErrors(), 0);

    MqttSubscribe("echo/#");
    ASSERT_TRUE(ServeUntil([&] { return !probe.logLines.empty(); }));
    MqttPublish("echo/1", "hello");
    ASSERT_TRUE(ServeUntil([&] { return !probe.messages.empty(); }));
    EXPECT_EQ(probe.messages[0], std::make_pair(std::string("echo/1"), std::string("hello")));
    EXPECT_EQ(worker->Published(), 1);

    SetCurrentMqttWorker(nullptr);
    MqttPublish("echo/1", "nobody sends this");  // no worker: nothing happens
    EXPECT_EQ(worker->Published(), 1);
}

TEST_F(MqttWorkerTest, RefusedLoginReportsAndRetries) {
    broker = std::make_unique<MosquittoBroker>(
        dir / "broker", MosquittoBroker::Options{{{"operator", "right"}}, {}});
    ASSERT_TRUE(broker->Start());
    probe.params.clientId = "Client_refused";
    probe.params.login = "operator";
    probe.params.password = "wrong";
    StartWorker("127.0.0.1", broker->Port());
    ASSERT_TRUE(ServeUntil([&] { return probe.registrations.size() >= 2; }));
    EXPECT_EQ(probe.Count(probe.registrations, true), 0);
    EXPECT_EQ(probe.lastConnack, 5);
    EXPECT_GE(probe.Count(probe.connectionStates, false), 1) << "each refusal drops the link";
    EXPECT_GE(worker->Connections(), 2) << "and the worker connects again by itself";
}

// A broker that refuses the password must not be hammered: the worker waits longer after
// each refusal, so ten seconds see a handful of attempts, not thousands.
TEST_F(MqttWorkerTest, WrongPasswordGivesAHandfulOfAttemptsInTenSeconds) {
    broker = std::make_unique<MosquittoBroker>(
        dir / "broker", MosquittoBroker::Options{{{"operator", "right"}}, {}});
    ASSERT_TRUE(broker->Start());
    probe.params.clientId = "Client_backoff";
    probe.params.login = "operator";
    probe.params.password = "wrong";
    StartWorker("127.0.0.1", broker->Port());
    ServeFor(std::chrono::seconds(10));
    // Attempts at about 0, 1, 3 and 7 seconds (each wait a fifth either way).
    EXPECT_GE(worker->ConnectAttempts(), 3);
    EXPECT_LE(worker->ConnectAttempts(), 5);
    EXPECT_EQ(probe.Count(probe.registrations, true), 0);
    EXPECT_EQ(probe.Count(probe.registrations, false), worker->Connections());
    EXPECT_EQ(worker->Activity(), kActivityInitialising) << "waiting to try again";
}

// A port nobody listens on: each attempt waits out its 2001 polls, then the worker pauses
// longer and longer before the next one.
TEST_F(MqttWorkerTest, RefusedTcpIsRetriedWithGrowingPauses) {
    const std::uint16_t closedPort = MosquittoBroker(dir / "unused").Port();
    StartWorker("127.0.0.1", closedPort);
    ServeFor(std::chrono::seconds(10));
    // Attempts start at about 0, 3 and 7 seconds; without pauses there would be five.
    EXPECT_GE(worker->ConnectAttempts(), 2);
    EXPECT_LE(worker->ConnectAttempts(), 3);
    EXPECT_EQ(worker->Connections(), 0);
    EXPECT_TRUE(probe.connectionStates.empty()) << "a TCP wait expiry is not reported";
    EXPECT_EQ(worker->Activity(), kActivityInitialising);
}

// A retained message too long for the buffer comes back on every connection; it is
// dropped with one log line and traffic goes on over the same connection.
TEST_F(MqttWorkerTest, RetainedOversizedMessageIsDroppedAndTrafficGoesOn) {
    broker = std::make_unique<MosquittoBroker>(dir / "broker");
    ASSERT_TRUE(broker->Start());
    const auto big = dir / "big.json";
    { std::ofstream(big) << std::string(70 * 1024, 'x'); }
    const std::string retain = "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker->Port()) +
                               " -r -t lamps/big -f " + big.string();
    ASSERT_EQ(std::system(retain.c_str()), 0);

    probe.params.clientId = "Client_retained";
    StartWorker("127.0.0.1", broker->Port());
    ASSERT_TRUE(ServeUntil([&] { return probe.registrations.size() == 1; }));
    worker->SubscribeTopic("lamps/#");
    ASSERT_TRUE(ServeUntil([&] { return probe.logLines.size() == 2; }));
    EXPECT_EQ(probe.logLines[0], "Успешная подписка: lamps/#");
    EXPECT_EQ(probe.logLines[1],
              "Отброшено сообщение MQTT длиной 71695 байт: больше буфера приёма, топик lamps/big");
    Publish("lamps/1", "normal", 0);
    ASSERT_TRUE(ServeUntil([&] { return probe.messages.size() == 1; }));
    EXPECT_EQ(probe.messages[0].second, "normal");
    EXPECT_EQ(probe.registrations, std::vector<bool>{true});
    EXPECT_EQ(worker->Connections(), 1);
    EXPECT_EQ(worker->Client().PacketsDropped(), 1);
}

// A publish or subscription the client cannot send is reported by topic and counted; the
// jobs are not retried.
TEST_F(MqttWorkerTest, PublishAndSubscribeFailuresAreLoggedAndCounted) {
    broker = std::make_unique<MosquittoBroker>(dir / "broker");
    ASSERT_TRUE(broker->Start());
    probe.params.clientId = "Client_failures";
    StartWorker("127.0.0.1", broker->Port());
    ASSERT_TRUE(ServeUntil([&] { return probe.registrations.size() == 1; }));
    const std::string longTopic(20000, 't');  // does not fit the packet buffer
    worker->SubscribeTopic(longTopic);
    worker->UnsubscribeTopic(longTopic);
    worker->PublishText("lamps/1", std::string(20000, 'p'));
    worker->PublishText("lamps/2", "fits");
    ASSERT_TRUE(ServeUntil([&] { return worker->Published() == 1; }));
    ASSERT_TRUE(ServeUntil([&] { return probe.logLines.size() == 3; }));
    EXPECT_EQ(probe.logLines[0], "Ошибка подписки: " + longTopic);
    EXPECT_EQ(probe.logLines[1], "Ошибка отписки: " + longTopic);
    EXPECT_EQ(probe.logLines[2], "Ошибка публикации: lamps/1");
    EXPECT_EQ(worker->PublishErrors(), 1);
    EXPECT_EQ(worker->Published(), 1);
    EXPECT_TRUE(worker->IsLoggedIn()) << "a refused job leaves the connection alone";
}

// Two consoles with one client ID: the broker drops the older session whenever the other
// logs in. Both wait longer after each lost session, so they settle instead of knocking
// each other off hundreds of times a second, and each tells its operator once.
TEST_F(MqttWorkerTest, TwoClientsWithOneIdSettleAndAreTold) {
    broker = std::make_unique<MosquittoBroker>(dir / "broker");
    ASSERT_TRUE(broker->Start());
    probe.params.clientId = "Client_twin";
    Probe twinProbe;
    twinProbe.params.clientId = "Client_twin";
    SyncBridge twinBridge{twinProbe};
    TThreadMQTT twin("127.0.0.1", broker->Port(), twinBridge);
    twinProbe.worker = &twin;
    StartWorker("127.0.0.1", broker->Port());
    ASSERT_TRUE(ServeUntil([&] { return probe.registrations.size() == 1; }));
    twin.Start();

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    while (std::chrono::steady_clock::now() < until) {
        bridge.ProcessCalls(std::chrono::milliseconds(2));
        twinBridge.ProcessCalls(std::chrono::milliseconds(2));
    }
    for (const auto* side : {&probe, &twinProbe}) {
        EXPECT_LE(side->worker->Connections(), 8);
        EXPECT_EQ(std::count(side->logLines.begin(), side->logLines.end(), kTakenOverText), 1);
        EXPECT_TRUE(side->worker->ConnectionTakenOver());
    }
    twinBridge.WaitForWorker(twin);
}

TEST_F(MqttWorkerTest, ReconnectsAndResubscribesAfterABrokerRestart) {
    broker = std::make_unique<MosquittoBroker>(dir / "broker");
    ASSERT_TRUE(broker->Start());
    probe.params.clientId = "Client_restart";
    StartWorker("127.0.0.1", broker->Port());
    ASSERT_TRUE(ServeUntil([&] { return probe.registrations.size() == 1; }));
    worker->SubscribeTopic("lamps/#");
    ASSERT_TRUE(ServeUntil([&] { return probe.logLines.size() == 1; }));
    Publish("lamps/1", "before", 0);
    ASSERT_TRUE(ServeUntil([&] { return probe.messages.size() == 1; }));

    broker->Stop();
    ASSERT_TRUE(ServeUntil([&] { return probe.Count(probe.connectionStates, false) >= 1; }));
    ASSERT_TRUE(broker->Start());
    ASSERT_TRUE(ServeUntil([&] { return probe.Count(probe.registrations, true) == 2; }));
    EXPECT_EQ(worker->Connections(), 2);
    worker->SubscribeTopic("lamps/#");
    ASSERT_TRUE(ServeUntil([&] { return probe.logLines.size() == 2; }));
    Publish("lamps/2", "after", 0);
    ASSERT_TRUE(ServeUntil([&] { return probe.messages.size() == 2; }));
    EXPECT_EQ(probe.messages[1].second, "after");
}

TEST_F(MqttWorkerTest, UnresolvableHostEndsTheWorker) {
    StartWorker("no-such-broker.invalid", 1883);
    ASSERT_TRUE(ServeUntil([&] { return worker->Finished(); }));
    ASSERT_EQ(probe.connectionStates, (std::vector<bool>{false, false}));
    EXPECT_EQ(probe.activityAtStateCall[0], kActivityOpenFailed);
    EXPECT_EQ(worker->Activity(), kActivityIdle);
    EXPECT_EQ(worker->Connections(), 0);
}

}  // namespace
}  // namespace nocturna
