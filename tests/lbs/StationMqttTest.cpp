// The base-station branch end to end over a real broker: a station's client publishes its
// state, the console's worker takes it in through the registry, and the relay automation's
// switch command travels back to the station's client.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/Topics.h"
#include "lbs/LbsTopics.h"
#include "lbs/RelayAutomation.h"
#include "lbs/StationRouting.h"
#include "storage/ManualClock.h"
#include "storage/SettingsCatalogue.h"
#include "support/MosquittoBroker.h"
#include "support/TempDir.h"
#include "transport/MqttWorker.h"
#include "transport/SyncBridge.h"

namespace nocturna {
namespace {

using testing::MosquittoBroker;
using testing::TempDir;

constexpr auto kPatience = std::chrono::seconds(20);
constexpr auto kServeSlice = std::chrono::milliseconds(2);
constexpr std::string_view kStationId = "0102030405A6B7C8";
constexpr std::string_view kStationIdText = "0102030405a6b7c8";

// One MQTT client on its own worker thread: registers on connect, subscribes to one filter
// after registering, and records what arrives. What it receives goes to onMessage too.
class Client final : public WorkerListener {
  public:
    Client(std::string clientId, std::string filter)
        : clientId_(std::move(clientId)), filter_(std::move(filter)) {}

    void Start(std::uint16_t port) {
        worker = std::make_unique<TThreadMQTT>("127.0.0.1", port, bridge);
        worker->Start();
    }
    void Stop() {
        if (worker) {
            bridge.WaitForWorker(*worker);
        }
    }

    void OnWorkerLog(std::string_view) override {}
    void OnConnectionState(bool connected) override {
        if (connected) {
            MQTT_REGISTRATION_PARAMS params;
            params.clientId = clientId_;
            worker->Register(params);
        }
    }
    void OnRegistrationResult(bool registered) override {
        if (registered) {
            worker->SubscribeTopic(filter_);
        }
    }
    void OnMessage(std::string_view topic, std::string_view payload) override {
        received.emplace_back(topic, payload);
        if (onMessage) {
            onMessage(topic, payload);
        }
    }

    bool Received(std::string_view topic, std::string_view payload) const {
        for (const auto& [t, p] : received) {
            if (t == topic && p == payload) {
                return true;
            }
        }
        return false;
    }

    SyncBridge bridge{*this};
    std::unique_ptr<TThreadMQTT> worker;
    std::vector<std::pair<std::string, std::string>> received;
    std::function<void(std::string_view, std::string_view)> onMessage;

  private:
    std::string clientId_;
    std::string filter_;
};

// The console's side of the publish interface.
class WorkerPublisher final : public StationPublisher {
  public:
    explicit WorkerPublisher(TThreadMQTT& worker) : worker_(worker) {}
    void Publish(std::string_view topic, std::string_view text) override {
        worker_.PublishText(topic, text);
    }

  private:
    TThreadMQTT& worker_;
};

class StationMqttTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!MosquittoBroker::Available()) {
            GTEST_SKIP() << "mosquitto is not installed";
        }
        broker = std::make_unique<MosquittoBroker>(dir / "broker");
        ASSERT_TRUE(broker->Start());
        clock.SetStandardBiasMinutes(-180);
    }
    void TearDown() override {
        console.Stop();
        station.Stop();
    }

    // Serves both workers' calls on this (main) thread until the condition holds.
    bool ServeUntil(const std::function<bool()>& condition,
                    const std::function<void()>& eachRound = {}) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            if (eachRound) {
                eachRound();
            }
            for (int i = 0; i < 25; ++i) {
                console.bridge.ProcessCalls(kServeSlice);
                station.bridge.ProcessCalls(kServeSlice);
            }
        }
        return true;
    }

    std::string StationTopic(std::string_view rest) const {
        return "lbs/" + std::string(kStationId) + "/" + std::string(rest);
    }

    TempDir dir;
    std::unique_ptr<MosquittoBroker> broker;
    ManualClock clock;
    Client console{"Client_console", std::string(kLbsTopicFilter)};
    Client station{"Client_station", "lbs/#"};
};

TEST_F(StationMqttTest, StationStateArrivesAndTheScheduleSwitchesItsRelay) {
    TFastIniFile settings(dir / "Kandela.ini");
    settings.WriteBool(kStationIdText, settings::kRelayKeys[0], true);
    LORA_BASE_STATION_LIST stations({dir.Path(), &settings, nullptr, clock});
    StationSinks sinks;
    StationRouting routing(stations, sinks);
    console.onMessage = routing.AsHandler();

    console.Start(broker->Port());
    station.Start(broker->Port());

    // The station repeats its state until the console holds it and the station's client
    // hears its own echo, which proves both subscriptions are in force.
    const std::string quality = StationTopic("QLT");
    const std::string state = StationTopic("do/1/STT");
    const std::string qualityPayload = "0@1700000000123";
    const auto stationHeard = [&] {
        const LORA_BASE_STATION* record = stations.FindByText(kStationId);
        return record != nullptr && record->IsOnLine() && console.Received(state, "0") &&
               station.Received(quality, qualityPayload);
    };
    ASSERT_TRUE(ServeUntil(stationHeard, [&] {
        if (station.worker->IsLoggedIn()) {
            station.worker->PublishText(quality, qualityPayload);
            station.worker->PublishText(state, "0");
        }
    }));
    LORA_BASE_STATION* record = stations.FindByText(kStationId);
    EXPECT_EQ(record->statusTime, 1700000000 + 10800);
    EXPECT_TRUE(record->bySchedule[0]);

    // A reading from another client implementation, with a decimal comma.
    const std::string meterTopic = StationTopic("em/SN42/UA");
    const std::string command = "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker->Port()) +
                                " -t '" + meterTopic + "' -m '230,5@1700000000123'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(ServeUntil([&] { return console.Received(meterTopic, "230,5@1700000000123"); }));
    EXPECT_EQ(record->meters[0].Name(), "SN42");
    EXPECT_DOUBLE_EQ(record->meters[0].values[0].value, 230.5);

    // 21:00: the default schedule wants relay 1 on, the station reports it off.
    WorkerPublisher publisher(*console.worker);
    RelayAutomation automation(stations, publisher, clock);
    clock.SetLocal({2024, 6, 1, 21, 0, 0, 0});
    automation.Tick();
    const std::string crl = "lbs/" + std::string(kStationIdText) + "/do/1/CRL";
    ASSERT_TRUE(ServeUntil([&] { return station.Received(crl, "1"); }));
    EXPECT_TRUE(record->outputs[0].state);
}

}  // namespace
}  // namespace nocturna
