#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/Site.h"
#include "sim/StationConnection.h"
#include "storage/Clock.h"
#include "transport/MqttClient.h"

namespace nocturna::sim {

// The site's connections to the broker: the network server's integration (the console's
// own MQTT client: it publishes the units' events and receives the downlink requests and
// station commands), and one connection per base station for its retained tree.
class SiteLink final : public SiteOutput {
  public:
    using MessageHandler = std::function<void(std::string_view topic, std::string_view payload)>;

    struct Settings {
        std::string host;
        std::uint16_t port = 0;
        std::string clientId;  // at most 23 characters; stations append their own
        std::vector<std::string> subscriptions;
        std::vector<std::string> stationIds;
        unsigned timeoutMs = 5000;  // for each connection to be made
    };

    SiteLink(Settings settings, Clock& clock);
    ~SiteLink() override;

    // Makes every connection and subscribes; false (and nothing left open) on any failure.
    bool Connect();
    bool Connected() const { return connected_; }
    // Hands every received message to the handler and keeps the connections alive; false
    // once a connection is lost (everything is then closed).
    bool Poll(const MessageHandler& handler);
    // Whether received bytes wait, so the caller need not pause.
    bool HasPendingInput();
    // An orderly end of every connection.
    void Disconnect();

    void PublishServer(std::string_view topic, std::string_view payload) override;
    void PublishStation(std::size_t station, const StationMessage& message) override;

  private:
    bool ConnectServer();
    bool ConnectStations();
    void Drop();

    Settings settings_;
    Clock& clock_;
    MQTTClient client_;
    std::unique_ptr<MQTT_MESSAGE> message_;
    std::vector<std::unique_ptr<StationConnection>> stations_;
    bool connected_ = false;
    std::uint64_t lastStationService_ = 0;
};

}  // namespace nocturna::sim
