/*
 * Keeps the console's MQTT connection and one broker connection per base station; Connect opens
 * them all together and Drop tears them all down together. Poll drains the console client's input
 * into the handler and services the stations at most every 100 ms. Any failure while connecting,
 * processing or servicing closes everything and clears connected_, so the publish methods do
 * nothing until Connect succeeds again.
 */
#include "sim/SiteLink.h"

#include <span>

namespace nocturna::sim {

namespace {

constexpr unsigned kStepMs = 10;
constexpr std::size_t kStationSuffixDigits = 6;
constexpr std::string_view kOfflineStatus = "1";
// Station connections only publish; what the broker sends them is ping answers, so they are
// looked at ten times a second, not on every turn of a city's thousand stations.
constexpr std::uint64_t kStationServiceMs = 100;

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

SiteLink::SiteLink(Settings settings, Clock& clock)
    : settings_(std::move(settings)),
      clock_(clock),
      client_(clock),
      message_(std::make_unique<MQTT_MESSAGE>()) {}

SiteLink::~SiteLink() {
    Disconnect();
}

bool SiteLink::Connect() {
    // Dropping first means a reconnect starts with no stale client or station connections left
    // over.
    Drop();
    connected_ = ConnectServer() && ConnectStations();
    if (!connected_) {
        Drop();
    }
    return connected_;
}

bool SiteLink::ConnectServer() {
    client_.SetServer(settings_.host, settings_.port);
    if (!client_.Open()) {
        return false;
    }
    bool open = false;
    // Waits for the socket in 10 ms steps; with the default 5000 ms timeout that is at most 500
    // waits.
    for (unsigned waited = 0; !open && waited < settings_.timeoutMs; waited += kStepMs) {
        open = client_.WaitOpen(kStepMs);
    }
    if (!open || !client_.Connect(settings_.clientId, {}, {})) {
        return false;
    }
    // Connect only sends the request, so input is processed until the state reads connected,
    // sleeping 10 ms between tries within the same timeout.
    for (unsigned waited = 0; client_.State() != kMqttConnected; waited += kStepMs) {
        if (waited >= settings_.timeoutMs || !client_.Process(*message_)) {
            return false;
        }
        clock_.SleepMs(kStepMs);
    }
    for (const std::string& topic : settings_.subscriptions) {
        if (!client_.Subscribe(topic)) {
            return false;
        }
    }
    return true;
}

bool SiteLink::ConnectStations() {
    for (const std::string& id : settings_.stationIds) {
        auto connection = std::make_unique<StationConnection>(clock_);
        // Each station's client id is the console id plus "_lbs" plus the last six characters of
        // the station id, so the ids differ per station.
        const std::string clientId =
            settings_.clientId + "_lbs" + id.substr(id.size() - kStationSuffixDigits);
        // The will sets the station's quality topic to the offline status "1" if its connection
        // ends without an orderly close.
        const StationConnection::Will will{"lbs/" + id + "/QLT", std::string(kOfflineStatus)};
        if (!connection->Open(settings_.host, settings_.port, clientId, will,
                              settings_.timeoutMs)) {
            return false;
        }
        stations_.push_back(std::move(connection));
    }
    return true;
}

bool SiteLink::Poll(const MessageHandler& handler) {
    if (!connected_) {
        return false;
    }
    // Processes at least once, then keeps going while bytes wait, so a burst of messages is handed
    // over in one Poll.
    do {
        if (!client_.Process(*message_)) {
            Drop();
            return false;
        }
        // Only steps that produced a message, with a non-zero length, reach the handler.
        if (message_->length > 0) {
            handler(message_->Topic(), message_->Payload());
        }
    } while (client_.HasPendingInput());
    const std::uint64_t now = clock_.TickMs();
    if (now - lastStationService_ < kStationServiceMs) {
        return true;
    }
    lastStationService_ = now;
    for (auto& station : stations_) {
        if (!station->Service()) {
            Drop();
            return false;
        }
    }
    return true;
}

bool SiteLink::HasPendingInput() {
    return connected_ && client_.HasPendingInput();
}

void SiteLink::PublishServer(std::string_view topic, std::string_view payload) {
    if (connected_) {
        client_.Publish(topic, Bytes(payload));
    }
}

void SiteLink::PublishStation(std::size_t station, const StationMessage& message) {
    if (connected_ && station < stations_.size()) {
        stations_[station]->Publish(message.topic, message.payload, message.retained);
    }
}

void SiteLink::Disconnect() {
    // Only an open link sends the orderly disconnects; Drop then closes the client and discards
    // the stations either way.
    if (connected_) {
        client_.Disconnect();
        for (auto& station : stations_) {
            station->Close();
        }
    }
    Drop();
}

void SiteLink::Drop() {
    client_.Close();
    stations_.clear();
    connected_ = false;
}

}  // namespace nocturna::sim
