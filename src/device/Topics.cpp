/*
 * Builds the topic names and the downlink request text for one application's devices, and reads
 * such a request back. Each device topic comes from DeviceTopic, which joins the fixed prefix, the
 * application id, the device part and a suffix. BuildTxJson and ParseTxJson must match literal for
 * literal: the parser accepts only the exact spacing and member order the builder writes, plus a
 * confirmed flag of true.
 */
#include "device/Topics.h"

namespace nocturna {
namespace {

constexpr std::string_view kApplicationPrefix = "application/";
constexpr std::string_view kDeviceInfix = "/device/";
constexpr std::string_view kAnyDevice = "+";

// Reserves the exact final length first, so the five appends never reallocate; for appId "app",
// device "+" and kRxSuffix the result is "application/app/device/+/rx".
std::string DeviceTopic(std::string_view appId, std::string_view device, std::string_view suffix) {
    std::string topic;
    topic.reserve(kApplicationPrefix.size() + appId.size() + kDeviceInfix.size() + device.size() +
                  suffix.size());
    topic += kApplicationPrefix;
    topic += appId;
    topic += kDeviceInfix;
    topic += device;
    topic += suffix;
    return topic;
}

}  // namespace

// The "+" single-level wildcard stands in for the device part, so one subscription per suffix
// covers every device of the application; the array order is the suffix order listed here.
std::array<std::string, kDeviceTopicCount> DeviceSubscriptionTopics(std::string_view appId) {
    return {
        DeviceTopic(appId, kAnyDevice, kRxSuffix),
        DeviceTopic(appId, kAnyDevice, kAckSuffix),
        DeviceTopic(appId, kAnyDevice, kJoinSuffix),
        DeviceTopic(appId, kAnyDevice, kErrorSuffix),
    };
}

std::string TxTopic(std::string_view appId, std::string_view devEuiText) {
    return DeviceTopic(appId, devEuiText, kTxSuffix);
}

bool IsLbsTopic(std::string_view topic) {
    return topic.starts_with(kLbsTopicPrefix);
}

// For fPort 2, reference "r1" and base64 "AQI=" this yields {"confirmed": false,"fPort":
// 2,"reference":"r1","data": "AQI="}; the spacing is part of what ParseTxJson checks.
std::string BuildTxJson(std::uint8_t fPort, std::string_view reference, std::string_view base64) {
    std::string json = "{\"confirmed\": false,\"fPort\": ";
    json += std::to_string(static_cast<unsigned>(fPort));
    json += ",";
    if (!reference.empty()) {
        json += "\"reference\":\"";
        json += reference;
        json += "\",";
    }
    json += "\"data\": \"";
    json += base64;
    json += "\"}";
    return json;
}

std::optional<TxJsonParts> ParseTxJson(std::string_view json) {
    constexpr std::string_view kConfirmedFalse = "{\"confirmed\": false,\"fPort\": ";
    constexpr std::string_view kConfirmedTrue = "{\"confirmed\": true,\"fPort\": ";
    constexpr std::string_view kReference = "\"reference\":\"";
    constexpr std::string_view kReferenceEnd = "\",";
    constexpr std::string_view kData = "\"data\": \"";
    constexpr std::string_view kEnd = "\"}";
    constexpr unsigned kMaxPort = 255;
    TxJsonParts parts;
    if (json.starts_with(kConfirmedFalse)) {
        json.remove_prefix(kConfirmedFalse.size());
    } else if (json.starts_with(kConfirmedTrue)) {
        parts.confirmed = true;
        json.remove_prefix(kConfirmedTrue.size());
    } else {
        return std::nullopt;
    }
    // The loop stops once the value passes 255, so a long run of digits cannot overflow: "256,"
    // reads 2, 25, 256, stops, and is refused below; "0255," gives 255.
    unsigned port = 0;
    std::size_t digits = 0;
    while (digits < json.size() && json[digits] >= '0' && json[digits] <= '9' && port <= kMaxPort) {
        port = port * 10 + static_cast<unsigned>(json[digits] - '0');
        ++digits;
    }
    // The port must be followed directly by a comma, so a text that ends after the digits is
    // refused as well.
    if (digits == 0 || port > kMaxPort || digits >= json.size() || json[digits] != ',') {
        return std::nullopt;
    }
    parts.fPort = static_cast<std::uint8_t>(port);
    json.remove_prefix(digits + 1);
    // The payload is Base64 and holds no quote, so its member is the last one.
    const std::size_t data = json.rfind(kData);
    if (data == std::string_view::npos || !json.ends_with(kEnd)) {
        return std::nullopt;
    }
    // Anything between the port's comma and the data member must be exactly one reference member.
    if (data > 0) {
        const std::string_view member = json.substr(0, data);
        // The size test stops the opening quote of the suffix from being shared with the prefix:
        // the 14-character text "reference":", passes both affix tests but is shorter than 13 + 2
        // and is refused.
        if (!member.starts_with(kReference) || !member.ends_with(kReferenceEnd) ||
            member.size() < kReference.size() + kReferenceEnd.size()) {
            return std::nullopt;
        }
        parts.reference = member.substr(kReference.size(),
                                        member.size() - kReference.size() - kReferenceEnd.size());
    }
    const std::size_t start = data + kData.size();
    // Catches a data member whose closing quote is the same character as the final one, as in
    // "data": "} of 10 characters, where start is 9 and 9 + 2 exceeds 10.
    if (start + kEnd.size() > json.size()) {
        return std::nullopt;
    }
    parts.base64 = json.substr(start, json.size() - kEnd.size() - start);
    return parts;
}

}  // namespace nocturna
