#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nocturna {

// The network server's topic scheme for one application, and the downlink request it
// accepts on the tx topic.

// Base-station messages live under their own tree; only this exact prefix selects them.
inline constexpr std::string_view kLbsTopicFilter = "lbs/#";
inline constexpr std::string_view kLbsTopicPrefix = "lbs/";

// How device topics end; anything else on a device topic is an uplink.
inline constexpr std::string_view kRxSuffix = "/rx";
inline constexpr std::string_view kAckSuffix = "/ack";
inline constexpr std::string_view kJoinSuffix = "/join";
inline constexpr std::string_view kErrorSuffix = "/error";
inline constexpr std::string_view kTxSuffix = "/tx";

inline constexpr std::size_t kDeviceTopicCount = 4;

// "application/" + appId + "/device/+/" + rx, ack, join, error — in the order they are
// subscribed after login.
std::array<std::string, kDeviceTopicCount> DeviceSubscriptionTopics(std::string_view appId);

// "application/" + appId + "/device/" + devEuiText + "/tx".
std::string TxTopic(std::string_view appId, std::string_view devEuiText);

// Whether the topic begins with "lbs/" (case-sensitive).
bool IsLbsTopic(std::string_view topic);

// The downlink request, by plain concatenation with no escaping:
//   {"confirmed": false,"fPort": <fPort>,"reference":"<reference>","data": "<base64>"}
// The reference member and the comma behind it are left out when the reference is empty.
//
// The result is UTF-8 like every text inside the program. The network server receives the
// reference as code page 1251, so the publisher converts the whole text with
// Utf8ToCp1251 (storage/Cp1251.h) just before it hands it to the broker connection; the
// rest of the text is ASCII and passes unchanged.
std::string BuildTxJson(std::uint8_t fPort, std::string_view reference, std::string_view base64);

// The parts of a text BuildTxJson made (the reference in whatever code page it was
// converted to), as views into it; none for any other text.
struct TxJsonParts {
    bool confirmed = false;
    std::uint8_t fPort = 0;
    std::string_view reference;
    std::string_view base64;
};
std::optional<TxJsonParts> ParseTxJson(std::string_view json);

}  // namespace nocturna
