/*
 * Turns a base station's record into display choices: indicator colours with their hints, list
 * icons and status-bar texts. Every function reads the station and meter records without changing
 * them. The station's offline flag takes priority over per-item quality and age checks.
 */
#include "views/lbs/StationLook.h"

#include <cstdint>

#include "lbs/LbsPayload.h"

namespace nocturna::app {
namespace {

// One day in seconds, compared against the difference between the station's status time and a
// meter's quality time.
constexpr std::uint32_t kStaleMeterSeconds = 86400;

}  // namespace

std::string MessageAtText(std::int32_t time) {
    return time != 0 ? "Сообщение в " + MessageTimeText(time) : std::string();
}

IndicatorLook RelayLook(const LORA_BASE_STATION& station, int relay) {
    // Relays are numbered from 1, so relay 1 reads outputs[0] and relay 3 reads outputs[2].
    const LBS_OUTPUT& output = station.outputs[static_cast<std::size_t>(relay - 1)];
    if (output.quality || station.offline) {
        return {};
    }
    std::string hint = kRelayHint;
    if (output.time != 0) {
        // When a message time is known, it goes on the first line of the hint, above the control
        // prompt.
        hint = MessageAtText(output.time) + "\n" + hint;
    }
    return {output.state ? Lamp::Lime : Lamp::Silver, hint};
}

IndicatorLook InputLook(const LORA_BASE_STATION& station, int input) {
    const LBS_INPUT& in = station.inputs[static_cast<std::size_t>(input - 1)];
    if (in.quality || station.offline) {
        return {};
    }
    // Unlike a relay, an input has no fixed hint, so its hint is empty when its time is 0.
    return {in.state == 0 ? Lamp::Lime : Lamp::Silver, MessageAtText(in.time)};
}

ListIcon StationIcon(const LORA_BASE_STATION& station) {
    return station.IsOnLine() ? ListIcon::Good : ListIcon::Warning;
}

std::size_t MeterCount(const LORA_BASE_STATION& station) {
    std::size_t count = 0;
    // Counting stops at the first free slot, so any used slots after a gap are not counted.
    while (count < station.meters.size() && !station.meters[count].IsFree()) {
        ++count;
    }
    return count;
}

bool MeterAvailable(const LORA_BASE_STATION& station, const LBS_METER& meter) {
    return !meter.offline && !station.offline;
}

ListIcon MeterIcon(const LORA_BASE_STATION& station, const LBS_METER& meter) {
    if (!MeterAvailable(station, meter)) {
        return ListIcon::Warning;
    }
    const auto meterTime = static_cast<std::uint32_t>(meter.qualityTime);
    const auto stationTime = static_cast<std::uint32_t>(station.statusTime);
    // Example: station 200000, meter 100000; 200000 − 86400 = 113600, and 100000 < 113600 gives
    // Base.
    return meterTime < stationTime - kStaleMeterSeconds ? ListIcon::Base : ListIcon::Good;
}

std::string StationNumberText(const LORA_BASE_STATION& station) {
    return "Номер: " + std::to_string(StationNumber(station.id));
}

std::string StationStateText(const LORA_BASE_STATION& station) {
    return station.offline ? "БС недоступна..." : "БС на связи...";
}

}  // namespace nocturna::app
