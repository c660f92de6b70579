#include "device/Topics.h"

namespace nocturna {
namespace {

constexpr std::string_view kApplicationPrefix = "application/";
constexpr std::string_view kDeviceInfix = "/device/";
constexpr std::string_view kAnyDevice = "+";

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

}  // namespace nocturna
