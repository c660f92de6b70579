/*
 * Turns unit uplinks, joins, command and job endings, and base-station reports into history rows
 * and adds each to the store with the current time. For stations it keeps, per station ID in
 * stations_, the last online flag, relay and input states with their times, and meter values, so a
 * report that repeats what was seen adds no rows. Every row's time comes from NowMs.
 */
#include "app/HistoryRecorder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "device/BusLora.h"
#include "device/UplinkItems.h"
#include "jobs/BusTask.h"

namespace nocturna::app {
namespace {

constexpr double kPowerStep = 0.1;  // W per unit of the power item
constexpr std::int64_t kMsPerSecond = 1000;

CommandEvent EventOf(CommandOutcome outcome) {
    switch (outcome) {
        case CommandOutcome::Sent:
            return CommandEvent::Sent;
        case CommandOutcome::Acknowledged:
            return CommandEvent::Acknowledged;
        case CommandOutcome::NotAcknowledged:
            return CommandEvent::NotAcknowledged;
        case CommandOutcome::SendFailed:
            return CommandEvent::SendFailed;
    }
    // Reached only for a value outside the four named outcomes, which is recorded as a failed
    // send.
    return CommandEvent::SendFailed;
}

void AddBestReception(const BUS_LORA& unit, UplinkRow& row) {
    // The count is clamped to 0..kMaxReceptions, so a negative or oversized count never reads past
    // the receptions array; stations gets the clamped count.
    const auto count = static_cast<std::size_t>(std::clamp<std::int32_t>(
        unit.receptionCount, 0, static_cast<std::int32_t>(kMaxReceptions)));
    row.stations = static_cast<int>(count);
    if (count == 0) {
        return;
    }
    const auto end = unit.receptions.begin() + static_cast<std::ptrdiff_t>(count);
    // The strongest reception by RSSI; on equal RSSI max_element keeps the earlier one. Its SNR is
    // taken with it.
    const Reception& best =
        *std::max_element(unit.receptions.begin(), end,
                          [](const Reception& a, const Reception& b) { return a.rssi < b.rssi; });
    row.rssi = best.rssi;
    row.snr = best.snr;
    // A default-constructed gateway ID leaves bestStation as the row had it.
    if (best.gateway != GatewayId{}) {
        row.bestStation = best.gateway;
    }
}

}  // namespace

UplinkRow UplinkRowOf(const BUS_LORA& unit, HistoryTimeMs time) {
    UplinkRow row;
    row.time = time;
    row.devEui = unit.devEui;
    // Each field is filled only when its item came in the last uplink, so items the uplink lacked
    // are not copied from older values.
    if (unit.CameInLastUplink(uplink_item::kDimming)) {
        row.dimming = unit.dimming.value;
        // Any dimming above 0 counts as the lamp on.
        row.lampOn = unit.dimming.value > 0;
    }
    if (unit.CameInLastUplink(uplink_item::kPower)) {
        // A raw power of 123 becomes 12.3 W.
        row.power = unit.power.value * kPowerStep;
    }
    if (unit.CameInLastUplink(uplink_item::kVoltage)) {
        row.voltage = unit.voltage.value;
    }
    if (unit.CameInLastUplink(uplink_item::kClimate)) {
        row.temperature = TemperatureCelsius(unit.climate.value.temperature);
    }
    if (unit.CameInLastUplink(uplink_item::kMode)) {
        row.mode = unit.mode.value;
    }
    if (unit.CameInLastUplink(uplink_item::kClock)) {
        row.clockError = unit.ClockErrorSeconds();
    }
    AddBestReception(unit, row);
    return row;
}

// Bytes are folded in order, first byte highest: {0x01, 0x02} gives 0x0102; with more than eight
// bytes the earliest shift out.
std::size_t HistoryRecorder::StationIdHash::operator()(const StationId& id) const noexcept {
    std::uint64_t value = 0;
    for (std::uint8_t byte : id) {
        value = value << 8U | byte;
    }
    return std::hash<std::uint64_t>{}(value);
}

HistoryRecorder::HistoryRecorder(HistoryStore& store, const Clock& clock)
    : store_(store), clock_(clock) {}

HistoryTimeMs HistoryRecorder::NowMs() const {
    // Whole UTC seconds times 1000 plus the local clock's millisecond: 1000 s with millisecond 250
    // gives 1000250.
    return clock_.UtcSeconds() * kMsPerSecond + clock_.LocalNow().millisecond;
}

void HistoryRecorder::UnitReported(const BUS_LORA& unit) {
    store_.Add(UplinkRowOf(unit, NowMs()));
}

void HistoryRecorder::UnitJoined(const DevEui& devEui) {
    JoinRow row;
    row.time = NowMs();
    row.devEui = devEui;
    store_.Add(row);
}

void HistoryRecorder::CommandEnded(const DevEui& devEui, CommandOutcome outcome,
                                   std::string_view text) {
    CommandRow row;
    row.time = NowMs();
    row.devEui = devEui;
    row.event = EventOf(outcome);
    row.text = std::string(text);
    store_.Add(std::move(row));
}

void HistoryRecorder::JobEnded(const BUS_TASK& job, JobState state, bool cancelled) {
    CommandRow row;
    row.time = NowMs();
    row.devEui = job.devEui;
    // Cancellation wins over the state; any uncancelled state other than Done is a failure.
    row.event = cancelled                 ? CommandEvent::JobCancelled
                : state == JobState::Done ? CommandEvent::JobDone
                                          : CommandEvent::JobFailed;
    row.text = HeaderText(job);
    store_.Add(std::move(row));
}

void HistoryRecorder::StationHeard(const LORA_BASE_STATION& station) {
    // The first report of a station creates its entry with default values, so whether it writes an
    // online row depends on StationSeen's default offline flag.
    StationSeen& seen = stations_[station.id];
    const HistoryTimeMs now = NowMs();
    if (station.offline != seen.offline) {
        seen.offline = station.offline;
        store_.Add(StationStateRow{now, station.id, !station.offline});
    }
    RecordSwitches(station, seen, now);
    RecordMeters(station, seen, now);
}

void HistoryRecorder::RecordSwitches(const LORA_BASE_STATION& station, StationSeen& seen,
                                     HistoryTimeMs now) {
    for (std::size_t i = 0; i < station.outputs.size(); ++i) {
        const LBS_OUTPUT& relay = station.outputs[i];
        // A relay never reported keeps time 0; the first report counts even when it is off.
        const bool first = relay.time != 0 && seen.relayTimes[i] == 0;
        if (first || (relay.time != 0 && relay.state != seen.relays[i])) {
            store_.Add(SwitchRow{now, station.id, SwitchKind::Relay, static_cast<int>(i),
                                 relay.state ? 1 : 0});
        }
        // State and time are remembered on every pass, even for a relay with time 0.
        seen.relays[i] = relay.state;
        seen.relayTimes[i] = relay.time;
    }
    for (std::size_t i = 0; i < station.inputs.size(); ++i) {
        const LBS_INPUT& input = station.inputs[i];
        // Same rule as relays; the input's state is stored as it stands, where a relay's is turned
        // into 1 or 0.
        const bool first = input.time != 0 && seen.inputTimes[i] == 0;
        if (first || (input.time != 0 && input.state != seen.inputs[i])) {
            store_.Add(
                SwitchRow{now, station.id, SwitchKind::Input, static_cast<int>(i), input.state});
        }
        seen.inputs[i] = input.state;
        seen.inputTimes[i] = input.time;
    }
}

void HistoryRecorder::RecordMeters(const LORA_BASE_STATION& station, StationSeen& seen,
                                   HistoryTimeMs now) {
    for (std::size_t slot = 0; slot < station.meters.size(); ++slot) {
        const LBS_METER& meter = station.meters[slot];
        MeterSeen& was = seen.meters[slot];
        // A free slot is skipped and keeps what was remembered for it.
        if (meter.IsFree()) {
            continue;
        }
        // A new name in the slot means another meter: its remembered times and values are reset,
        // so each of its reported values counts as fresh.
        if (was.name != meter.Name()) {
            was = MeterSeen{};
            was.name = std::string(meter.Name());
        }
        for (std::size_t v = 0; v < kMeterValueCount; ++v) {
            const LBS_METER_VALUE& value = meter.values[v];
            // A value is new when its message time moved on or it changed within one time.
            const bool fresh =
                value.time != 0 && (value.time != was.times[v] || value.value != was.values[v]);
            // A NaN or infinite value is never written, though it is still remembered below.
            if (fresh && std::isfinite(value.value)) {
                store_.Add(MeterRow{now, station.id, was.name, std::string(kMeterValueCodes[v]),
                                    value.value});
            }
            // Remembered whether or not a row was written, so a value repeated under the same time
            // adds one row only.
            was.times[v] = value.time;
            was.values[v] = value.value;
        }
    }
}

}  // namespace nocturna::app
