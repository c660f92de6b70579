#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/Clock.h"

namespace nocturna {

// The texts of the per-unit MQTT traffic window: one entry per message received from the
// unit or downlink published to it, each a few lines ending with an empty one. The window
// appends the lines and, when asked to follow, scrolls to the entry's first line.

using MqttLogEntry = std::vector<std::string>;

// "MSG: hh:mm:ss.mmmm ", "TOPIC: ...", "PAYLOAD: ...", for an "/ack" topic the outcome
// "ACNOWLEDGED: false" or "ACNOWLEDGED: true" when the payload states one, then "".
MqttLogEntry MqttLogReceivedEntry(const LocalDateTime& time, std::string_view topic,
                                  std::string_view payload);

// "PUBLISH: hh:mm:ss.mmmm ", "TOPIC: ...", "PAYLOAD: ...", "".
MqttLogEntry MqttLogPublishedEntry(const LocalDateTime& time, std::string_view topic,
                                   std::string_view payload);

// "Протокол MQTT БУС №" + serial number.
std::string MqttLogCaption(std::int32_t serialNumber);

}  // namespace nocturna
