/*
 * Tests that NetworkServerLink turns uplink, join, ack and error messages from each network-server
 * format into units, join-log records and sent-packet rows, and that it publishes downlinks in the
 * shape each format takes. Shapes() holds the topics and fixture builders for each format, so most
 * tests loop over every format. The fixture builds one link and a CommandSender bound to it, and
 * both share the fixture's publisher, recording sinks, clock, random source and temporary
 * directory. Other tests cover The Things Stack id file, refusals for units that cannot be
 * addressed, rate-limited drop reports, legacy pass-through, subscription topics and the tx JSON
 * round trip.
 */
#include "device/NetworkServerLink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "LinkFixture.h"
#include "ServerFixtures.h"
#include "device/JoinLog.h"
#include "device/Topics.h"
#include "jobs/BusTaskList.h"
#include "jobs/UpdateStart.h"

namespace nocturna {
namespace {

namespace fx = testing::fixtures;

// 12345 is 0x3039, the last four bytes of the fixture DevEUI 0102030400003039. This is how a
// lookup by serial finds the unit an uplink creates; the id-file test builds its DevEUIs the same
// way with "01020304%08x".
constexpr std::uint32_t kSerial = 12345;
// The trailing space is part of the expected text, because the tests compare packetText exactly.
constexpr std::string_view kStateText = "D=100 U=230 ";  // item texts of kStatePayload

// One network-server format with the topics its documentation gives for our unit.
struct Shape {
    const char* name;
    ServerFormat format;
    // Passed to link.Use. For the ChirpStack shapes it is also the segment after "application/" in
    // every topic.
    std::string appId;
    std::string up;
    std::string join;
    std::string ack;
    std::string nack;  // The Things Stack only; the others tell it in the ack
    std::string error;
    // The tests pass -1 gateways for a message with no gateway list and an empty payload for one
    // without data.
    std::function<std::string(int gateways, std::string_view data)> uplink;
    std::function<std::string()> joinJson;
    // Every shape's error fixture must yield the row text "payload exceeds max size" that
    // ErrorsReachTheSentPackets expects.
    std::function<std::string()> errorJson;
};

// For example, app "123" and event "up" give application/123/device/0102030400003039/event/up.
std::string ChirpStackTopic(std::string_view app, std::string_view event) {
    return "application/" + std::string(app) + "/device/" + std::string(fx::kDevEui) + "/event/" +
           std::string(event);
}

// The device id here is the one a TTS uplink must first teach the link before downlinks can go to
// the unit.
std::string TtsTopic(std::string_view event) {
    return "v3/lamps@ttn/devices/" + std::string(fx::kTtsDeviceId) + "/" + std::string(event);
}

// The two Event shapes differ only in their uplink builder and share the join and error fixtures.
// V4 reports failures on its log topic at level ERROR, and only Tts has a separate nack topic.
// Some tests rely on the index order: [0] is Event and [2] is V4.
std::vector<Shape> Shapes() {
    return {
        {"event (Protobuf JSON)", ServerFormat::Event, "123", ChirpStackTopic("123", "up"),
         ChirpStackTopic("123", "join"), ChirpStackTopic("123", "ack"), "",
         ChirpStackTopic("123", "error"), fx::EventProtobufUp, fx::EventProtobufJoin,
         fx::EventProtobufError},
        {"event (legacy JSON)", ServerFormat::Event, "123", ChirpStackTopic("123", "up"),
         ChirpStackTopic("123", "join"), ChirpStackTopic("123", "ack"), "",
         ChirpStackTopic("123", "error"), fx::EventLegacyUp, fx::EventProtobufJoin,
         fx::EventProtobufError},
        {"v4", ServerFormat::V4, std::string(fx::kV4App), ChirpStackTopic(fx::kV4App, "up"),
         ChirpStackTopic(fx::kV4App, "join"), ChirpStackTopic(fx::kV4App, "ack"), "",
         ChirpStackTopic(fx::kV4App, "log"), fx::V4Up, fx::V4Join,
         [] { return fx::V4Log("ERROR"); }},
        {"tts", ServerFormat::Tts, "lamps@ttn", TtsTopic("up"), TtsTopic("join"),
         TtsTopic("down/ack"), TtsTopic("down/nack"), TtsTopic("down/failed"), fx::TtsUp,
         fx::TtsJoin, [] { return fx::TtsFailed("nocturna:down:unknown"); }},
    };
}

// link is declared before linkCommands because members are built in declaration order, and
// linkCommands takes link by reference.
class NetworkServerLinkTest : public testing::LinkFixture {
  protected:
    // The last two callbacks hand raw messages and decoded uplink facts to the fixture's router.
    // This is how an uplink ends up as a unit in the registry that Unit() searches.
    NetworkServerLink::Context LinkContext() {
        return {publisher,
                sinks,
                clock,
                random,
                dir.Path(),
                [this](std::string_view topic, std::string_view payload) {
                    router.RouteMessage(topic, payload);
                },
                [this](std::string_view topic, const UplinkFacts& uplink) {
                    router.RouteUplink(topic, uplink);
                }};
    }

    // Clears the registry, the recorded sink output and the published messages so that each loop
    // over Shapes() starts empty. Counts such as joins.size() == 1 then hold for each shape. Files
    // in dir are left alone, so the join CSV keeps growing across shapes.
    void Use(const Shape& shape) {
        registry.Clear();
        recorder = testing::RecordingSinks{};
        publisher.published.clear();
        link.Use(shape.format, shape.appId);
    }

    // Null until an uplink, or registry.Add, creates the unit for the fixture DevEUI.
    BUS_LORA* Unit() { return registry.FindBySerial(kSerial); }

    // Counts debug lines that contain the drop marker word. Tests compare the count before and
    // after a Receive to see whether a drop was reported.
    std::size_t Dropped() const {
        return static_cast<std::size_t>(std::count_if(
            recorder.debugLines.begin(), recorder.debugLines.end(),
            [](const std::string& line) { return line.find("отброшено") != std::string::npos; }));
    }

    // The id the console put into its last downlink for the server to hand back.
    std::string LastCorrelation(ServerFormat format) const {
        // Requires at least one published downlink.
        const std::string& json = publisher.published.back().second;
        // V4 carries the id as an "id" member and the other formats carry it in a correlation_ids
        // array. For example, with {"id":"abc",...} the search finds the key, from points just
        // past it, and the substring up to the next quote is abc.
        const std::string key = format == ServerFormat::V4 ? "\"id\":\"" : "correlation_ids\":[\"";
        const std::size_t start = json.find(key);
        // No key found yields an empty id, which the ack fixtures then echo back.
        if (start == std::string::npos) {
            return {};
        }
        const std::size_t from = start + key.size();
        return json.substr(from, json.find('"', from) - from);
    }

    // V4 and Tts acks echo the id of the last downlink so the link can match the ack to its
    // command. Event acks carry no id, so the link pairs them by downlink order instead.
    std::string AckJson(const Shape& shape, bool acknowledged) {
        switch (shape.format) {
            case ServerFormat::V4:
                return fx::V4Ack(LastCorrelation(shape.format), acknowledged);
            case ServerFormat::Tts:
                return fx::TtsAck(LastCorrelation(shape.format), acknowledged);
            default:
                return fx::EventProtobufAck(acknowledged);
        }
    }

    NetworkServerLink link{LinkContext()};
    CommandSender linkCommands{
        CommandSender::Context{link, sinks, settings, store, clock, random, modeSets, dir.Path()}};
};

// Runs every shape with one gateway and with three, checking the decoded fields and each reception
// in turn.
TEST_F(NetworkServerLinkTest, UplinksWithOneAndThreeGatewaysDecode) {
    for (const Shape& shape : Shapes()) {
        for (const int gateways : {1, 3}) {
            SCOPED_TRACE(std::string(shape.name) + ", gateways " + std::to_string(gateways));
            Use(shape);
            link.Receive(shape.up, shape.uplink(gateways, fx::kStatePayload));
            BUS_LORA* unit = Unit();
            ASSERT_NE(unit, nullptr);
            EXPECT_EQ(unit->DevEUIText(), fx::kDevEui);
            EXPECT_EQ(unit->voltage.value, 230);
            EXPECT_EQ(unit->dimming.value, 100);
            EXPECT_EQ(unit->packetText, kStateText);
            EXPECT_EQ(unit->frequency, 868100000u);
            EXPECT_EQ(unit->frameCounter, 10u);
            EXPECT_EQ(unit->fPort, 2);
            ASSERT_EQ(unit->receptionCount, gateways);
            // Fixture SNRs for gateways 0, 1 and 2. The RSSI check below expects -60, -70 and -80
            // for the same gateways.
            const double snr[] = {7.5, 2.5, -2.5};
            for (int i = 0; i < gateways; ++i) {
                const Reception& reception = unit->receptions[static_cast<std::size_t>(i)];
                EXPECT_EQ(reception.rssi, -60 - 10 * i);
                EXPECT_DOUBLE_EQ(reception.snr, snr[i]);
                std::string gateway = fx::GatewayHex(i);
                // GatewayHex gives lowercase hex while GatewayText is compared in uppercase, so
                // the expected text is uppercased first.
                std::transform(gateway.begin(), gateway.end(), gateway.begin(), ::toupper);
                EXPECT_EQ(GatewayText(reception.gateway), gateway);
            }
            // Exactly one list update, naming this unit, per uplink.
            EXPECT_EQ(recorder.listUpdates, std::vector<std::uint32_t>{kSerial});
            EXPECT_EQ(Dropped(), 0u);
        }
    }
}

// An uplink reaches the router as its facts, yet the topic log and the unit's MQTT window
// still show it as the legacy server would have sent it.
TEST_F(NetworkServerLinkTest, PanelsShowAnUplinkAsLegacyJson) {
    // Records what the link shows in the MQTT window of unit kSerial.
    class UnitLog final : public UnitMqttLogSink {
      public:
        std::uint32_t Serial() const override { return kSerial; }
        void ShowMessage(std::string_view topic, std::string_view payload) override {
            shown.emplace_back(topic, payload);
        }
        std::vector<std::pair<std::string, std::string>> shown;
    } unitLog;
    // Reset at the end of the test because unitLog is a local object and the pointer must not
    // outlive it.
    sinks.unitMqttLog = &unitLog;
    settings.logTopics = true;
    link.Use(ServerFormat::V4, std::string(fx::kV4App));
    // A V4 uplink with two gateways. The window must show it rebuilt as a legacy rx message.
    link.Receive(ChirpStackTopic(fx::kV4App, "up"), fx::V4Up(2, fx::kStatePayload));
    // The legacy form uses the /rx topic, not /event/up.
    const std::string topic =
        "application/" + std::string(fx::kV4App) + "/device/0102030400003039/rx";
    // Legacy field names such as devEUI, gatewayID, loRaSNR and fCnt, with txInfo and the payload
    // still Base64.
    const std::string json =
        R"({"devEUI":"0102030400003039","rxInfo":[)"
        R"({"gatewayID":"00800000a0000910","rssi":-60,"loRaSNR":7.5},)"
        R"({"gatewayID":"00800000a0000911","rssi":-70,"loRaSNR":2.5}],)"
        R"("txInfo":{"frequency":868100000,"dr":1},"adr":true,"fCnt":10,"fPort":2,)"
        R"("data":"AAUCZAPm"})";
    // These debug lines appear because settings.logTopics was switched on above.
    EXPECT_TRUE(Debugged("topic: " + topic));
    EXPECT_TRUE(Debugged("msg: " + json));
    EXPECT_TRUE(Debugged("devEUI=0102030400003039 SN=12345"));
    ASSERT_EQ(unitLog.shown.size(), 1u);
    EXPECT_EQ(unitLog.shown[0], std::make_pair(topic, json));
    ASSERT_NE(Unit(), nullptr);
    EXPECT_EQ(Unit()->packetText, kStateText);
    sinks.unitMqttLog = nullptr;
}

// Checks that a message with no gateways still decodes its data, and that a message with an empty
// payload still counts.
TEST_F(NetworkServerLinkTest, UplinkWithoutGatewaysOrPayload) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        Use(shape);
        // -1 builds an uplink without a gateway list. The unit is still created and its voltage
        // decoded, with zero receptions.
        link.Receive(shape.up, shape.uplink(-1, fx::kStatePayload));
        ASSERT_NE(Unit(), nullptr);
        EXPECT_EQ(Unit()->receptionCount, 0);
        EXPECT_EQ(Unit()->voltage.value, 230);

        // An empty payload sets the no-data text. packetCount is 2 because both messages count.
        link.Receive(shape.up, shape.uplink(1, ""));
        EXPECT_EQ(Unit()->packetText, "Нет данных");
        EXPECT_EQ(Unit()->packetCount, 2u);
        EXPECT_EQ(Dropped(), 0u);
    }
}

// written is counted across shapes because Use does not clear the join CSV. Each join adds one
// record, so the file holds 1, 2, 3 and then 4 records.
TEST_F(NetworkServerLinkTest, JoinsAreListedAndWrittenToJoinCsv) {
    std::size_t written = 0;
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        Use(shape);
        link.Receive(shape.join, shape.joinJson());
        ASSERT_EQ(recorder.joins.size(), 1u);
        EXPECT_EQ(recorder.joins[0].serial, kSerial);
        EXPECT_EQ(ReadJoinLog(dir / kJoinFileName).records.size(), ++written);
        EXPECT_EQ(Unit(), nullptr) << "a join makes no unit";
    }
}

TEST_F(NetworkServerLinkTest, AcksColourTheRowOfTheirCommand) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        Use(shape);
        // The Things Stack addresses the unit by the id its messages carry.
        link.Receive(shape.up, shape.uplink(1, fx::kStatePayload));
        // Sends a query, then answers it positively and then negatively. Each round must add
        // exactly one row after the SEND row.
        for (const bool acknowledged : {true, false}) {
            recorder.sentRows.clear();
            linkCommands.SendQuery(DevEuiFromText(fx::kDevEui));
            ASSERT_EQ(recorder.sentRows.size(), 1u);
            const std::string reference = recorder.sentRows[0].text;
            ASSERT_FALSE(reference.empty());
            // Only Tts reports a refusal on its own nack topic. The others send acknowledged=false
            // on the ack topic.
            const bool nackTopic = !acknowledged && !shape.nack.empty();
            link.Receive(nackTopic ? shape.nack : shape.ack, AckJson(shape, acknowledged));
            ASSERT_EQ(recorder.sentRows.size(), 2u);
            const SentPacketRow& row = recorder.sentRows[1];
            EXPECT_EQ(row.kind, acknowledged ? "ACK: TRUE" : "ACK: FALSE");
            EXPECT_EQ(row.colour, acknowledged ? kAckTrueColour : kAckFalseColour);
            EXPECT_EQ(row.serial, kSerial);
            // The ack row repeats the text of the SEND row it answers.
            EXPECT_EQ(row.text, reference) << "the ack names the command it answers";
        }
    }
}

// Event acks carry no id, so the first ack must answer the query and the second the read-config
// command, in send order.
TEST_F(NetworkServerLinkTest, EventAcksFollowTheOrderOfTheDownlinks) {
    const Shape shape = Shapes()[0];
    Use(shape);
    const DevEui devEui = DevEuiFromText(fx::kDevEui);
    linkCommands.SendQuery(devEui);
    // SendReadConfig takes a unit, so one is added directly to the registry instead of waiting for
    // an uplink.
    BUS_LORA& unit = registry.Add(devEui);
    linkCommands.SendReadConfig(unit);
    ASSERT_EQ(recorder.sentRows.size(), 2u);
    const std::string first = recorder.sentRows[0].text;
    const std::string second = recorder.sentRows[1].text;
    ASSERT_NE(first, second);
    link.Receive(shape.ack, fx::EventProtobufAck(true));
    link.Receive(shape.ack, fx::EventProtobufAck(false));
    ASSERT_EQ(recorder.sentRows.size(), 4u);
    EXPECT_EQ(recorder.sentRows[2].text, first);
    EXPECT_EQ(recorder.sentRows[3].text, second);
}

// An error in each format becomes one ERROR row for the unit, carrying the text from the fixture.
TEST_F(NetworkServerLinkTest, ErrorsReachTheSentPackets) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        Use(shape);
        link.Receive(shape.error, shape.errorJson());
        ASSERT_EQ(recorder.sentRows.size(), 1u);
        EXPECT_EQ(recorder.sentRows[0].kind, "ERROR");
        EXPECT_EQ(recorder.sentRows[0].text, "payload exceeds max size");
        EXPECT_EQ(recorder.sentRows[0].serial, kSerial);
    }
    // v4 logs below ERROR are no failures.
    Use(Shapes()[2]);
    // A v4 log at level INFO on the same topic must add no row.
    link.Receive(Shapes()[2].error, fx::V4Log("INFO"));
    EXPECT_TRUE(recorder.sentRows.empty());
}

TEST_F(NetworkServerLinkTest, DownlinksInTheShapeEachServerTakes) {
    struct Case {
        ServerFormat format;
        std::string appId;
        std::string topic;
        std::string payloadStart;  // up to the id the console makes for each downlink
    };
    const std::vector<Case> cases = {
        {ServerFormat::Event, "123", "application/123/device/0102030400003039/command/down",
         R"({"confirmed":false,"fPort":1,"data":")"},
        {ServerFormat::V4, std::string(fx::kV4App),
         "application/" + std::string(fx::kV4App) + "/device/0102030400003039/command/down",
         R"({"id":")"},
        {ServerFormat::Tts, "lamps@ttn", "v3/lamps@ttn/devices/lamp-12345/down/push",
         R"({"downlinks":[{"f_port":1,"frm_payload":")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ServerFormatName(c.format)));
        link.Use(c.format, c.appId);
        publisher.published.clear();
        // Tts can only address a unit once an uplink has taught the link its device id, which here
        // is lamp-12345 in the push topic.
        if (c.format == ServerFormat::Tts) {
            link.Receive(TtsTopic("up"), fx::TtsUp(1, fx::kStatePayload));
        }
        linkCommands.SendQuery(DevEuiFromText(fx::kDevEui));
        ASSERT_EQ(publisher.published.size(), 1u);
        EXPECT_EQ(publisher.published[0].first, c.topic);
        EXPECT_TRUE(publisher.published[0].second.starts_with(c.payloadStart))
            << publisher.published[0].second;
    }
    // v4: a UUID of the console's own, then the members its DownlinkCommand documents.
    link.Use(ServerFormat::V4, fx::kV4App);
    publisher.published.clear();
    linkCommands.SendQuery(DevEuiFromText(fx::kDevEui));
    const std::string id = LastCorrelation(ServerFormat::V4);
    ASSERT_EQ(id.size(), 36u);
    // In the 8-4-4-4-12 layout, index 14 is the first digit of the third group, which holds the
    // UUID version.
    EXPECT_EQ(id[14], '4') << "a version-4 UUID";
    EXPECT_NE(publisher.published[0].second.find(
                  R"(","devEui":"0102030400003039","confirmed":false,"fPort":1,"data":")"),
              std::string::npos);
}

// With no device id learned, the send is refused before publishing. The refusal is logged as an
// ERROR row and the same text goes to the debug lines.
TEST_F(NetworkServerLinkTest, TtsCommandToAnUnknownDeviceFailsAtOnceAndIdsSurviveARestart) {
    link.Use(ServerFormat::Tts, "lamps@ttn");
    linkCommands.SendQuery(DevEuiFromText(fx::kDevEui));
    EXPECT_TRUE(publisher.published.empty());
    ASSERT_EQ(recorder.sentRows.size(), 1u) << "no SEND row for what never went out";
    EXPECT_EQ(recorder.sentRows[0].kind, "ERROR");
    EXPECT_EQ(recorder.sentRows[0].serial, kSerial);
    EXPECT_NE(recorder.sentRows[0].text.find("не отправлена"), std::string::npos);
    EXPECT_NE(std::find(recorder.debugLines.begin(), recorder.debugLines.end(),
                        recorder.sentRows[0].text),
              recorder.debugLines.end());

    // A job for the unit fails at once and its panel says why.
    BUS_TASK_LIST tasks{BUS_TASK_LIST::Context{registry, linkCommands, clock, store, nullptr}};
    BUS_TASK& job = tasks.AddJob(DevEuiFromText(fx::kDevEui), JobKind::Query);
    tasks.Process();
    EXPECT_EQ(job.State(), JobState::Failed);
    EXPECT_EQ(job.Status(), recorder.sentRows[0].text);
    EXPECT_TRUE(publisher.published.empty());

    // The join teaches the id. Tick lets the link write it to the id file in dir before a second
    // link is built.
    link.Receive(TtsTopic("join"), fx::TtsJoin());
    link.Tick();  // the window's timer: the first id learned is written at its next step
    // The restarted link shares the publisher, which is still empty, so the size check below
    // counts only its own send.
    NetworkServerLink restarted(LinkContext());
    restarted.Use(ServerFormat::Tts, "lamps@ttn");
    CommandSender restartedCommands{CommandSender::Context{restarted, sinks, settings, store, clock,
                                                           random, modeSets, dir.Path()}};
    restartedCommands.SendQuery(DevEuiFromText(fx::kDevEui));
    ASSERT_EQ(publisher.published.size(), 1u);
    EXPECT_EQ(publisher.published[0].first, "v3/lamps@ttn/devices/lamp-12345/down/push");
}

// A firmware update of a unit The Things Stack cannot be addressed at yet is refused once,
// before a file is even chosen, and not block by block; one queued while the unit could be
// reached fails at its first step with the reason, sending nothing.
TEST_F(NetworkServerLinkTest, FirmwareUpdateOfAnUnaddressableTtsDeviceIsRefusedUpFront) {
    const std::filesystem::path file = dir / "lamp.bin";
    // The firmware file's contents do not matter here; it only has to exist for StartUpdate.
    testing::WriteBytes(file, std::string(40000, '\x11'));
    BUS_TASK_LIST tasks{BUS_TASK_LIST::Context{registry, linkCommands, clock, store, nullptr}};
    link.Use(ServerFormat::V4, std::string(fx::kV4App));
    link.Receive(ChirpStackTopic(fx::kV4App, "up"), fx::V4Up(1, fx::kStatePayload));
    ASSERT_NE(Unit(), nullptr);
    // Under V4 nothing stops the update, so a job is queued.
    ASSERT_FALSE(CheckUpdateCanStart(tasks, *Unit()).has_value());
    const UpdateStart queued = StartUpdate(tasks, *Unit(), file, false);
    ASSERT_NE(queued.job, nullptr) << "the v4 server addresses the unit by its DevEUI";

    // The server becomes The Things Stack, which has not named this unit yet.
    link.Use(ServerFormat::Tts, "lamps@ttn");
    const std::string reason = link.RefusalFor(fx::kDevEui);
    ASSERT_FALSE(reason.empty());
    // The queued job fails on its first step with exactly the reason RefusalFor gives.
    tasks.Process();
    EXPECT_EQ(queued.job->State(), JobState::Failed);
    EXPECT_EQ(queued.job->Status(), reason);
    // Removes the failed job so that Count() == 0 below measures only the new attempt.
    tasks.DeleteFinished();

    // The refusal text is a heading line followed by the reason, and the caption names the unit by
    // its DevEUI.
    const std::optional<JobMessage> refusal = CheckUpdateCanStart(tasks, *Unit());
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->text, "Программирование невозможно:\n" + reason);
    EXPECT_EQ(refusal->caption, "БУС 0102030400003039");
    const UpdateStart started = StartUpdate(tasks, *Unit(), file, false);
    EXPECT_EQ(started.job, nullptr);
    ASSERT_TRUE(started.message.has_value());
    EXPECT_EQ(started.message->text, refusal->text);
    EXPECT_EQ(tasks.Count(), 0u);
    // 50 one-second steps give the task list every chance to send a block; nothing may be
    // published or recorded.
    for (int step = 0; step < 50; ++step) {
        clock.Advance(1000);
        tasks.Process();
    }
    EXPECT_TRUE(publisher.published.empty());
    EXPECT_TRUE(recorder.sentRows.empty()) << "no refused block in the sent packets";
}

// Units heard for the first time, one after another: the id file follows in a few writes,
// not one write (and sync) per unit, and holds every pairing once the link is gone.
TEST_F(NetworkServerLinkTest, NewDeviceIdsAreWrittenInBatchesAndAllAtClose) {
    constexpr int kUnits = 200;
    // 200 units, 100 ms apart, give 20000 ms of simulated time.
    constexpr std::uint64_t kMessageGapMs = 100;  // 200 units within 20 s
    const std::filesystem::path file = dir / kTtsDeviceFileName;
    std::vector<std::string> expected;
    int writes = 0;
    {
        NetworkServerLink server(LinkContext());
        server.Use(ServerFormat::Tts, "lamps@ttn");
        std::string seen;
        for (int i = 0; i < kUnits; ++i) {
            const std::uint32_t serial = 20000 + static_cast<std::uint32_t>(i);
            char devEui[17];
            // Eight fixed hex digits followed by the serial as eight hex digits; the 17th byte is
            // the terminator. For serial 20000 this gives 0102030400004e20.
            std::snprintf(devEui, sizeof devEui, "01020304%08x", serial);
            const std::string id = "lamp-" + std::to_string(serial);
            std::string body = fx::TtsUp(1, fx::kStatePayload);
            // Each uplink gets its own device id and DevEUI, so every message introduces a new
            // unit.
            body.replace(body.find(fx::kTtsDeviceId), fx::kTtsDeviceId.size(), id);
            body.replace(body.find(fx::kDevEui), fx::kDevEui.size(), devEui);
            server.Receive("v3/lamps@ttn/devices/" + id + "/up", body);
            // The id file stores one line per unit in the form DevEUI;id\r\n.
            expected.push_back(std::string(devEui) + ";" + id + "\r\n");
            clock.Advance(kMessageGapMs);
            server.Tick();  // the window's timer runs at least this often
            // Counts a write whenever the file's contents differ from the last contents seen.
            if (std::filesystem::exists(file) && testing::ReadBytes(file) != seen) {
                seen = testing::ReadBytes(file);
                ++writes;
            }
        }
        EXPECT_EQ(registry.Count(), static_cast<std::size_t>(kUnits));
        EXPECT_GE(writes, 2) << "written while the units keep coming, not only at the end";
        // At most one write per save interval over the 20000 ms, plus one; the bound scales with
        // TtsDeviceIds::kSaveIntervalMs.
        EXPECT_LE(writes,
                  1 + static_cast<int>(kUnits * kMessageGapMs / TtsDeviceIds::kSaveIntervalMs))
            << "at most one write per interval";
        // Fewer than 200 lines before close shows that recent units are waiting for the next
        // interval.
        EXPECT_LT(std::count(seen.begin(), seen.end(), '\n'), kUnits)
            << "the last units are still waiting for the next write";
    }
    // server has left scope, so its destruction must have written every remaining pairing.
    const std::string text = testing::ReadBytes(file);
    // Exactly 200 lines means each unit was written once, with no duplicates.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kUnits);
    for (const std::string& line : expected) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // And the console that starts next knows them all.
    NetworkServerLink next(LinkContext());
    next.Use(ServerFormat::Tts, "lamps@ttn");
    // The first 16 characters of the last line are the last unit's DevEUI. An empty refusal means
    // the new link loaded that unit's id from the file.
    EXPECT_TRUE(next.RefusalFor(expected.back().substr(0, 16)).empty());
}

TEST_F(NetworkServerLinkTest, BadInputIsDroppedWithALineAMinute) {
    struct Case {
        const char* name;
        ServerFormat format;
        std::string topic;
        std::string payload;
    };
    // "fCnt":10 is 9 characters long, and the whole member is replaced by a string value where a
    // number is expected.
    std::string uuidCounter = fx::V4Up(1, fx::kStatePayload);
    uuidCounter.replace(uuidCounter.find("\"fCnt\":10"), 9,
                        "\"fCnt\":\"3ab8ef6f-1dce-4b42-9f2d-bcbc7f0b5a3f\"");
    std::string badBase64 = fx::V4Up(1, "AAU*ZAPm");
    std::string noDevEui = fx::TtsUp(1, fx::kStatePayload);
    // "dev_eui" is 9 characters. Renaming the key leaves the message with no DevEUI.
    noDevEui.replace(noDevEui.find("\"dev_eui\""), 9, "\"dev_xxx\"");
    std::string badId = fx::TtsUp(1, fx::kStatePayload);
    // The 10 characters of lamp-12345 become an id containing path and MQTT wildcard characters.
    badId.replace(badId.find("lamp-12345"), 10, "../../#+xx");
    std::string fraction = fx::EventProtobufUp(1, fx::kStatePayload);
    // "fPort":2 is 9 characters; the port becomes a fraction.
    fraction.replace(fraction.find("\"fPort\":2"), 9, "\"fPort\":2.5");
    const std::vector<Case> cases = {
        {"damaged", ServerFormat::V4, ChirpStackTopic(fx::kV4App, "up"),
         fx::V4Up(1, fx::kStatePayload).substr(0, 200)},
        {"not JSON", ServerFormat::Tts, TtsTopic("up"), "\x01\x02garbage"},
        {"legacy JSON on a v4 topic", ServerFormat::V4, ChirpStackTopic(fx::kV4App, "up"),
         RxJson(fx::kDevEui, fx::kStatePayload)},
        {"no DevEUI", ServerFormat::Tts, TtsTopic("up"), noDevEui},
        {"Base64 that does not decode", ServerFormat::V4, ChirpStackTopic(fx::kV4App, "up"),
         badBase64},
        {"UUID where a number goes", ServerFormat::V4, ChirpStackTopic(fx::kV4App, "up"),
         uuidCounter},
        {"a fraction for the port", ServerFormat::Event, ChirpStackTopic("123", "up"), fraction},
        {"device id with topic characters", ServerFormat::Tts, TtsTopic("up"), badId},
        {"a topic of no format", ServerFormat::V4, "application/x/other", "{}"},
    };
    // Each case must be dropped without a unit, join or row, and the drop report must be
    // rate-limited.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.Use(c.format, "app");
        // Waiting a full interval first ensures that the first drop of this case is reported,
        // whatever the previous case left behind.
        clock.Advance(NetworkServerLink::kDropReportIntervalMs);
        const std::size_t before = Dropped();
        link.Receive(c.topic, c.payload);
        EXPECT_EQ(Dropped(), before + 1);
        EXPECT_EQ(registry.Count(), 0u) << "no unit from garbage";
        EXPECT_TRUE(recorder.joins.empty());
        EXPECT_TRUE(recorder.sentRows.empty());
        // Each kind of fault is told at most once a minute.
        clock.Advance(NetworkServerLink::kDropReportIntervalMs - 1);
        link.Receive(c.topic, c.payload);
        EXPECT_EQ(Dropped(), before + 1);
        clock.Advance(1);
        link.Receive(c.topic, c.payload);
        EXPECT_EQ(Dropped(), before + 2) << "told again after a minute";
    }
    // Every Tts case was dropped, so no id was learned and no id file exists.
    EXPECT_FALSE(std::filesystem::exists(dir / kTtsDeviceFileName))
        << "no id learned from a message that was dropped";
}

TEST_F(NetworkServerLinkTest, LegacyPassesEveryByteUntouched) {
    std::vector<std::pair<std::string, std::string>> routed;
    // The legacy link is built with only the message callback. Every topic and payload must reach
    // it byte for byte, including bytes that are not valid UTF-8 and topics that match no pattern.
    NetworkServerLink legacy({publisher, sinks, clock, random, dir.Path(),
                              [&](std::string_view topic, std::string_view payload) {
                                  routed.emplace_back(topic, payload);
                              }});
    legacy.Use(ServerFormat::Legacy, "1");
    const std::string topic = "application/1/device/0102030400003039/rx";
    const std::string json = RxJson(fx::kDevEui, fx::kStatePayload) + "\xE0\xFF";
    legacy.Receive(topic, json);
    legacy.Receive("anything/else", "not json");
    ASSERT_EQ(routed.size(), 2u);
    EXPECT_EQ(routed[0], std::make_pair(topic, json));
    EXPECT_EQ(routed[1].second, "not json");

    // A reference made of non-ASCII bytes. Publish must pass the JSON through unchanged.
    const std::string tx = BuildTxJson(1, "\xC7\xE0\xEF\xF0\xEE\xF1", "Qw==");
    legacy.Publish("application/1/device/0102030400003039/tx", tx);
    ASSERT_EQ(publisher.published.size(), 1u);
    EXPECT_EQ(publisher.published[0].second, tx);
    // Legacy subscribes to rx, ack, join and error for every device of the application through the
    // + wildcard.
    EXPECT_EQ(
        legacy.SubscriptionTopics(),
        (std::vector<std::string>{"application/1/device/+/rx", "application/1/device/+/ack",
                                  "application/1/device/+/join", "application/1/device/+/error"}));
}

// Event and V4 share the up, ack and join topics but differ in error versus log, while Tts has
// five topics under v3/.
TEST(ServerFormatTest, SubscriptionsAndNames) {
    EXPECT_EQ(FormatSubscriptionTopics(ServerFormat::Event, "7"),
              (std::vector<std::string>{
                  "application/7/device/+/event/up", "application/7/device/+/event/ack",
                  "application/7/device/+/event/join", "application/7/device/+/event/error"}));
    EXPECT_EQ(FormatSubscriptionTopics(ServerFormat::V4, "u"),
              (std::vector<std::string>{
                  "application/u/device/+/event/up", "application/u/device/+/event/ack",
                  "application/u/device/+/event/join", "application/u/device/+/event/log"}));
    EXPECT_EQ(FormatSubscriptionTopics(ServerFormat::Tts, "a@t"),
              (std::vector<std::string>{"v3/a@t/devices/+/up", "v3/a@t/devices/+/join",
                                        "v3/a@t/devices/+/down/ack", "v3/a@t/devices/+/down/nack",
                                        "v3/a@t/devices/+/down/failed"}));
    // Each name must round-trip through ServerFormatOrLegacy and ServerFormatName.
    for (const char* name : {"legacy", "event", "v4", "tts"}) {
        EXPECT_EQ(ServerFormatName(ServerFormatOrLegacy(name)), name);
    }
    // An empty name, or one differing in case or with trailing space, falls back to Legacy.
    EXPECT_EQ(ServerFormatOrLegacy(""), ServerFormat::Legacy);
    EXPECT_EQ(ServerFormatOrLegacy("V4 "), ServerFormat::Legacy);
    EXPECT_TRUE(NeedsMqtt311(ServerFormat::Tts));
    EXPECT_FALSE(NeedsMqtt311(ServerFormat::V4));
}

TEST(TxJsonTest, ParsesWhatBuildTxJsonMakes) {
    // The third reference would break out of its JSON string unless BuildTxJson escapes the
    // quotes, so the round trip checks the escaping.
    for (const std::string_view reference : {"", "Запрос", "a\",\"data\": \"x"}) {
        const std::string json = BuildTxJson(17, reference, "AAUCZAPm");
        const std::optional<TxJsonParts> parts = ParseTxJson(json);
        ASSERT_TRUE(parts) << json;
        EXPECT_FALSE(parts->confirmed);
        EXPECT_EQ(parts->fPort, 17);
        EXPECT_EQ(parts->reference, reference);
        EXPECT_EQ(parts->base64, "AAUCZAPm");
    }
    // Rejected inputs: an empty string, an empty object, port 256 (above 255) and a message with
    // no closing brace.
    for (const std::string_view other :
         {"", "{}", R"({"confirmed": false,"fPort": 256,"data": "AA=="})",
          R"({"confirmed": false,"fPort": 1,"data": "AA==")"}) {
        EXPECT_FALSE(ParseTxJson(other)) << other;
    }
}

}  // namespace
}  // namespace nocturna
