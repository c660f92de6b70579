/*
 * Tests that the MQTT log formatters turn a local time, a topic and a payload into a list of
 * lines. Each entry has a mark with the time, a TOPIC line and a PAYLOAD line. Received entries on
 * acknowledgement topics may add an outcome line, and every entry closes with an empty line. The
 * received and published formatters share this layout but use different marks, and only the
 * received one looks inside the payload.
 */
#include "console/MqttLogText.h"

#include <gtest/gtest.h>

namespace nocturna {
namespace {

// Only the clock fields are set. The expected marks show them as HH:MM:SS followed by four
// millisecond digits, so 7 ms appears as .0007.
LocalDateTime At(int hour, int minute, int second, int millisecond) {
    LocalDateTime time;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    time.millisecond = millisecond;
    return time;
}

TEST(MqttLogTextTest, ReceivedEntryShowsTheAckOutcomeOnlyForAckTopics) {
    const std::string ack = "application/1/device/0102030400003039/ack";
    const std::string rx = "application/1/device/0102030400003039/rx";
    struct Case {
        const char* name;
        std::string topic;
        std::string payload;
        const char* outcome;  // null: no outcome line
    };
    // An outcome line appears only for a compact "acknowledged":true or false on a topic ending in
    // /ack. A space after the colon, a missing key or an /rx topic gives none. When both values
    // appear, false is reported.
    const Case cases[] = {
        {"not acknowledged", ack, R"({"acknowledged":false,"fCnt":3})", "ACNOWLEDGED: false"},
        {"acknowledged", ack, R"({"acknowledged":true,"fCnt":3})", "ACNOWLEDGED: true"},
        {"false wins over true", ack, R"({"acknowledged":true,"acknowledged":false})",
         "ACNOWLEDGED: false"},
        {"no outcome", ack, R"({"fCnt":3})", nullptr},
        {"blank after the colon", ack, R"({"acknowledged": true})", nullptr},
        {"uplink naming acknowledged", rx, R"({"acknowledged":true})", nullptr},
    };
    for (const Case& c : cases) {
        // The outcome line, when present, sits between the payload line and the closing empty
        // line.
        MqttLogEntry expected = {"MSG: 09:05:03.0007 ", "TOPIC: " + c.topic,
                                 "PAYLOAD: " + c.payload};
        if (c.outcome != nullptr) {
            expected.emplace_back(c.outcome);
        }
        expected.emplace_back("");
        EXPECT_EQ(MqttLogReceivedEntry(At(9, 5, 3, 7), c.topic, c.payload), expected) << c.name;
    }
}

TEST(MqttLogTextTest, PublishedEntryHasItsOwnMarkAndNoOutcome) {
    const std::string topic = "application/1/device/0102030400003039/tx";
    const std::string payload = R"({"confirmed": false,"fPort": 2,"data": "AQI="})";
    const MqttLogEntry expected = {"PUBLISH: 23:59:59.0999 ", "TOPIC: " + topic,
                                   "PAYLOAD: " + payload, ""};
    EXPECT_EQ(MqttLogPublishedEntry(At(23, 59, 59, 999), topic, payload), expected);
    // Published entries never get an outcome line, even on an ack topic with an acknowledged
    // field: four lines, from mark to blank. Midnight prints as all zeros, and the mark keeps its
    // trailing space.
    EXPECT_EQ(MqttLogPublishedEntry(At(0, 0, 0, 0), "a/ack", R"({"acknowledged":false})")[0],
              "PUBLISH: 00:00:00.0000 ");
    EXPECT_EQ(MqttLogPublishedEntry(At(0, 0, 0, 0), "a/ack", R"({"acknowledged":false})").size(),
              4u);
}

TEST(MqttLogTextTest, CaptionNamesTheUnit) {
    // The unit number follows the № sign unpadded, 0 included.
    EXPECT_EQ(MqttLogCaption(12345), "Протокол MQTT БУС №12345");
    EXPECT_EQ(MqttLogCaption(0), "Протокол MQTT БУС №0");
}

}  // namespace
}  // namespace nocturna
