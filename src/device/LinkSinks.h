#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/DevEui.h"
#include "storage/Clock.h"

namespace nocturna {

class BUS_LORA;

// The windows and panels that the device link feeds. The core defines these small
// interfaces; the Qt side implements them. A null sink means that window is not open.

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Uplinks are black on the graph whatever its own line colour.
inline constexpr Rgb kUplinkMark{0, 0, 0};
inline constexpr Rgb kJoinMark{0, 198, 0};
inline constexpr Rgb kDownlinkMark{255, 0, 0};
inline constexpr Rgb kAckFalseColour{255, 0, 0};
inline constexpr Rgb kAckTrueColour{0, 255, 0};

// The main window's message panel and program log.
class DebugSink {
  public:
    virtual ~DebugSink() = default;
    virtual void AddDebugLine(std::string_view line) = 0;
};

// The signal graph: one point per call; a mark colours the point.
class SignalSink {
  public:
    virtual ~SignalSink() = default;
    virtual void AddSignalSample(int value, std::optional<Rgb> mark) = 0;
};

// The main window's device list, and the map object of the unit when the map shows it.
class UnitListSink {
  public:
    virtual ~UnitListSink() = default;
    virtual void UpdateUnitInList(BUS_LORA& unit) = 0;
};

// The map window.
class MapSink {
  public:
    virtual ~MapSink() = default;
    // A gateway (16 upper-case hex digits) heard a unit: its station is available.
    virtual void GatewayHeard(std::string_view gatewayText) = 0;
    // A unit reported: its links are refreshed when they are shown.
    virtual void UnitHeard(const DevEui& devEui) = 0;
    // A unit's record changed.
    virtual void UnitChanged(BUS_LORA& unit) = 0;
};

// The per-unit MQTT log window: shows the messages of the one serial it is set to.
class UnitMqttLogSink {
  public:
    virtual ~UnitMqttLogSink() = default;
    virtual std::uint32_t Serial() const = 0;
    virtual void ShowMessage(std::string_view topic, std::string_view payload) = 0;
};

// One row of the sent-packets window.
struct SentPacketRow {
    LocalDateTime time;
    std::uint32_t serial = 0;
    std::string kind;  // "SEND", "ACK: TRUE", "ACK: FALSE", "ERROR"
    std::string text;  // reference or error text
    std::optional<Rgb> colour;
};

class SentPacketsSink {
  public:
    virtual ~SentPacketsSink() = default;
    virtual void AddRow(const SentPacketRow& row) = 0;
};

// One row of a radio-packets window.
struct RadioPacketRow {
    LocalDateTime time;
    std::uint32_t serial = 0;
    std::string serialText;
    std::string rssiText;  // every reception's rssi + " dB", joined with two blanks
    std::string snrText;   // every reception's snr + " dB", joined with two blanks
    std::string packetText;
    std::string infoText;
};

class RadioPacketsSink {
  public:
    virtual ~RadioPacketsSink() = default;
    // -1 shows every unit.
    virtual std::int64_t Serial() const = 0;
    virtual void AddPacket(const RadioPacketRow& row) = 0;
};

// The join-messages window.
struct JoinRecord {
    std::uint32_t serial = 0;
    LocalDateTime time;
};

class JoinSink {
  public:
    virtual ~JoinSink() = default;
    virtual void AddJoin(const JoinRecord& record) = 0;
};

// The main window's status bar.
class StatusSink {
  public:
    virtual ~StatusSink() = default;
    virtual void SetStatusText(int field, std::string_view text) = 0;
};

// The core's own watchers of every decoded uplink (the alarm rules), beside the windows.
class UnitReportSink {
  public:
    virtual ~UnitReportSink() = default;
    virtual void UnitReported(const BUS_LORA& unit) = 0;
};

// What became of a command the console sent, as the history keeps it.
enum class CommandOutcome { Sent, Acknowledged, NotAcknowledged, SendFailed };

// The history: every decoded uplink, join and command as it happens. Calls come on the
// main thread and must return at once.
class UnitHistorySink {
  public:
    virtual ~UnitHistorySink() = default;
    // After the uplink is decoded into the unit's record.
    virtual void UnitReported(const BUS_LORA& unit) = 0;
    virtual void UnitJoined(const DevEui& devEui) = 0;
    // text: the command's reference, or the error.
    virtual void CommandEnded(const DevEui& devEui, CommandOutcome outcome,
                              std::string_view text) = 0;
};

// Everything the router and the decoder may feed; windows register and unregister here.
struct LinkSinks {
    DebugSink* debug = nullptr;
    SignalSink* signal = nullptr;
    UnitListSink* unitList = nullptr;
    MapSink* map = nullptr;
    UnitMqttLogSink* unitMqttLog = nullptr;
    SentPacketsSink* sentPackets = nullptr;
    std::vector<RadioPacketsSink*> radioPackets;
    JoinSink* join = nullptr;
    StatusSink* status = nullptr;
    UnitReportSink* reports = nullptr;
    UnitHistorySink* history = nullptr;

    void Debug(std::string_view line) const {
        if (debug != nullptr) {
            debug->AddDebugLine(line);
        }
    }
};

}  // namespace nocturna
