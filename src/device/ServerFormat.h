#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nocturna {

// The network server whose MQTT shape the console speaks ("SETUP/NetworkServer").
enum class ServerFormat {
    Legacy,  // ChirpStack's application server before v3.11: ".../rx", ".../tx"
    Event,   // ChirpStack v3.11 and later v3: ".../event/up", ".../command/down"
    V4,      // ChirpStack v4: the event topics, an application UUID, camelCase JSON
    Tts,     // The Things Stack v3: "v3/{app}/devices/{id}/up", ".../down/push"
};

inline constexpr std::string_view kLegacyFormatName = "legacy";
inline constexpr std::string_view kEventFormatName = "event";
inline constexpr std::string_view kV4FormatName = "v4";
inline constexpr std::string_view kTtsFormatName = "tts";

// The setting's text of a format, and back; an unknown text is none.
std::string_view ServerFormatName(ServerFormat format);
std::optional<ServerFormat> ServerFormatFromName(std::string_view name);
// As the setting is read: an unknown or empty text keeps what existing installations use.
ServerFormat ServerFormatOrLegacy(std::string_view name);

// Every format in the order the settings window offers them.
std::vector<ServerFormat> AllServerFormats();

// The Things Stack speaks MQTT 3.1.1 only; the others take the console's 3.1.
bool NeedsMqtt311(ServerFormat format);

// The device topics subscribed after login, in order. Legacy gives exactly
// DeviceSubscriptionTopics (rx, ack, join, error).
std::vector<std::string> FormatSubscriptionTopics(ServerFormat format, std::string_view appId);

// Where a downlink to one device goes: ".../tx", ".../command/down" or ".../down/push"
// (`device` is the DevEUI text, or The Things Stack's device id).
std::string FormatDownlinkTopic(ServerFormat format, std::string_view appId,
                                std::string_view device);

}  // namespace nocturna
