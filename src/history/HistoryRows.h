#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace nocturna {

// Milliseconds since 1970-01-01 00:00 UTC: every time the history keeps.
using HistoryTimeMs = std::int64_t;

// A unit's DevEUI or a gateway's ID, most significant byte first (the same bytes as the
// device link's DevEui and GatewayId and the base stations' StationId).
using HistoryId = std::array<std::uint8_t, 8>;

// The plain rows the history keeps. Values a unit did not report stay empty and are kept
// as NULL. Numbers are kept to the resolution given beside them; finer digits are rounded.

// One decoded uplink.
struct UplinkRow {
    HistoryTimeMs time = 0;
    HistoryId devEui{};
    std::uint32_t serial = 0;  // bytes 4 to 7 of the DevEUI; filled in by the store
    std::optional<bool> lampOn;
    std::optional<int> dimming;         // %
    std::optional<double> power;        // W, to 0.1
    std::optional<double> voltage;      // V, to 0.1
    std::optional<double> temperature;  // °C, to 0.01
    std::optional<int> mode;
    std::optional<std::int64_t> clockError;  // s, the unit's clock less the console's
    std::optional<HistoryId> bestStation;    // the gateway of the strongest reception
    std::optional<int> rssi;                 // dBm of the strongest reception
    std::optional<double> snr;               // dB of the strongest reception, to 0.1
    int stations = 0;                        // how many stations heard the uplink
    // The network server's frame counter of the uplink, where its format gives one: with
    // the DevEUI and the time it names the message, so a history shared by several
    // consoles keeps it once. The history file of one console does not keep it.
    std::optional<std::uint32_t> frameCounter;

    friend bool operator==(const UplinkRow&, const UplinkRow&) = default;
};

// A unit joined the network.
struct JoinRow {
    HistoryTimeMs time = 0;
    HistoryId devEui{};
    std::uint32_t serial = 0;  // filled in by the store

    friend bool operator==(const JoinRow&, const JoinRow&) = default;
};

// What happened to a command or to the job that sent it.
enum class CommandEvent : int {
    Sent = 0,
    Acknowledged = 1,
    NotAcknowledged = 2,
    SendFailed = 3,
    JobDone = 4,
    JobFailed = 5,
    JobCancelled = 6,
};

struct CommandRow {
    HistoryTimeMs time = 0;
    HistoryId devEui{};
    std::uint32_t serial = 0;  // filled in by the store
    CommandEvent event = CommandEvent::Sent;
    std::string text;  // the command's reference, the job's name or the error

    friend bool operator==(const CommandRow&, const CommandRow&) = default;
};

// One value of a base station's meter, as received.
struct MeterRow {
    HistoryTimeMs time = 0;
    HistoryId station{};
    std::string meter;  // the meter's serial number as the station names it
    std::string code;   // the value's code: "UA", "PS", "ESAP", ...
    double value = 0.0;

    friend bool operator==(const MeterRow&, const MeterRow&) = default;
};

enum class SwitchKind : int { Relay = 0, Input = 1 };

// A base station's relay or input changed.
struct SwitchRow {
    HistoryTimeMs time = 0;
    HistoryId station{};
    SwitchKind kind = SwitchKind::Relay;
    int index = 0;  // 0-based relay or input
    int state = 0;  // relay: 1 on, 0 off; input: the reported value

    friend bool operator==(const SwitchRow&, const SwitchRow&) = default;
};

// A base station went off line or came back.
struct StationStateRow {
    HistoryTimeMs time = 0;
    HistoryId station{};
    bool onLine = false;

    friend bool operator==(const StationStateRow&, const StationStateRow&) = default;
};

using HistoryRecord =
    std::variant<UplinkRow, JoinRow, CommandRow, MeterRow, SwitchRow, StationStateRow>;

// The kinds, in the order of HistoryRecord's alternatives.
enum class HistoryKind : int {
    Uplink = 0,
    Join = 1,
    Command = 2,
    Meter = 3,
    Switch = 4,
    StationState = 5,
};
inline constexpr int kHistoryKindCount = 6;

inline HistoryKind KindOf(const HistoryRecord& record) {
    return static_cast<HistoryKind>(record.index());
}

// Bytes 4 to 7 read big-endian, as a unit's serial number.
std::uint32_t HistorySerial(const HistoryId& devEui);

// 16 hexadecimal digits: lower case for a DevEUI, upper case for a gateway, as the
// windows show them.
std::string HistoryIdText(const HistoryId& id, bool upperCase);

}  // namespace nocturna
