/*
 * Builds the lines the MQTT traffic window shows for each message: a time-stamped mark line, the
 * topic line and the payload line. A received acknowledgement topic also gets a line with the
 * outcome found in its payload. Both entry builders share one private helper and end the entry
 * with an empty line, which keeps consecutive entries apart.
 */
#include "console/MqttLogText.h"

#include <cstdio>

#include "device/Topics.h"

namespace nocturna {
namespace {

constexpr std::string_view kReceivedMark = "MSG: ";
constexpr std::string_view kPublishedMark = "PUBLISH: ";
constexpr std::string_view kTopicLabel = "TOPIC: ";
constexpr std::string_view kPayloadLabel = "PAYLOAD: ";
// The network server's JSON as it writes it, without blanks around the colon.
constexpr std::string_view kNotAcknowledged = "acknowledged\":false";
constexpr std::string_view kAcknowledged = "acknowledged\":true";
// Spelt so on purpose: the text stays as operators know it.
constexpr std::string_view kAckFalseLine = "ACNOWLEDGED: false";
constexpr std::string_view kAckTrueLine = "ACNOWLEDGED: true";
constexpr std::string_view kCaption = "Протокол MQTT БУС №";

// The mark is followed by the clock and a trailing space. Milliseconds are padded to four digits,
// so 9:05:03 and 7 ms gives "09:05:03.0007 ".
std::string Stamp(std::string_view mark, const LocalDateTime& time) {
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%04d ", time.hour, time.minute, time.second,
                  time.millisecond);
    return std::string(mark) + clock;
}

MqttLogEntry Entry(std::string_view mark, const LocalDateTime& time, std::string_view topic,
                   std::string_view payload) {
    return {Stamp(mark, time), std::string(kTopicLabel) + std::string(topic),
            std::string(kPayloadLabel) + std::string(payload)};
}

}  // namespace

MqttLogEntry MqttLogReceivedEntry(const LocalDateTime& time, std::string_view topic,
                                  std::string_view payload) {
    MqttLogEntry entry = Entry(kReceivedMark, time, topic, payload);
    if (topic.ends_with(kAckSuffix)) {
        // The false marker is tested first. A payload holding neither marker gets no outcome line,
        // only the closing empty one.
        if (payload.find(kNotAcknowledged) != std::string_view::npos) {
            entry.emplace_back(kAckFalseLine);
        } else if (payload.find(kAcknowledged) != std::string_view::npos) {
            entry.emplace_back(kAckTrueLine);
        }
    }
    entry.emplace_back();
    return entry;
}

MqttLogEntry MqttLogPublishedEntry(const LocalDateTime& time, std::string_view topic,
                                   std::string_view payload) {
    MqttLogEntry entry = Entry(kPublishedMark, time, topic, payload);
    entry.emplace_back();
    return entry;
}

// For serial 1234 the caption ends in "№1234".
std::string MqttLogCaption(std::int32_t serialNumber) {
    return std::string(kCaption) + std::to_string(serialNumber);
}

}  // namespace nocturna
