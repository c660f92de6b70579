/*
 * Drives MessageRouter through the LinkFixture wiring with topics and payloads as the broker
 * delivers them. It checks what reaches the registry, the recorders, the fake publisher and the
 * files in the temporary directory. The tests cover topic selection, dropping messages without a
 * device identifier, joins and the join log, acknowledgement and error rows, mode reports that
 * trigger mode-set commands, the decimal separator of each output, and which packet windows get a
 * unit's packet. Two small recording sinks stand in for the per-unit windows.
 */
#include "device/MessageRouter.h"

#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "device/JoinLog.h"
#include "device/SerNumLog.h"

namespace nocturna {
namespace {

using testing::ReadBytes;

// A packet window bound to one serial. The tests use -1 for a window that takes every unit's
// packets and a real serial for a per-unit window.
class RecordingPacketWindow final : public RadioPacketsSink {
  public:
    explicit RecordingPacketWindow(std::int64_t serial) : serial_(serial) {}
    std::int64_t Serial() const override { return serial_; }
    void AddPacket(const RadioPacketRow& row) override { rows.push_back(row); }

    std::vector<RadioPacketRow> rows;

  private:
    std::int64_t serial_;
};

// A unit MQTT log fixed to serial 12345 that keeps each topic and payload it is shown.
class RecordingMqttLog final : public UnitMqttLogSink {
  public:
    std::uint32_t Serial() const override { return 12345; }
    void ShowMessage(std::string_view topic, std::string_view payload) override {
        messages.emplace_back(topic, payload);
    }
    std::vector<std::pair<std::string, std::string>> messages;
};

class MessageRouterTest : public testing::LinkFixture {
  protected:
    // The device topic of serial 12345. Route appends the message kind, such as rx, join, ack or
    // error.
    static constexpr char kTopic[] = "application/1/device/0102030400003039/";

    void Route(std::string_view suffix, std::string_view payload) {
        router.RouteMessage(std::string(kTopic) + std::string(suffix), payload);
    }
};

TEST_F(MessageRouterTest, TopicsSelectTheBranch) {
    std::vector<std::string> stationTopics;
    // Built by hand because the fixture's router has a null station callback.
    MessageRouter::Context context{registry,
                                   decoder,
                                   sinks,
                                   settings,
                                   commands,
                                   modeSets,
                                   clock,
                                   dir.Path(),
                                   &jobs,
                                   [&](std::string_view topic, std::string_view) {
                                       stationTopics.emplace_back(topic); }};
    MessageRouter withStations(context);
    const std::string uplink = RxJson(kDevEuiText, Payload({0x08, 0x01}));
    // Topics under lbs/ go only to the station callback.
    withStations.RouteMessage("lbs/00AB01/QLT", uplink);
    EXPECT_EQ(stationTopics, std::vector<std::string>{"lbs/00AB01/QLT"});
    EXPECT_EQ(registry.Count(), 0u) << "station messages never reach the device branch";

    // lbsx/ does not match the station prefix, so it reaches the device branch just as the
    // application topic does. Both carry the same rx payload, giving one unit with two packets.
    withStations.RouteMessage("lbsx/device/status", uplink);
    withStations.RouteMessage("application/1/device/0102030400003039/status", uplink);
    EXPECT_EQ(stationTopics.size(), 1u);
    ASSERT_EQ(registry.Count(), 1u);
    EXPECT_EQ(registry.Item(0)->packetCount, 2u) << "both are uplinks";
    EXPECT_TRUE(Debugged("devEUI=0102030400003039 SN=12345"));
}

TEST_F(MessageRouterTest, MessagesWithoutADevEuiAreDropped) {
    // The blank after "devEUI": makes GetJsonString return empty, so this rx is dropped just like
    // the join that has no devEUI.
    Route("rx", R"({"devEUI": "0102030400003039","data":"AQE="})");
    Route("join", R"({"deviceName":"x"})");
    EXPECT_EQ(registry.Count(), 0u);
    EXPECT_TRUE(recorder.debugLines.empty());
    EXPECT_TRUE(recorder.joins.empty());
}

TEST_F(MessageRouterTest, TopicLogWhenSwitchedOn) {
    settings.logTopics = true;
    // The payload arrives in code page 1251, yet the debug line equals the UTF-8 text, so the
    // router converts it back before logging.
    Route("error", Utf8ToCp1251(R"({"devEUI":"0102030400003039","error":"слишком длинный"})"));
    EXPECT_EQ(recorder.debugLines.at(0), std::string("topic: ") + kTopic + "error");
    EXPECT_EQ(recorder.debugLines.at(1),
              R"(msg: {"devEUI":"0102030400003039","error":"слишком длинный"})");
}

TEST_F(MessageRouterTest, JoinResetsTheUnitAndIsRecorded) {
    // An rx first fills in type, mode, version and unit time, so the join has something to reset.
    Route("rx", RxJson(kDevEuiText, Payload({0x00, 0x05, 0x01, 0x01, 0x06, 0x07, 0x01, 0x0C, 0x10,
                                             0x00, 0x00, 0x00})));
    BUS_LORA* unit = registry.FindBySerial(12345);
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(unit->type.received && unit->mode.received && unit->version.received);

    // The join clears type, mode and version but keeps the unit time, marks the signal sink and
    // records one join.
    Route("join", R"({"devEUI":"0102030400003039","devAddr":"01ab"})");
    EXPECT_FALSE(unit->type.received);
    EXPECT_FALSE(unit->mode.received);
    EXPECT_EQ(unit->VersionText(), "");
    EXPECT_TRUE(unit->unitTime.received) << "the clock error stays";
    ASSERT_FALSE(recorder.signal.empty());
    EXPECT_EQ(recorder.signal.back(), std::make_pair(128, std::optional<Rgb>(kJoinMark)));
    ASSERT_EQ(recorder.joins.size(), 1u);
    EXPECT_EQ(recorder.joins[0].serial, 12345u);

    // The join log gets one line per join, stamped with the fixed local time. Bytes 00 09 99 99
    // make serial 0x99999 = 629145.
    Route("join", R"({"devEUI":"0102030400099999"})");  // unknown units are recorded too
    EXPECT_EQ(ReadBytes(dir / "join.csv"),
              "03.05.2024;14.07.09.0031;12345;\r\n03.05.2024;14.07.09.0031;629145;\r\n");
}

TEST_F(MessageRouterTest, AcknowledgementsAndErrorsReachTheSentPacketsWindow) {
    struct Case {
        std::string suffix;
        std::string payload;
        std::optional<std::string> kind;
        std::string text;
    };
    // Each case gives the topic suffix, the payload, the expected row kind (none when no row
    // should appear) and the row text.
    const std::vector<Case> cases = {
        {"ack", R"({"devEUI":"0102030400003039","reference":"Запрос БУС","acknowledged":true})",
         "ACK: TRUE", "Запрос БУС"},
        {"ack", R"({"devEUI":"0102030400003039","reference":"x","acknowledged":false})",
         "ACK: FALSE", "x"},
        {"ack", R"({"devEUI":"0102030400003039","acknowledged": true})", std::nullopt, ""},
        {"error", R"({"devEUI":"0102030400003039","error":"payload too long"})", "ERROR",
         "payload too long"},
    };
    // The third case has a blank after the colon and no reference, and it must add no row.
    for (const Case& c : cases) {
        recorder.sentRows.clear();
        // The broker hands over code page 1251 bytes.
        Route(c.suffix, Utf8ToCp1251(c.payload));
        if (!c.kind) {
            EXPECT_TRUE(recorder.sentRows.empty()) << c.payload;
            continue;
        }
        ASSERT_EQ(recorder.sentRows.size(), 1u) << c.payload;
        EXPECT_EQ(recorder.sentRows[0].kind, *c.kind);
        EXPECT_EQ(recorder.sentRows[0].text, c.text);
        EXPECT_EQ(recorder.sentRows[0].serial, 12345u);
    }
    // Both kinds also write a debug line with the serial, and neither creates a registry entry.
    EXPECT_TRUE(Debugged("ACK: 12345"));
    EXPECT_TRUE(Debugged("ERROR: 12345"));
    EXPECT_EQ(registry.Count(), 0u);
}

TEST_F(MessageRouterTest, ReportedModeFeedsJobsAndModeSets) {
    // The wanted mode for 12345 is 2 and the rx reports mode 0, so one mode-set command goes out.
    modeSets.Put(ModeSetEntry{12345, 2, 0, 10, 40});
    Route("rx", RxJson(kDevEuiText, Payload({0x01, 0x00})));
    ASSERT_EQ(jobs.modeReports.size(), 1u);
    EXPECT_EQ(std::get<1>(jobs.modeReports[0]), 0);
    EXPECT_EQ(std::get<2>(jobs.modeReports[0]), -1) << "no dimming reported yet";
    EXPECT_EQ(jobs.stateReports.size(), 1u);
    ASSERT_EQ(SentPayloads().size(), 1u);
    EXPECT_EQ(SentPayloads()[0], (std::vector<std::uint8_t>{0x42, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(Debugged("Установка режима ручной SN:12345"));
    // modeReceived ends false once the report has been handled.
    EXPECT_FALSE(registry.Item(0)->modeReceived);

    // Reporting the wanted mode sends nothing; an uplink without a mode item settles nothing.
    Route("rx", RxJson(kDevEuiText, Payload({0x01, 0x02, 0x02, 0x00})));
    Route("rx", RxJson(kDevEuiText, Payload({0x08, 0x10})));
    EXPECT_EQ(SentPayloads().size(), 1u);
    // The second rx reports mode 2 and adds a job report with dimming 0 but sends nothing. The
    // third rx has no mode item and adds no report.
    EXPECT_EQ(jobs.modeReports.size(), 2u);
    EXPECT_EQ(std::get<2>(jobs.modeReports[1]), 0);
}

// A mode report in the same uplink as a clock 20 s off: the set-time command runs the
// mode-set check first, and the jobs still learn of the reported mode, once.
TEST_F(MessageRouterTest, ModeReportWithADriftingClockStillReachesTheJobs) {
    // With syncTime on and the unit clock 20 s ahead of kPcLocalNow, the rx leads to a time
    // correction besides the mode-set command.
    settings.syncTime = true;
    modeSets.Put(ModeSetEntry{12345, 2, 0, 10, 40});
    const auto unitTime = static_cast<std::uint32_t>(kPcLocalNow + 20);
    // The four time bytes are written low byte first.
    Route("rx", RxJson(kDevEuiText, Payload({0x01, 0x00, 0x0C, static_cast<std::uint8_t>(unitTime),
                                             static_cast<std::uint8_t>(unitTime >> 8),
                                             static_cast<std::uint8_t>(unitTime >> 16),
                                             static_cast<std::uint8_t>(unitTime >> 24)})));
    ASSERT_EQ(jobs.modeReports.size(), 1u);
    EXPECT_EQ(std::get<1>(jobs.modeReports[0]), 0);
    EXPECT_EQ(jobs.stateReports.size(), 1u);
    // The mode-set command once, then the correction of -20 s.
    ASSERT_EQ(SentPayloads().size(), 2u);
    EXPECT_EQ(SentPayloads()[0], (std::vector<std::uint8_t>{0x42, 0x00, 0x00, 0x00}));
    EXPECT_EQ(SentPayloads()[1][0], 'C');
    // Both flags end false after the single report has reached the jobs.
    EXPECT_FALSE(registry.Item(0)->modeReceived);
    EXPECT_FALSE(registry.Item(0)->modeReportForJobs);
}

// One rule per output: what the operator sees (log lines, packet texts, packet windows)
// takes the system's decimal separator; SerNum.csv, which other programs read, a point.
TEST_F(MessageRouterTest, ShownDecimalsTakeTheSystemSeparatorAndTheCsvAPoint) {
    // A second decoder and router with ',' as separator, sharing the fixture's registry, sinks and
    // commands.
    UplinkDecoder commaDecoder{UplinkDecoder::Context{registry, sinks, settings, commands, clock,
                                                      &jobs, &scheduleStore, ','}};
    MessageRouter commaRouter{MessageRouter::Context{registry, commaDecoder, sinks, settings,
                                                     commands, modeSets, clock, dir.Path(), &jobs,
                                                     nullptr}};
    RecordingPacketWindow window(-1);
    // The window with serial -1 takes every unit's packets.
    sinks.radioPackets = {&window};
    // Power 12.3 W and a climate report of 25.5 °C and 1013.2 mBar.
    commaRouter.RouteMessage(
        std::string(kTopic) + "rx",
        RxJson(kDevEuiText, Payload({0x05, 0x7B, 0x00, 0x13, 0x98, 0x01, 0x94, 0x27, 0x00, 0x20})));
    ASSERT_EQ(window.rows.size(), 1u);
    // The SNR text, power text, log lines and climate text all use the comma.
    EXPECT_EQ(window.rows[0].snrText, "+7,5 dB");
    EXPECT_NE(window.rows[0].packetText.find("P=12,3"), std::string::npos)
        << window.rows[0].packetText;
    EXPECT_TRUE(Logged("LoRaSNR0=7,50"));
    EXPECT_TRUE(Logged("P=12,3"));
    const BUS_LORA& unit = *registry.Item(0);
    EXPECT_EQ(unit.ClimateText(','), "Темп: 25,5 °C, Давл: 1013,2 mBar, Влаж: 50 %");

    // The SerNum.csv record uses points whatever the decoder's separator, giving 12.3 and +7.5.
    const std::string record = SerNumRecord(unit, 777, LocalDateTime{2024, 5, 3, 14, 7, 9, 31});
    EXPECT_NE(record.find(";12.3;"), std::string::npos) << record;
    EXPECT_NE(record.find(";+7.5;"), std::string::npos) << record;
}

TEST_F(MessageRouterTest, PacketWindowsAndUnitLogGetTheirUnits) {
    RecordingPacketWindow all(-1);
    RecordingPacketWindow mine(12345);
    RecordingPacketWindow other(777);
    RecordingMqttLog mqttLog;
    // The packet is offered to every window. Only the -1 window and the one for 12345 take it.
    sinks.radioPackets = {&all, &mine, &other};
    sinks.unitMqttLog = &mqttLog;
    // Two gateways, so the RSSI and SNR texts join both receptions with two blanks.
    Route("rx", RxJson(kDevEuiText, Payload({0x08, 0x2A}), 2));
    ASSERT_EQ(all.rows.size(), 1u);
    EXPECT_EQ(mine.rows.size(), 1u);
    EXPECT_TRUE(other.rows.empty());
    const RadioPacketRow& row = all.rows[0];
    EXPECT_EQ(row.serialText, "12345");
    EXPECT_EQ(row.rssiText, "-60 dB  -70 dB");
    EXPECT_EQ(row.snrText, "+7.5 dB  +2.5 dB");
    EXPECT_EQ(row.packetText, "L=42 ");
    // The unit list is told once about the updated serial.
    EXPECT_EQ(recorder.listUpdates, std::vector<std::uint32_t>{12345});
    ASSERT_EQ(mqttLog.messages.size(), 1u);
    // The unit MQTT log is shown the full topic, not just the suffix.
    EXPECT_EQ(mqttLog.messages[0].first, std::string(kTopic) + "rx");
}

}  // namespace
}  // namespace nocturna
