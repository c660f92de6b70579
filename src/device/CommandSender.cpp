/*
 * Turns each operator action into one downlink. The payload comes from the commands helpers, the
 * send line and reference go to the private Send, and Send hands them to PublishDownlink.
 * PublishDownlink checks the publisher's refusal, publishes the tx JSON and fans the result out to
 * the debug panel, per-unit MQTT log, signal graph, history and sent-packets window. A few
 * commands also change state as they go: SendSetTime consumes a pending mode report, VariedPeriod
 * repairs the live period settings, SearchByRadio writes the Find entry, and SendSerialChange
 * appends a SerNum.csv line.
 */
#include "device/CommandSender.h"

#include <algorithm>
#include <string>
#include <utility>

#include "device/Commands.h"
#include "device/SerNumLog.h"
#include "device/Topics.h"
#include "storage/Cp1251.h"
#include "storage/NumberText.h"
#include "storage/SettingsCatalogue.h"
#include "storage/TextCodecs.h"

namespace nocturna {

namespace {

constexpr std::string_view kPublishLinePrefix = "Публикация: ";
constexpr std::string_view kDataLinePrefix = "Данные: ";
// Kind column of the sent-packets window: SEND for a published command, ERROR for a refused one,
// which is also given kAckFalseColour.
constexpr std::string_view kSentKind = "SEND";
constexpr std::string_view kErrorKind = "ERROR";

// The downlink mark on the signal graph: a red spike between two zero points.
constexpr int kGraphBase = 0;
constexpr int kGraphSpike = 128;

// From this clock error on, a correction is no longer trusted and the clock is set outright.
constexpr std::int64_t kClockSetThreshold = 3600;
// The unit starts counting when the command arrives, about a second after it is built.
constexpr LocalSeconds kClockSetLead = 1;

// Divisor for BusProcent times the base period; 10 percent of 600 s gives a spread range of 60 s.
constexpr std::int64_t kPercent = 100;
// The second draw of the varied period: this value subtracts the spread, the other adds it.
constexpr std::uint32_t kSignChoices = 2;
constexpr std::uint32_t kSubtract = 1;

// Mode numbers as SendMode's switch compares them; any other int falls to the default and sends
// nothing.
constexpr std::int32_t kScheduleMode = static_cast<std::int32_t>(UnitMode::Schedule);
constexpr std::int32_t kPhotosensorMode = static_cast<std::int32_t>(UnitMode::Photosensor);
constexpr std::int32_t kManualMode = static_cast<std::int32_t>(UnitMode::Manual);

// Typed numbers: leading digits, 0 when none, only the low byte reaches the unit.
std::uint8_t TypedByte(std::string_view text) {
    return LowByte(ParseLeadingInt(text));
}

// Any byte at or below space counts as blank, control characters included, and an empty string is
// blank because all_of holds over no characters; bytes of non-ASCII letters are above space as
// unsigned, so they count as content.
bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Both choices must be made and all three typed fields must hold something; StoreConfigInput
// relies on this when it dereferences the optionals.
bool IsComplete(const ConfigInput& input) {
    return input.interface.has_value() && input.startMode.has_value() && !IsBlank(input.levelOn) &&
           !IsBlank(input.levelOff) && !IsBlank(input.manualDimming);
}

void StoreConfigInput(ConfigBlock& block, const ConfigInput& input) {
    using namespace commands;
    // Only the value 1 sets the interface bit, and 0 or any other choice clears it; the mask
    // clears only kConfigInterfaceBit, so the byte's other bits keep their stored values.
    const bool philips = *input.interface == 1;
    std::uint8_t& interfaceByte = block[kConfigInterfaceOffset];
    interfaceByte = static_cast<std::uint8_t>((interfaceByte & ~kConfigInterfaceBit) |
                                              (philips ? kConfigInterfaceBit : 0));
    block[kConfigStartModeOffset] = LowByte(*input.startMode);
    // Lenient parsing: "75%" stores 75, "abc" stores 0.
    block[kConfigDimmingOffset] = TypedByte(input.manualDimming);
    block[kConfigLevelOnOffset] = TypedByte(input.levelOn);
    block[kConfigLevelOffOffset] = TypedByte(input.levelOff);
}

}  // namespace

CommandSender::CommandSender(Context context) : context_(std::move(context)) {}

void CommandSender::PublishDownlink(std::string_view devEuiText,
                                    std::span<const std::uint8_t> payload,
                                    std::string_view reference, std::uint8_t fPort) {
    // Checked first, so without a connection not even a refusal is reported anywhere.
    if (!context_.publisher.IsLoggedIn()) {
        return;
    }
    // A non-empty refusal stops the command before topic and JSON are built; it is recorded as
    // SendFailed in the history and as an ERROR row in the sent packets, and nothing is published.
    if (const std::string refusal = context_.publisher.RefusalFor(devEuiText); !refusal.empty()) {
        context_.sinks.Debug(refusal);
        if (context_.sinks.history != nullptr) {
            context_.sinks.history->CommandEnded(DevEuiFromText(devEuiText),
                                                 CommandOutcome::SendFailed, refusal);
        }
        if (context_.sinks.sentPackets != nullptr) {
            context_.sinks.sentPackets->AddRow(
                SentPacketRow{context_.clock.LocalNow(), SerialFromDevEUIText(devEuiText),
                              std::string(kErrorKind), refusal, kAckFalseColour});
        }
        return;
    }
    // The topic comes from the application id and DevEUI text; the payload travels base64-encoded
    // inside the JSON with fPort and the reference.
    const std::string topic = TxTopic(context_.settings.applicationId, devEuiText);
    const std::string json = BuildTxJson(fPort, reference, Base64Encode(payload));
    const LinkSinks& sinks = context_.sinks;
    sinks.Debug(std::string(kPublishLinePrefix) + topic);
    sinks.Debug(std::string(kDataLinePrefix) + json);
    // Conversion happens only in this argument; the topic and json locals stay UTF-8 for the sinks
    // below.
    context_.publisher.Publish(topic, Utf8ToCp1251(json));

    const std::uint32_t serial = SerialFromDevEUIText(devEuiText);
    // The per-unit MQTT log shows the message only when it is open on this very unit, matched by
    // the serial derived from the DevEUI text.
    if (sinks.unitMqttLog != nullptr && sinks.unitMqttLog->Serial() == serial) {
        sinks.unitMqttLog->ShowMessage(topic, json);
    }
    // Base, marked spike, base: each downlink draws as one isolated peak on the graph.
    if (sinks.signal != nullptr) {
        sinks.signal->AddSignalSample(kGraphBase, std::nullopt);
        sinks.signal->AddSignalSample(kGraphSpike, kDownlinkMark);
        sinks.signal->AddSignalSample(kGraphBase, std::nullopt);
    }
    if (sinks.history != nullptr) {
        // History and sent-packets rows are written only after publishing; this row's colour stays
        // empty, unlike the refused case.
        sinks.history->CommandEnded(DevEuiFromText(devEuiText), CommandOutcome::Sent, reference);
    }
    if (sinks.sentPackets != nullptr) {
        sinks.sentPackets->AddRow(SentPacketRow{context_.clock.LocalNow(), serial,
                                                std::string(kSentKind), std::string(reference),
                                                std::nullopt});
    }
}

bool CommandSender::Send(std::string_view devEuiText, std::span<const std::uint8_t> payload,
                         std::string_view reference, std::string_view sendLine) {
    // Returns true whenever the connection is logged in, even if PublishDownlink then refuses the
    // unit, so callers acting on true (SerNum.csv, status text, mode-set line) act in that case
    // too.
    if (!context_.publisher.IsLoggedIn()) {
        return false;
    }
    // The send line reaches the debug panel before PublishDownlink's own lines, so it heads each
    // command's trace.
    context_.sinks.Debug(sendLine);
    // Every command from this class uses commands::kCommandPort, not PublishDownlink's default
    // port.
    PublishDownlink(devEuiText, payload, reference, commands::kCommandPort);
    return true;
}

bool CommandSender::Send(const BUS_LORA& unit, std::span<const std::uint8_t> payload,
                         std::string_view reference, std::string_view sendLine) {
    return Send(unit.DevEUIText(), payload, reference, sendLine);
}

void CommandSender::SendModeCommand(const BUS_LORA& unit, std::int32_t mode, std::uint8_t dimming,
                                    std::uint16_t durationSeconds, std::uint8_t levelOn,
                                    std::uint8_t levelOff) {
    // Whether anything went out is discarded here.
    SendMode(unit, mode, dimming, durationSeconds, levelOn, levelOff);
}

bool CommandSender::SendMode(const BUS_LORA& unit, std::int32_t mode, std::uint8_t dimming,
                             std::uint16_t durationSeconds, std::uint8_t levelOn,
                             std::uint8_t levelOff) {
    using namespace commands;
    const std::uint32_t serial = unit.SerialNumber();
    switch (mode) {
        case kScheduleMode:
            return Send(unit, ScheduleMode(), kScheduleModeReference,
                        SendLine(kScheduleModeAction, serial));
        case kPhotosensorMode:
            return Send(unit, PhotosensorMode(dimming, levelOn, levelOff, durationSeconds),
                        kPhotosensorModeReference, SendLine(kPhotosensorModeAction, serial));
        case kManualMode:
            // Manual mode's send line also shows the dimming: dimming 50 ends the line with "
            // DIMM=50".
            return Send(unit, ManualMode(dimming, durationSeconds), kManualModeReference,
                        ManualModeSendLine(serial, dimming));
        default:
            return false;
    }
}

void CommandSender::SendModeSetCommand(const BUS_LORA& unit, const ModeSetEntry& entry) {
    // Zero is passed as the duration for photosensor and manual entries alike.
    const std::uint16_t untilToldOtherwise = 0;
    if (SendMode(unit, entry.mode, entry.dimming, untilToldOtherwise, entry.levelOn,
                 entry.levelOff)) {
        // The debug line follows only a command Send reported as sent, and only for modes
        // ModeSetLine names.
        if (const auto line = commands::ModeSetLine(entry.mode, unit.SerialNumber())) {
            context_.sinks.Debug(*line);
        }
    }
}

void CommandSender::SettleReportedMode(BUS_LORA& unit) {
    if (!unit.modeReceived) {
        return;
    }
    // Cleared before the lookup, so each report is answered at most once, whether or not a command
    // follows or the connection is up.
    unit.modeReceived = false;
    // Mode sets are looked up by signed serial, so the unsigned serial is cast.
    const auto serial = static_cast<std::int32_t>(unit.SerialNumber());
    const ModeSetEntry* wanted = context_.modeSets.FindBySerial(serial);
    // No entry for this serial, or a unit already in its set mode, sends nothing.
    if (wanted != nullptr && wanted->mode != unit.mode.value) {
        SendModeSetCommand(unit, *wanted);
    }
}

LocalSeconds CommandSender::PcLocalSeconds() const {
    return nocturna::PcLocalSeconds(context_.clock);
}

void CommandSender::SendSetTime(BUS_LORA& unit) {
    using namespace commands;
    // Positive drift means the unit's clock is ahead of the PC time recorded with its report. Unit
    // 10000 against PC 13700 gives -3700, which sets the clock; unit 13820 against PC 13700 gives
    // 120, so TimeCorrection gets -120.
    const std::int64_t drift = static_cast<std::int64_t>(unit.unitTime.value) - unit.pcTimeAtReport;
    std::optional<std::uint32_t> period;
    // The period is drawn only when the automatic period is on, so VariedPeriod's settings repairs
    // happen only then.
    if (context_.settings.busPeriodEnable) {
        period = VariedPeriod();
    }
    // Both bounds are inclusive: a drift of exactly 3600 or -3600 seconds sets the clock instead
    // of correcting it.
    const Payload payload =
        (drift >= kClockSetThreshold || drift <= -kClockSetThreshold)
            ? ClockSet(static_cast<std::uint32_t>(PcLocalSeconds() + kClockSetLead), period)
            : TimeCorrection(static_cast<std::int32_t>(-drift), period);
    // The mode goes first so that the unit's next report already shows the mode set.
    SettleReportedMode(unit);
    Send(unit, payload, kSetTimeReference, SendLine(kSetTimeAction, unit.SerialNumber()));
}

std::uint32_t CommandSender::VariedPeriod() {
    // A reference, not a copy: the fallback period and the capped percentage are written back into
    // the live settings.
    LinkSettings& settings = context_.settings;
    // A period too short to be meant is replaced for the rest of the run.
    if (settings.busPeriod < commands::kMinPeriod) {
        settings.busPeriod = settings::kBusPeriod.defaultValue;
    }
    settings.busProcent = CappedBusProcent(settings.busProcent);
    const auto base = static_cast<std::uint32_t>(settings.busPeriod);
    // A zero or negative percentage returns the base period unchanged and draws nothing.
    if (settings.busProcent <= 0) {
        return base;
    }
    // busPeriod 600 and busProcent 10 give range 60; Below(60) picks the spread, and the second
    // draw decides between 600 minus and 600 plus it.
    const std::int64_t range = settings.busProcent * static_cast<std::int64_t>(base) / kPercent;
    // A range truncated to 0, such as 1 percent of 50 s, skips the spread draw, but the sign draw
    // still runs.
    const std::uint32_t spread =
        range > 0 ? context_.random.Below(static_cast<std::uint32_t>(range)) : 0;
    const bool subtract = context_.random.Below(kSignChoices) == kSubtract;
    return subtract ? base - spread : base + spread;
}

bool CommandSender::IsExcludedFromAutoPeriod(std::uint32_t serial) const {
    // The exclusion list is read from the store on every call, so edits apply to the next
    // automatic period.
    const std::vector<std::string> excluded =
        ReadNumberedList(context_.store, settings::kPeriodExclude);
    return std::any_of(excluded.begin(), excluded.end(), [serial](const std::string& value) {
        const std::optional<PeriodExcludeEntry> entry = ParsePeriodExclusion(value);
        // Entries that fail to parse or are switched off never exclude a unit.
        return entry && entry->on && entry->serial == serial;
    });
}

void CommandSender::SendAutoPeriod(const BUS_LORA& unit) {
    using namespace commands;
    const std::uint32_t serial = unit.SerialNumber();
    if (IsExcludedFromAutoPeriod(serial)) {
        return;
    }
    // Each call draws anew, so the reference text carries the exact period that was sent.
    const std::uint32_t period = VariedPeriod();
    Send(unit, Period(period), AutoPeriodReference(period), SendLine(kPeriodAction, serial));
}

bool CommandSender::SendPeriod(const BUS_LORA& unit, std::int32_t period) {
    using namespace commands;
    // Checked before Send, so a too-short period leaves no debug line even when connected.
    if (period < kMinPeriod) {
        return false;
    }
    return Send(unit, Period(static_cast<std::uint32_t>(period)), kPeriodReference,
                SendLine(kPeriodAction, unit.SerialNumber()));
}

void CommandSender::SendQuery(const DevEui& devEui) {
    using namespace commands;
    // Works from a DevEUI alone, so the unit needs no registry record.
    Send(DevEuiText(devEui), Query(), kQueryReference,
         SendLine(kQueryAction, SerialNumber(devEui)));
}

void CommandSender::SendReadConfig(const BUS_LORA& unit) {
    using namespace commands;
    Send(unit, ReadConfig(), kReadConfigReference,
         SendLine(kReadConfigAction, unit.SerialNumber()));
}

ConfigWriteResult CommandSender::SendWriteConfig(BUS_LORA& unit, const ConfigInput& input) {
    using namespace commands;
    if (!IsComplete(input)) {
        return ConfigWriteResult::Incomplete;
    }
    // The stored block is changed before sending and stays changed even when nothing is published.
    StoreConfigInput(unit.config.value, input);
    // The payload is rebuilt from the updated block, not taken from the input directly.
    Send(unit, WriteConfiguration(unit.config.value), kWriteConfigReference,
         SendLine(kWriteConfigAction, unit.SerialNumber()));
    return ConfigWriteResult::Sent;
}

void CommandSender::SendSerialChange(const BUS_LORA& unit, std::uint32_t newSerial) {
    using namespace commands;
    if (Send(unit, SerialChange(newSerial), kSerialChangeReference,
             SerialChangeSendLine(unit.SerialNumber()))) {
        // Runs only after Send reports a connection; it gets the unit, still holding its old
        // serial, and the new serial.
        AppendSerNumRecord(context_.dataFolder, unit, newSerial, context_.clock.LocalNow());
    }
}

void CommandSender::SendTimeZone(const BUS_LORA& unit, std::int32_t zone) {
    using namespace commands;
    // Only the zone's low byte reaches the payload, while the send line shows the full signed
    // value.
    Send(unit, TimeZone(LowByte(zone)), kTimeZoneReference,
         TimeZoneSendLine(unit.SerialNumber(), zone));
}

void CommandSender::SendScheduleRead(const BUS_LORA& unit, std::uint16_t day) {
    using namespace commands;
    const std::uint32_t serial = unit.SerialNumber();
    if (!Send(unit, ScheduleRead(day), kScheduleReadReference,
              ScheduleSendLine(kScheduleReadAction, serial, day))) {
        return;
    }
    // The status field changes only when Send reported a connection.
    if (context_.sinks.status != nullptr) {
        context_.sinks.status->SetStatusText(kScheduleStatusField, ScheduleReadStatus(serial, day));
    }
}

void CommandSender::SendScheduleWrite(const BUS_LORA& unit, std::uint16_t day,
                                      const DayRecord& record) {
    using namespace commands;
    Send(unit, ScheduleWrite(day, record), kScheduleWriteReference,
         ScheduleSendLine(kScheduleWriteAction, unit.SerialNumber(), day));
}

void CommandSender::SearchByRadio(std::uint32_t serial) {
    // The serial is stored in the Find entry before the query, whether or not the query can be
    // sent.
    Write(context_.store, settings::kFind, static_cast<std::int32_t>(serial));
    // The DevEUI is composed from the site OUI in the settings and the serial.
    SendQuery(DevEuiFromParts(context_.settings.oui, serial));
}

void CommandSender::SendTestError(const BUS_LORA& unit) {
    using namespace commands;
    Send(unit, TestError(), kTestErrorReference, SendLine(kTestErrorAction, unit.SerialNumber()));
}

}  // namespace nocturna
