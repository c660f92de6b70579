#include "lbs/StationMessage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "lbs/LbsPayload.h"
#include "storage/NumberText.h"

namespace nocturna {
namespace {

enum class Leaf { Quality, State, Other };

Leaf ReadLeaf(std::string_view leaf) {
    if (leaf.starts_with(kStationQualityLeaf)) {
        return Leaf::Quality;
    }
    if (leaf.starts_with(kStateLeaf)) {
        return Leaf::State;
    }
    return Leaf::Other;
}

// The 0-based index of item n when 1 <= n <= count.
std::optional<std::size_t> ItemIndex(std::string_view item, int count) {
    const std::int32_t n = ParseLeadingInt(item);
    if (n < 1 || n > count) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(n - 1);
}

void ApplyOutput(LBS_OUTPUT& output, Leaf leaf, std::string_view payload, int biasMinutes) {
    if (leaf == Leaf::Quality) {
        output.quality = StatusValue(payload) != 0;
        output.time = MessageTime(payload, biasMinutes);
    } else if (leaf == Leaf::State) {
        output.state = StatusValue(payload) != 0;
    }
}

void ApplyInput(LBS_INPUT& input, Leaf leaf, std::string_view payload, int biasMinutes) {
    if (leaf == Leaf::Quality) {
        input.quality = StatusValue(payload) != 0;
        input.time = MessageTime(payload, biasMinutes);
    } else if (leaf == Leaf::State) {
        input.state = LowByte(StatusValue(payload));
    }
}

// The meter's own slot, else the first free one; none when all sixteen hold other meters.
LBS_METER* MeterSlot(LORA_BASE_STATION& station, std::string_view serial) {
    auto& meters = station.meters;
    auto slot = std::find_if(meters.begin(), meters.end(),
                             [&](const LBS_METER& meter) { return meter.Name() == serial; });
    if (slot == meters.end()) {
        slot = std::find_if(meters.begin(), meters.end(),
                            [](const LBS_METER& meter) { return meter.IsFree(); });
    }
    return slot == meters.end() ? nullptr : &*slot;
}

void ApplyMeter(LORA_BASE_STATION& station, const ItemTopic& topic, std::string_view payload,
                int biasMinutes) {
    // An empty serial would write into a free slot and leave it free, so the next new meter
    // would take it over with values it never sent.
    if (topic.item.empty()) {
        return;
    }
    LBS_METER* meter = MeterSlot(station, topic.item);
    if (meter == nullptr) {
        return;
    }
    meter->SetName(topic.item);
    if (ReadLeaf(topic.leaf) == Leaf::Quality) {
        meter->offline = StatusValue(payload) != 0;
        meter->qualityTime = MessageTime(payload, biasMinutes);
    } else if (const auto code = MeterValueIndex(topic.leaf)) {
        // "nan", "inf" or "1e999" is no reading: the meter keeps the last real one.
        const double value = MeasuredValue(payload);
        if (std::isfinite(value)) {
            meter->values[*code] = {value, MessageTime(payload, biasMinutes)};
        }
    }
}

}  // namespace

void ApplyStationQuality(LORA_BASE_STATION& station, std::string_view payload, int biasMinutes) {
    station.offline = StatusValue(payload) != 0;
    station.statusTime = MessageTime(payload, biasMinutes);
}

void ApplyItemMessage(LORA_BASE_STATION& station, const ItemTopic& topic, std::string_view payload,
                      int biasMinutes) {
    if (topic.group == kOutputGroup) {
        if (const auto n = ItemIndex(topic.item, kRelayCount)) {
            ApplyOutput(station.outputs[*n], ReadLeaf(topic.leaf), payload, biasMinutes);
        }
    } else if (topic.group == kInputGroup) {
        if (const auto n = ItemIndex(topic.item, kInputCount)) {
            ApplyInput(station.inputs[*n], ReadLeaf(topic.leaf), payload, biasMinutes);
        }
    } else if (topic.group == kMeterGroup) {
        ApplyMeter(station, topic, payload, biasMinutes);
    }
}

}  // namespace nocturna
