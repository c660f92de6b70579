#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "transport/MqttClient.h"

namespace nocturna::testing {

// A plain subscriber that records what the broker delivers, polled from the test's thread.
class BrokerListener {
  public:
    using Message = std::pair<std::string, std::string>;

    BrokerListener() : message_(std::make_unique<MQTT_MESSAGE>()) {}

    bool Connect(std::uint16_t port, const std::string& clientId) {
        client_.SetServer("127.0.0.1", port);
        if (!client_.Open()) {
            return false;
        }
        bool open = false;
        for (int waited = 0; !open && waited < kOpenPatienceMs; ++waited) {
            open = client_.WaitOpen(1);
        }
        return open && client_.Connect(clientId, {}, {}) &&
               Until([this] { return client_.State() == kMqttConnected; });
    }
    bool Subscribe(const std::string& topic) { return client_.Subscribe(topic); }
    bool Publish(const std::string& topic, const std::string& payload) {
        return client_.Publish(
            topic, {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()});
    }
    // Publishes a probe on `topic`, which the subscription must cover, and waits for it to
    // come back: from then on the subscription is in place.
    bool Settle(const std::string& topic) {
        return Publish(topic, "probe") && Until([&] { return Received(topic, "probe"); });
    }

    // Takes what has arrived; false once the connection is gone.
    bool Poll() {
        do {
            if (!client_.Process(*message_)) {
                return false;
            }
            if (message_->length > 0) {
                messages.emplace_back(message_->Topic(), message_->Payload());
            }
        } while (client_.HasPendingInput());
        return true;
    }

    // Polls until the condition holds; false after the patience.
    bool Until(const std::function<bool()>& condition,
               std::chrono::seconds patience = std::chrono::seconds(15)) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline || !Poll()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    bool Received(const std::string& topic, const std::string& payload) const {
        return std::find(messages.begin(), messages.end(), Message(topic, payload)) !=
               messages.end();
    }
    std::size_t CountEndingWith(const std::string& suffix) const {
        return static_cast<std::size_t>(
            std::count_if(messages.begin(), messages.end(),
                          [&suffix](const Message& m) { return m.first.ends_with(suffix); }));
    }

    std::vector<Message> messages;

  private:
    static constexpr int kOpenPatienceMs = 5000;

    MQTTClient client_;
    std::unique_ptr<MQTT_MESSAGE> message_;
};

}  // namespace nocturna::testing
