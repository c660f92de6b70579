#include "lbs/StationRouting.h"

#include <exception>

namespace nocturna {

StationRouting::StationRouting(LORA_BASE_STATION_LIST& stations, const StationSinks& sinks)
    : stations_(stations), sinks_(sinks) {}

void StationRouting::HandleMessage(std::string_view topic, std::string_view payload) {
    LORA_BASE_STATION* station = nullptr;
    // A message that cannot be taken in (memory, the disk under a new station's files) is
    // dropped like one that names no station; the next one is handled as usual.
    try {
        station = stations_.ParseMessage(topic, payload);
    } catch (const std::exception&) {
        station = nullptr;
    }
    if (station == nullptr) {
        return;
    }
    if (sinks_.history != nullptr) {
        sinks_.history->StationHeard(*station);
    }
    if (sinks_.window != nullptr) {
        sinks_.window->StationChanged(*station);
    }
    if (sinks_.scheduleReply != nullptr) {
        const std::string_view expected = sinks_.scheduleReply->ExpectedTopic();
        if (!expected.empty() && expected == topic) {
            sinks_.scheduleReply->HandleReply(payload);
        }
    }
    if (sinks_.map != nullptr) {
        sinks_.map->StationState(station->IdUpperText(), station->IsOnLine());
    }
    if (sinks_.reports != nullptr) {
        sinks_.reports->StationReported(*station);
    }
}

StationRouting::Handler StationRouting::AsHandler() {
    return
        [this](std::string_view topic, std::string_view payload) { HandleMessage(topic, payload); };
}

}  // namespace nocturna
