/*
 * Maps each ServerFormat to its setting text and back, and builds the MQTT topics of each format:
 * the device event topics subscribed after login and the topic of a downlink to one device.
 * ChirpStack's v3 event shape and v4 share one topic layout under "application/{app}/device/" and
 * differ only in the name of the failure event. The Things Stack uses its own
 * "v3/{app}/devices/{id}/" layout. Legacy takes its topics from DeviceSubscriptionTopics and
 * TxTopic, so they are those the router already knows.
 */
#include "device/ServerFormat.h"

#include <array>

#include "device/Topics.h"

namespace nocturna {
namespace {

// v3 reports failures as "error" events; v4 as "log" events with a level.
constexpr std::array<std::string_view, 4> kEventEvents = {"up", "ack", "join", "error"};
constexpr std::array<std::string_view, 4> kV4Events = {"up", "ack", "join", "log"};
// The Things Stack sends acks and nacks on separate topics; a downlink that failed has a third
// topic of its own.
constexpr std::array<std::string_view, 5> kTtsEvents = {"up", "join", "down/ack", "down/nack",
                                                        "down/failed"};

std::string ChirpStackDevice(std::string_view appId, std::string_view device) {
    // With device "+" this is the single-level wildcard: app "a" gives "application/a/device/+/",
    // and the caller appends the event part.
    return "application/" + std::string(appId) + "/device/" + std::string(device) + "/";
}

std::string TtsDevice(std::string_view appId, std::string_view device) {
    return "v3/" + std::string(appId) + "/devices/" + std::string(device) + "/";
}

}  // namespace

std::string_view ServerFormatName(ServerFormat format) {
    switch (format) {
        case ServerFormat::Event:
            return kEventFormatName;
        case ServerFormat::V4:
            return kV4FormatName;
        case ServerFormat::Tts:
            return kTtsFormatName;
        // Legacy, and any value outside the named cases, fall through to the legacy name, so the
        // result is never empty.
        case ServerFormat::Legacy:
            break;
    }
    return kLegacyFormatName;
}

std::optional<ServerFormat> ServerFormatFromName(std::string_view name) {
    for (const ServerFormat format : AllServerFormats()) {
        // Names are compared exactly: "V4" matches nothing, and ServerFormatOrLegacy turns it into
        // Legacy.
        if (ServerFormatName(format) == name) {
            return format;
        }
    }
    return std::nullopt;
}

ServerFormat ServerFormatOrLegacy(std::string_view name) {
    return ServerFormatFromName(name).value_or(ServerFormat::Legacy);
}

std::vector<ServerFormat> AllServerFormats() {
    return {ServerFormat::Legacy, ServerFormat::Event, ServerFormat::V4, ServerFormat::Tts};
}

bool NeedsMqtt311(ServerFormat format) {
    return format == ServerFormat::Tts;
}

std::vector<std::string> FormatSubscriptionTopics(ServerFormat format, std::string_view appId) {
    std::vector<std::string> topics;
    switch (format) {
        case ServerFormat::Legacy:
            for (std::string& topic : DeviceSubscriptionTopics(appId)) {
                topics.push_back(std::move(topic));
            }
            break;
        case ServerFormat::Event:
        case ServerFormat::V4:
            for (const std::string_view event :
                 format == ServerFormat::V4 ? kV4Events : kEventEvents) {
                // V4 with app "a" gives four topics, the last one
                // "application/a/device/+/event/log"; the Event format gives ".../event/error" in
                // its place.
                topics.push_back(ChirpStackDevice(appId, "+") + "event/" + std::string(event));
            }
            break;
        case ServerFormat::Tts:
            for (const std::string_view event : kTtsEvents) {
                topics.push_back(TtsDevice(appId, "+") + std::string(event));
            }
            break;
    }
    return topics;
}

std::string FormatDownlinkTopic(ServerFormat format, std::string_view appId,
                                std::string_view device) {
    switch (format) {
        case ServerFormat::Event:
        case ServerFormat::V4:
            return ChirpStackDevice(appId, device) + "command/down";
        case ServerFormat::Tts:
            return TtsDevice(appId, device) + "down/push";
        case ServerFormat::Legacy:
            break;
    }
    // Legacy and out-of-range values both end here, so every value gets a downlink topic.
    return TxTopic(appId, device);
}

}  // namespace nocturna
