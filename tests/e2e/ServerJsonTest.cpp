/*
 * Builds the network server's JSON messages (uplink, join, acknowledgement and error) with the
 * simulator's functions. It routes them on device topics through the console's router in a shared
 * link fixture, then checks what the console's registry and recorder hold. A last test checks the
 * topic shape and the JSON string escaping on their own.
 */
#include "sim/ServerJson.h"

#include <gtest/gtest.h>

#include "device/LinkFixture.h"
#include "storage/Cp1251.h"

namespace nocturna::sim {
namespace {

// The site's JSON goes through the console's own router and decoder: what the console
// makes of it is what matters.
class ServerJsonTest : public testing::LinkFixture {
  protected:
    // Its last four bytes, 0x3039, are 12345, the serial that the registry is searched by below.
    static constexpr char kSerial12345[] = "0102030400003039";

    static DeviceRef Device() { return DeviceRef{"1", kSerial12345, "lamp-12345"}; }

    // Takes the first `gateways` of three fixed receptions, so one frame can be heard by one, two
    // or three gateways with the same radio settings.
    static RadioFrame Frame(std::size_t gateways) {
        RadioFrame frame;
        const GatewayReception all[] = {{"00800000a00003e9", "lbs-03e9", -71, 8.5},
                                        {"00800000a00003ea", "lbs-03ea", -98, -2.0},
                                        {"00800000a00003eb", "lbs-03eb", -117, -14.3}};
        // `gateways` must be at most 3, the size of `all`.
        frame.receptions.assign(all, all + gateways);
        frame.frequency = 867300000;
        frame.dataRate = 3;
        frame.adr = true;
        frame.fCnt = 4242;
        return frame;
    }

    // The topic uses application "1" and the fixture's device serial, so every routed message
    // lands on unit 12345.
    void Route(std::string_view event, const std::string& json) {
        router.RouteMessage(DeviceTopic("1", kSerial12345, event), json);
    }
};

TEST_F(ServerJsonTest, UplinkCarriesEveryRadioFactAndThePayload) {
    // The console reads this payload as mode 1 and level 42 (0x2A), as the checks below show.
    Route("rx", sim::RxJson(Device(), Frame(3), std::vector<std::uint8_t>{0x01, 0x01, 0x08, 0x2A}));
    BUS_LORA* unit = registry.FindBySerial(12345);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->receptionCount, 3);
    const RadioFrame frame = Frame(3);
    // Gateway identifiers are sent in lower case and read back in upper case.
    const char* gateways[] = {"00800000A00003E9", "00800000A00003EA", "00800000A00003EB"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(unit->receptions[i].rssi, frame.receptions[i].rssi) << i;
        EXPECT_DOUBLE_EQ(unit->receptions[i].snr, frame.receptions[i].snr) << i;
        EXPECT_EQ(GatewayText(unit->receptions[i].gateway), gateways[i]) << i;
    }
    EXPECT_EQ(unit->frequency, 867300000u);
    EXPECT_EQ(unit->dataRate, 3);
    EXPECT_TRUE(unit->adr);
    EXPECT_EQ(unit->frameCounter, 4242u);
    EXPECT_EQ(unit->fPort, kUplinkPort);
    EXPECT_EQ(unit->mode.value, 1);
    EXPECT_EQ(unit->level.value, 42);
    // The console's text for the decoded uplink ends with a space after the level.
    EXPECT_EQ(unit->packetText, "Фотодатчик L=42 ");
}

TEST_F(ServerJsonTest, UplinkWithoutPayloadIsNoData) {
    // An empty payload still records the reception, so the unit exists with one reception and a
    // no-data text.
    Route("rx", sim::RxJson(Device(), Frame(1), {}));
    BUS_LORA* unit = registry.FindBySerial(12345);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->packetText, "Нет данных");
    EXPECT_EQ(unit->receptionCount, 1);
}

TEST_F(ServerJsonTest, JoinIsRecordedForTheUnit) {
    Route("join", JoinJson(Device(), Frame(2)));
    ASSERT_EQ(recorder.joins.size(), 1u);
    EXPECT_EQ(recorder.joins[0].serial, 12345u);
}

TEST_F(ServerJsonTest, AcknowledgementsHandTheReferenceBack) {
    // The reference travels in the JSON as CP1251 bytes, and the recorder gives it back as the
    // original UTF-8 text.
    const std::string reference = Utf8ToCp1251("Чтение расписания");
    Route("ack", AckJson(Device(), reference, true, 7));
    Route("ack", AckJson(Device(), reference, false, 8));
    ASSERT_EQ(recorder.sentRows.size(), 2u);
    EXPECT_EQ(recorder.sentRows[0].kind, "ACK: TRUE");
    EXPECT_EQ(recorder.sentRows[0].text, "Чтение расписания");
    EXPECT_EQ(recorder.sentRows[1].kind, "ACK: FALSE");
    // The true and false flags become distinct kinds, and both rows carry the unit's serial.
    EXPECT_EQ(recorder.sentRows[1].serial, 12345u);
}

TEST_F(ServerJsonTest, ErrorNamesTheRefusal) {
    // The recorder keeps the human-readable message as the row's text, not the error code.
    Route("error", ErrorJson(Device(), "DOWNLINK_PAYLOAD_SIZE", "payload of 300 bytes", 0));
    ASSERT_EQ(recorder.sentRows.size(), 1u);
    EXPECT_EQ(recorder.sentRows[0].kind, "ERROR");
    EXPECT_EQ(recorder.sentRows[0].text, "payload of 300 bytes");
}

TEST(ServerJsonShapeTest, TopicsAndEscapes) {
    EXPECT_EQ(DeviceTopic("7", "0102030400003039", "rx"),
              "application/7/device/0102030400003039/rx");
    struct Row {
        std::string text;
        std::string escaped;
    };
    const Row rows[] = {{"plain", "plain"},
                        {"a\"b", "a\\\"b"},
                        {"back\\slash", "back\\\\slash"},
                        {std::string("tab\tnl\n", 7), "tab\\u0009nl\\u000a"},
                        {"\xD7\xF2\xE5\xED\xE8\xE5", "\xD7\xF2\xE5\xED\xE8\xE5"}};
    for (const Row& row : rows) {
        EXPECT_EQ(JsonEscape(row.text), row.escaped) << row.text;
    }
}

}  // namespace
}  // namespace nocturna::sim
