#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/ServerFormat.h"
#include "device/UplinkFacts.h"

namespace nocturna {

// One message of a network server in any format beyond the legacy one, read into the facts
// the router works with. The JSON is parsed by simdjson (validating, bounded, no exceptions).

enum class ServerEventKind { Uplink, Join, Ack, Error, Ignored };

// Why a message was dropped; each kind is reported on its own.
enum class ServerDrop : std::uint8_t {
    NotJson,      // damaged or not JSON at all
    OtherShape,   // JSON, but not the shape this format's topic carries
    NoDevEui,     // no DevEUI, or one that is not 8 bytes
    BadBase64,    // a payload or an identifier in Base64 that does not decode
    BadNumber,    // a number member holding something else (a UUID, a text, a fraction)
    BadDeviceId,  // The Things Stack's device id with characters it never uses
    Count,
};

std::string_view ServerDropText(ServerDrop drop);

// The facts of one message; the uplink's part is what the router takes as it is.
struct ServerEvent : UplinkFacts {
    ServerEventKind kind = ServerEventKind::Ignored;
    std::string deviceId;  // The Things Stack's device id; empty for the others
    bool acknowledged = false;
    // What ties an ack or a failure to its downlink: v4's queue item id, one of The Things
    // Stack's correlation ids; empty where the server has none (v3: matched by order).
    std::vector<std::string> correlation;
    std::string errorText;  // UTF-8

    // Empties every fact and keeps the buffers, for the next message.
    void Clear();
};

// The event a topic's last part names, for each format (ChirpStack's ".../event/NAME",
// The Things Stack's ".../devices/ID/NAME"); Ignored for the events the console has no use
// for, and none for a topic that is not a device topic of the format at all.
std::optional<ServerEventKind> EventKindOfTopic(ServerFormat format, std::string_view topic);

// Reads one message; none with the reason when it must be dropped. Reuses its buffers:
// one parser per message stream.
class ServerMessageParser {
  public:
    ServerMessageParser();
    ~ServerMessageParser();
    ServerMessageParser(const ServerMessageParser&) = delete;
    ServerMessageParser& operator=(const ServerMessageParser&) = delete;

    // `kind` from EventKindOfTopic. On success `event` holds the message's facts.
    std::optional<ServerDrop> Parse(ServerFormat format, ServerEventKind kind,
                                    std::string_view topic, std::string_view payload,
                                    ServerEvent& event);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Strict Base64 (standard alphabet, "=" only as the last one or two characters).
bool IsStrictBase64(std::string_view text);

}  // namespace nocturna
