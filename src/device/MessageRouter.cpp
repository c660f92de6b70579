/*
 * Routes each broker message by its topic. Station messages go whole to the optional station
 * handler. A device message is recognised by the devEUI member of its JSON and handed, by the end
 * of its topic, to the join, ack or error handler, or else decoded as an uplink. RouteUplink is a
 * second way in for uplinks already parsed from another server's format. Both uplink paths meet in
 * AfterUplink, which passes the decoded unit record to the history, unit list, map, alarm rules,
 * jobs, mode-set check and packet windows, in that order. Each sink is skipped while it is null.
 */
#include "device/MessageRouter.h"

#include <exception>
#include <string>

#include "device/DevEui.h"
#include "device/JoinLog.h"
#include "device/JsonExtract.h"
#include "device/Topics.h"
#include "storage/Cp1251.h"

namespace nocturna {
namespace {

// Found by plain search: the network server writes them without blanks.
constexpr std::string_view kAcknowledgedFalse = "acknowledged\":false";
constexpr std::string_view kAcknowledgedTrue = "acknowledged\":true";
// Fixed value plotted on the signal graph for each join; drawn with kJoinMark, it stands apart
// from the uplink points.
constexpr int kJoinSignal = 128;
constexpr std::string_view kReceptionSeparator = "  ";
// A radio-packets window whose Serial() returns this value receives the packets of every unit.
constexpr std::int64_t kAllUnits = -1;

// A topic shorter than the suffix gives false instead of an out-of-range substr, and an empty
// suffix always matches.
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Joins one text per reception of the unit, rssi or snr as chosen, each followed by " dB" and
// separated by two blanks; a unit with no receptions gives an empty text. If RssiText returns
// "-100" and "-97", the rssi text is "-100 dB  -97 dB". The snr text uses the decoder's decimal
// separator.
std::string ReceptionTexts(const BUS_LORA& unit, bool rssi, char decimalSeparator) {
    std::string text;
    for (std::int32_t i = 0; i < unit.receptionCount; ++i) {
        if (i > 0) {
            text += kReceptionSeparator;
        }
        const Reception& reception = unit.receptions[static_cast<std::size_t>(i)];
        text +=
            (rssi ? RssiText(reception.rssi) : SnrText(reception.snr, decimalSeparator)) + " dB";
    }
    return text;
}

}  // namespace

// joinFile_ takes the data folder from context_, not from the moved-from argument; this works
// because context_ is declared before joinFile_ and so is initialised first.
MessageRouter::MessageRouter(Context context)
    : context_(std::move(context)), joinFile_(context_.dataFolder / kJoinFileName) {}

void MessageRouter::RouteMessage(std::string_view topic, std::string_view payload) {
    LinkSinks& sinks = context_.sinks;
    // Topic logging echoes the topic and payload before any filtering, so station messages and
    // payloads without a devEUI are logged as well.
    if (context_.settings.logTopics) {
        sinks.Debug("topic: " + Cp1251ToUtf8(topic));
        sinks.Debug("msg: " + Cp1251ToUtf8(payload));
    }
    // Station messages never reach the device branches. An exception from the handler is caught
    // here, so it does not leave RouteMessage.
    if (topic.starts_with(kLbsTopicPrefix)) {
        if (context_.stations) {
            try {
                context_.stations(topic, payload);
            } catch (const std::exception&) {
                // A message the station registry cannot take produces no station.
            }
        }
        return;
    }
    // A payload whose devEUI is missing or empty cannot be tied to a unit and goes no further.
    const std::string devEuiText = GetJsonString(payload, "devEUI");
    if (devEuiText.empty()) {
        return;
    }
    const std::uint32_t serial = SerialFromDevEUIText(devEuiText);
    sinks.Debug("devEUI=" + Cp1251ToUtf8(devEuiText) + " SN=" + std::to_string(serial));
    // The per-unit log shows the raw message only while it is set to this unit's serial.
    if (sinks.unitMqttLog != nullptr && sinks.unitMqttLog->Serial() == serial) {
        sinks.unitMqttLog->ShowMessage(Cp1251ToUtf8(topic), Cp1251ToUtf8(payload));
    }
    // Any topic that matches none of the join, ack or error suffixes is decoded as an uplink.
    if (EndsWith(topic, kJoinSuffix)) {
        OnJoin(payload, serial);
        if (sinks.history != nullptr) {
            sinks.history->UnitJoined(DevEuiFromText(devEuiText));
        }
    } else if (EndsWith(topic, kAckSuffix)) {
        // OnAck feeds the sent-packets window and RecordAck feeds the history, each on its own, so
        // the history still hears of acks while the window is closed.
        OnAck(payload, serial);
        RecordAck(payload, devEuiText);
    } else if (EndsWith(topic, kErrorSuffix)) {
        OnError(payload, serial);
        if (sinks.history != nullptr) {
            sinks.history->CommandEnded(DevEuiFromText(devEuiText), CommandOutcome::SendFailed,
                                        Cp1251ToUtf8(GetJsonString(payload, "error")));
        }
    } else {
        OnUplink(payload);
    }
}

// The graph point is added before the registry reset. A join the registry rejects by throwing
// therefore still shows on the graph, but it is neither listed nor written to the join file.
void MessageRouter::OnJoin(std::string_view payload, std::uint32_t serial) {
    if (context_.sinks.signal != nullptr) {
        context_.sinks.signal->AddSignalSample(kJoinSignal, kJoinMark);
    }
    try {
        context_.registry.ResetOnJoin(payload);
    } catch (const std::exception&) {
        return;
    }
    const JoinRecord record{serial, context_.clock.LocalNow()};
    if (context_.sinks.join != nullptr) {
        context_.sinks.join->AddJoin(record);
    }
    // Written after the window is told, and whether or not the window is open, so the file records
    // every join the registry accepted.
    AppendJoin(joinFile_, record);
}

// The false marker is tested first, so a payload that carries both markers counts as refused. An
// ack with neither marker produces only the debug line.
void MessageRouter::OnAck(std::string_view payload, std::uint32_t serial) {
    context_.sinks.Debug("ACK: " + std::to_string(serial));
    SentPacketsSink* sent = context_.sinks.sentPackets;
    if (sent == nullptr) {
        return;
    }
    const std::string reference = Cp1251ToUtf8(GetJsonString(payload, "reference"));
    if (payload.find(kAcknowledgedFalse) != std::string_view::npos) {
        sent->AddRow({context_.clock.LocalNow(), serial, "ACK: FALSE", reference, kAckFalseColour});
    } else if (payload.find(kAcknowledgedTrue) != std::string_view::npos) {
        sent->AddRow({context_.clock.LocalNow(), serial, "ACK: TRUE", reference, kAckTrueColour});
    }
}

void MessageRouter::RecordAck(std::string_view payload, std::string_view devEuiText) {
    UnitHistorySink* history = context_.sinks.history;
    if (history == nullptr) {
        return;
    }
    // The same test as OnAck: refusal wins when both markers appear, and a payload with neither
    // marker gives no history entry.
    const bool refused = payload.find(kAcknowledgedFalse) != std::string_view::npos;
    if (!refused && payload.find(kAcknowledgedTrue) == std::string_view::npos) {
        return;
    }
    history->CommandEnded(DevEuiFromText(devEuiText),
                          refused ? CommandOutcome::NotAcknowledged : CommandOutcome::Acknowledged,
                          Cp1251ToUtf8(GetJsonString(payload, "reference")));
}

// Errors are drawn in the false-ack colour in the sent-packets window.
void MessageRouter::OnError(std::string_view payload, std::uint32_t serial) {
    context_.sinks.Debug("ERROR: " + std::to_string(serial));
    if (SentPacketsSink* sent = context_.sinks.sentPackets) {
        sent->AddRow({context_.clock.LocalNow(), serial, "ERROR",
                      Cp1251ToUtf8(GetJsonString(payload, "error")), kAckFalseColour});
    }
}

// Follows RouteMessage's device path for an uplink that is already parsed. The legacy JSON is
// built only for the debug panel or for the unit's log window. For example, with topic logging off
// and the log window set to another serial, no JSON is written.
void MessageRouter::RouteUplink(std::string_view topic, const UplinkFacts& uplink) {
    if (uplink.devEui.empty()) {
        return;
    }
    LinkSinks& sinks = context_.sinks;
    const std::uint32_t serial = SerialFromDevEUIText(uplink.devEui);
    const bool unitLog = sinks.unitMqttLog != nullptr && sinks.unitMqttLog->Serial() == serial;
    std::string json;  // ASCII: the same in code page 1251 and UTF-8
    if (context_.settings.logTopics || unitLog) {
        WriteLegacyUplinkJson(uplink, json);
    }
    if (context_.settings.logTopics) {
        sinks.Debug("topic: " + Cp1251ToUtf8(topic));
        sinks.Debug("msg: " + json);
    }
    // Logged on every uplink, with topic logging on or off, just as in RouteMessage.
    sinks.Debug("devEUI=" + uplink.devEui + " SN=" + std::to_string(serial));
    if (unitLog) {
        sinks.unitMqttLog->ShowMessage(Cp1251ToUtf8(topic), json);
    }
    BUS_LORA* unit = nullptr;
    // If the decoder throws, or returns null, the uplink reaches no sink.
    try {
        unit = context_.decoder.Decode(uplink);
    } catch (const std::exception&) {
        return;
    }
    if (unit != nullptr) {
        AfterUplink(*unit);
    }
}

// Decodes the raw legacy payload. As in RouteUplink, a throw or a null result ends the routing
// here.
void MessageRouter::OnUplink(std::string_view payload) {
    BUS_LORA* unit = nullptr;
    try {
        unit = context_.decoder.Decode(payload);
    } catch (const std::exception&) {
        return;
    }
    if (unit != nullptr) {
        AfterUplink(*unit);
    }
}

// The sinks are called while the record still carries its mode flags; the two steps below clear
// those flags afterwards.
void MessageRouter::AfterUplink(BUS_LORA& unit) {
    if (context_.sinks.history != nullptr) {
        context_.sinks.history->UnitReported(unit);
    }
    if (context_.sinks.unitList != nullptr) {
        context_.sinks.unitList->UpdateUnitInList(unit);
    }
    if (context_.sinks.map != nullptr) {
        context_.sinks.map->UnitChanged(unit);
    }
    if (context_.sinks.reports != nullptr) {
        context_.sinks.reports->UnitReported(unit);
    }
    // A clock far enough off makes the decoder send the set-time command, which runs the
    // mode-set check before it; the jobs still hear of the report.
    if (unit.modeReportForJobs) {
        TellJobsOfMode(unit);
    }
    if (unit.modeReceived) {
        SettleReportedMode(unit);
    }
    ShowInPacketWindows(unit);
}

// The flag is cleared first, so each report reaches the jobs only once; without job hooks the flag
// is still cleared. Dimming is passed as -1 when the uplink carried none.
void MessageRouter::TellJobsOfMode(BUS_LORA& unit) {
    unit.modeReportForJobs = false;
    if (context_.jobs != nullptr) {
        const std::int32_t dimming = unit.dimming.received ? unit.dimming.value : -1;
        context_.jobs->OnModeReport(unit.devEui, unit.mode.value, dimming);
        context_.jobs->OnStateReport(unit.devEui);
    }
}

// Clears the flag, then compares the reported mode with the standing order for this serial. The
// order is sent again only on a mismatch: an entry with mode 1 and a report of mode 0 sends the
// mode-set command, while a report of mode 1 sends nothing. The serial is cast because the
// mode-set list is keyed by int32.
void MessageRouter::SettleReportedMode(BUS_LORA& unit) {
    unit.modeReceived = false;
    const auto serial = static_cast<std::int32_t>(unit.SerialNumber());
    const ModeSetEntry* wanted = context_.modeSets.FindBySerial(serial);
    if (wanted != nullptr && wanted->mode != unit.mode.value) {
        context_.commands.SendModeSetCommand(unit, *wanted);
    }
}

// The row is built once and the same row goes to every window that shows all units or this serial.
// Nothing is built while no radio-packets window is open.
void MessageRouter::ShowInPacketWindows(const BUS_LORA& unit) {
    if (context_.sinks.radioPackets.empty()) {
        return;
    }
    RadioPacketRow row;
    row.time = context_.clock.LocalNow();
    row.serial = unit.SerialNumber();
    row.serialText = std::to_string(row.serial);
    const char separator = context_.decoder.DecimalSeparator();
    row.rssiText = ReceptionTexts(unit, true, separator);
    row.snrText = ReceptionTexts(unit, false, separator);
    row.packetText = unit.packetText;
    row.infoText = unit.infoText;
    try {
        for (RadioPacketsSink* window : context_.sinks.radioPackets) {
            if (window->Serial() == kAllUnits || window->Serial() == row.serial) {
                window->AddPacket(row);
            }
        }
    } catch (const std::exception&) {
        // A window that fails to take the packet ends the hand-out; routing goes on.
    }
}

}  // namespace nocturna
