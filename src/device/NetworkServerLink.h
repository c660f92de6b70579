#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "device/DownlinkPublisher.h"
#include "device/LinkSinks.h"
#include "device/RandomSource.h"
#include "device/ServerFormat.h"
#include "device/ServerMessage.h"
#include "device/TtsDeviceIds.h"
#include "storage/Clock.h"

namespace nocturna {

// The one place that knows the network server's MQTT shape. Everything above it (router,
// decoder, registry, jobs, windows) speaks the legacy shape: each message of another format
// is translated into the legacy topic and JSON the router takes, and each legacy downlink the
// command sender publishes is translated into the format's own. With the legacy format both
// directions pass through untouched, byte for byte. An uplink, the bulk of the traffic, is
// handed on as the facts read from its message when there is an uplink handler: the message is
// parsed once, and the legacy JSON is written only for a panel that shows it.
//
// Acks: the legacy server hands the downlink's "reference" back. The others do not, so each
// downlink carries an id of the console's own where the server returns one (v4: the queue
// item id; The Things Stack: a correlation id) and v3 acks are matched in the order the
// downlinks went to the unit; the translated ack then names the reference again.
class NetworkServerLink final : public DownlinkPublisher {
  public:
    using Handler = std::function<void(std::string_view topic, std::string_view payload)>;
    // Takes an uplink with its legacy rx topic (MessageRouter::RouteUplink).
    using UplinkHandler = std::function<void(std::string_view topic, const UplinkFacts& uplink)>;

    struct Context {
        DownlinkPublisher& broker;
        LinkSinks& sinks;
        Clock& clock;
        RandomSource& random;
        std::filesystem::path dataFolder;  // kTtsDeviceFileName
        Handler route;                     // the message router
        UplinkHandler routeUplink = {};    // none: uplinks go to `route` as legacy JSON
    };

    explicit NetworkServerLink(Context context);

    // The format and application of the next connection; forgets what waited for acks.
    void Use(ServerFormat format, std::string_view appId);
    ServerFormat Format() const { return format_; }
    std::vector<std::string> SubscriptionTopics() const;

    // The periodic timer's step: writes the device ids learned since the last write, at most
    // once every TtsDeviceIds::kSaveIntervalMs; the rest are written when the link goes.
    void Tick();

    // One received message of the device topics (and of "lbs/", which passes untouched).
    void Receive(std::string_view topic, std::string_view payload);

    bool IsLoggedIn() const override;
    // Takes the legacy downlink (topic ".../device/DEVEUI/tx", the text BuildTxJson made)
    // and publishes it in the format's shape.
    void Publish(std::string_view topic, std::string_view payload) override;
    // A The Things Stack device whose id has not been heard yet cannot be addressed: the
    // command sender refuses the command at once with this text.
    std::string RefusalFor(std::string_view devEuiText) const override;

    // The debug line of a dropped message, at most once a minute for each kind of fault.
    static constexpr std::uint64_t kDropReportIntervalMs = 60'000;

  private:
    void Translate(std::string_view topic, std::string_view payload);
    void RouteUplink(const ServerEvent& event);
    void RouteJoin(const ServerEvent& event);
    void RouteAck(const ServerEvent& event);
    void RouteError(const ServerEvent& event);
    void Drop(ServerDrop reason, std::string_view topic);
    // The legacy topic of the unit's message into topic_.
    void WriteLegacyTopic(std::string_view devEui, std::string_view suffix);
    // The reference a downlink was sent with, by the ack's correlation; empty when unknown.
    std::string TakeReference(const ServerEvent& event);
    void Remember(std::string key, std::string_view reference);
    std::string NewQueueItemId();

    Context context_;
    ServerFormat format_ = ServerFormat::Legacy;
    std::string appId_;
    std::string legacyTopicPrefix_;  // "application/{app}/device/"
    ServerMessageParser parser_;
    ServerEvent event_;  // reused for every message
    std::string topic_;  // the translated message, reused
    std::string json_;
    TtsDeviceIds ttsIds_;
    // Correlation id (v4 queue item, The Things Stack correlation) -> reference, oldest first
    // out when too many wait.
    std::unordered_map<std::string, std::string> byCorrelation_;
    std::deque<std::string> correlationOrder_;
    // v3: per DevEUI the references of downlinks not acked yet, in sending order.
    std::unordered_map<std::string, std::deque<std::string>> byOrder_;
    std::uint64_t downlinkCounter_ = 0;
    std::array<std::uint64_t, static_cast<std::size_t>(ServerDrop::Count)> lastDropReport_{};
    std::array<bool, static_cast<std::size_t>(ServerDrop::Count)> dropReported_{};
};

// The correlation ids the console puts into its The Things Stack downlinks begin so.
inline constexpr std::string_view kCorrelationPrefix = "nocturna:down:";

}  // namespace nocturna
