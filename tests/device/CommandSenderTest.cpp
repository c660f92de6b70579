/*
 * Checks CommandSender, which builds downlink commands for a unit, wraps them in a JSON body with
 * an optional reference text and Base64 data, and publishes the body on the unit's tx topic. The
 * sender is built over a Context of the publisher, the display sinks, link settings, an INI store,
 * a clock, a random source, the pending mode sets and a directory. The tests change sinks and
 * settings after construction and expect the sender to see those changes. Each publication is also
 * echoed to the debug lines, the signal graph, the sent-packets window, and a unit MQTT log whose
 * serial matches. Every published body is decoded back into its topic, payload bytes and UTF-8
 * reference.
 */
#include "device/CommandSender.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "device/SerNumLog.h"
#include "storage/Cp1251.h"
#include "storage/ManualClock.h"
#include "storage/TextCodecs.h"
#include "support/LinkFakes.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::FakePublisher;
using testing::ReadBytes;
using testing::RecordingSinks;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSerial = 12345;
constexpr std::string_view kDevEuiText = "0102030000003039";
constexpr std::int64_t kUtcNow = 1700000000;
constexpr int kMoscowBias = -180;  // UTC = local + bias
// Local time is UTC minus the bias, so 1700000000 + 10800.
constexpr std::int64_t kPcLocalNow = kUtcNow + 3 * 3600;
// The calendar time the clock reports as local, used for sent rows and SerNum.csv dates; it is set
// separately from kUtcNow.
constexpr LocalDateTime kLocalNow{2024, 3, 5, 9, 3, 7, 250};

// Hands out scripted numbers and records every bound it was asked for, so a test sees both
// the range of a draw and how many draws were made.
class RecordingRandom final : public RandomSource {
  public:
    std::deque<std::uint32_t> script;
    std::vector<std::uint32_t> bounds;

    // The bound is recorded before the script is checked, so the bounds are kept even for an
    // unscripted draw; an empty script fails the test and returns 0.
    std::uint32_t Below(std::uint32_t bound) override {
        bounds.push_back(bound);
        if (script.empty()) {
            ADD_FAILURE() << "unexpected random draw below " << bound;
            return 0;
        }
        const std::uint32_t value = script.front();
        script.pop_front();
        EXPECT_LT(value, bound) << "the script does not fit the range asked for";
        return value;
    }
};

// Collects what the sender shows in a unit's MQTT log; Serial tells the sender which unit the log
// belongs to.
class RecordingMqttLog final : public UnitMqttLogSink {
  public:
    explicit RecordingMqttLog(std::uint32_t serial) : serial_(serial) {}
    std::vector<std::pair<std::string, std::string>> messages;

    std::uint32_t Serial() const override { return serial_; }
    void ShowMessage(std::string_view topic, std::string_view payload) override {
        messages.emplace_back(topic, payload);
    }

  private:
    std::uint32_t serial_;
};

class RecordingStatus final : public StatusSink {
  public:
    std::vector<std::pair<int, std::string>> texts;
    void SetStatusText(int field, std::string_view text) override {
        texts.emplace_back(field, text);
    }
};

// The parts of one publication, read back from the wire as the network server reads it.
struct Sent {
    std::string topic;
    Bytes payload;
    std::string reference;  // UTF-8 again
};

// Returns the text from just after opening up to the next quote, or empty text when opening is
// absent. It does no JSON parsing, so opening must carry the exact spacing the sender writes.
std::string Member(std::string_view json, std::string_view opening) {
    const auto start = json.find(opening);
    if (start == std::string_view::npos) {
        return {};
    }
    const auto from = start + opening.size();
    return std::string(json.substr(from, json.find('"', from) - from));
}

// Four bytes, low byte first: Le32(1700) is A4 06 00 00, and Le32(-3599) gives the two's
// complement F1 F1 FF FF.
Bytes Le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

Bytes Concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class CommandSenderTest : public ::testing::Test {
  protected:
    // Sets the UTC time, a bias of -180 minutes and the local calendar time. The unit's DevEUI
    // ends in 30 39, which is serial 0x3039 = 12345 and matches kDevEuiText.
    CommandSenderTest() {
        clock.SetUtcSeconds(kUtcNow);
        clock.SetStandardBiasMinutes(kMoscowBias);
        clock.SetLocal(kLocalNow);
        settings.applicationId = "7";
        unit.devEui = {0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x30, 0x39};
    }

    // Turns each publication back into its parts the way the network server reads them: Base64
    // data to bytes, and the code page 1251 reference to UTF-8.
    std::vector<Sent> SentCommands() const {
        std::vector<Sent> sent;
        for (const auto& [topic, wire] : publisher.published) {
            sent.push_back(Sent{topic, Base64Decode(Member(wire, "\"data\": \"")),
                                Cp1251ToUtf8(Member(wire, "\"reference\":\""))});
        }
        return sent;
    }

    std::vector<Bytes> SentPayloads() const {
        std::vector<Bytes> payloads;
        for (const auto& sent : SentCommands()) {
            payloads.push_back(sent.payload);
        }
        return payloads;
    }

    bool Debugged(std::string_view line) const {
        const auto& lines = recorder.debugLines;
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // A clock report `drift` seconds off the PC's clock at the time it arrived.
    void ReportClock(std::int64_t drift) {
        unit.pcTimeAtReport = kPcLocalNow - 40;
        // The report lies 40 s before kPcLocalNow, and unitTime is that PC time plus drift, so
        // drift is exactly the unit's clock error.
        unit.unitTime.Set(static_cast<std::uint32_t>(unit.pcTimeAtReport + drift));
    }

    // Writes the values under keys 0, 1, 2 and so on in the PeriodExclude section, the form in
    // which the exclusion list is read.
    void ExcludeFromPeriod(const std::vector<std::string>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            store.WriteString("PeriodExclude", std::to_string(i), values[i]);
        }
    }

    TempDir dir;
    ManualClock clock;
    RecordingRandom random;
    FakePublisher publisher;
    RecordingSinks recorder;
    // Built from recorder and declared before sender, which is constructed over the members above
    // it, so the order of these members matters.
    LinkSinks sinks = recorder.All();
    LinkSettings settings;
    TFastIniFile store{dir / "Kandela.ini"};
    BUS_SET_MODE_LIST modeSets;
    CommandSender sender{CommandSender::Context{publisher, sinks, settings, store, clock, random,
                                                modeSets, dir.Path()}};
    BUS_LORA unit;
};

// --- PublishDownlink --------------------------------------------------------------------

TEST_F(CommandSenderTest, PublishesTheTxJsonInCodePage1251OnTheUnitsTxTopic) {
    const Bytes payload{0x45};
    sender.PublishDownlink(kDevEuiText, payload, "Запрос БУС");

    ASSERT_EQ(publisher.published.size(), 1u);
    // The topic is built from applicationId "7" and the DevEUI text.
    EXPECT_EQ(publisher.published[0].first, "application/7/device/0102030000003039/tx");
    // "Запрос БУС" in code page 1251, converted once.
    EXPECT_EQ(publisher.published[0].second,
              "{\"confirmed\": false,\"fPort\": 1,\"reference\":\""
              "\xC7\xE0\xEF\xF0\xEE\xF1 \xC1\xD3\xD1"
              "\",\"data\": \"RQ==\"}");
}

TEST_F(CommandSenderTest, PublishingTellsTheDebugPanelTheGraphAndTheSentPacketsWindow) {
    const Bytes payload{0x41};
    // The fourth argument sets fPort; without it, fPort is 1.
    sender.PublishDownlink(kDevEuiText, payload, "Включение режима по расписанию", 3);

    const std::string json =
        "{\"confirmed\": false,\"fPort\": 3,\"reference\":\"Включение режима по "
        "расписанию\",\"data\": \"QQ==\"}";
    EXPECT_EQ(recorder.debugLines,
              (std::vector<std::string>{"Публикация: application/7/device/0102030000003039/tx",
                                        "Данные: " + json}));
    // The graph gets three points: zero, then 128 in red, then zero again.
    EXPECT_EQ(recorder.signal, (std::vector<std::pair<int, std::optional<Rgb>>>{
                                   {0, std::nullopt}, {128, Rgb{255, 0, 0}}, {0, std::nullopt}}));
    ASSERT_EQ(recorder.sentRows.size(), 1u);
    const SentPacketRow& row = recorder.sentRows[0];
    EXPECT_EQ(row.serial, kSerial);
    EXPECT_EQ(row.kind, "SEND");
    EXPECT_EQ(row.text, "Включение режима по расписанию");
    EXPECT_EQ(row.colour, std::nullopt);
    // The row's time comes from the clock's local calendar time.
    EXPECT_EQ(row.time.minute, kLocalNow.minute);
    EXPECT_EQ(row.time.second, kLocalNow.second);
}

TEST_F(CommandSenderTest, AnEmptyReferenceLeavesTheMemberOut) {
    const Bytes payload{0x45};
    // With an empty reference the member is left out entirely rather than sent empty.
    sender.PublishDownlink(kDevEuiText, payload, "");
    ASSERT_EQ(publisher.published.size(), 1u);
    EXPECT_EQ(publisher.published[0].second,
              "{\"confirmed\": false,\"fPort\": 1,\"data\": \"RQ==\"}");
}

TEST_F(CommandSenderTest, TheUnitMqttLogSeesOnlyItsOwnUnit) {
    RecordingMqttLog ownLog(kSerial);
    RecordingMqttLog otherLog(kSerial + 1);
    const Bytes payload{0x45};

    // This log's serial is 12346 while the DevEUI text names 12345, so this log must receive
    // nothing.
    sinks.unitMqttLog = &otherLog;
    sender.PublishDownlink(kDevEuiText, payload, "Запрос БУС");
    sinks.unitMqttLog = &ownLog;
    sender.PublishDownlink(kDevEuiText, payload, "Запрос БУС");

    EXPECT_TRUE(otherLog.messages.empty());
    ASSERT_EQ(ownLog.messages.size(), 1u);
    EXPECT_EQ(ownLog.messages[0].first, "application/7/device/0102030000003039/tx");
    EXPECT_EQ(ownLog.messages[0].second,
              "{\"confirmed\": false,\"fPort\": 1,\"reference\":\"Запрос БУС\",\"data\": "
              "\"RQ==\"}");
}

TEST_F(CommandSenderTest, ClosedWindowsDoNotStopThePublication) {
    // Emptying the sinks after construction must silence every window while the command still goes
    // out, which shows the sender reads the current sinks.
    sinks = LinkSinks{};
    sender.SendQuery(unit.devEui);
    EXPECT_EQ(SentPayloads(), (std::vector<Bytes>{{0x45}}));
    EXPECT_TRUE(recorder.debugLines.empty());
    EXPECT_TRUE(recorder.signal.empty());
    EXPECT_TRUE(recorder.sentRows.empty());
}

// --- Without a connection ---------------------------------------------------------------

struct OfflineCase {
    const char* name;
    std::function<void(CommandSender&, BUS_LORA&)> action;
};

class OfflineTest : public CommandSenderTest, public ::testing::WithParamInterface<OfflineCase> {};

TEST_P(OfflineTest, LeavesNoTrace) {
    RecordingStatus status;
    RecordingMqttLog mqttLog(kSerial);
    sinks.status = &status;
    sinks.unitMqttLog = &mqttLog;
    // Everything set up below would give each command more to do if it were online: the period
    // suffix, four random draws, a clock report, a pending mode report and a mode set for this
    // unit.
    publisher.loggedIn = false;
    settings.busPeriodEnable = true;
    random.script = {0, 0, 0, 0};
    ReportClock(20);
    unit.modeReceived = true;
    modeSets.Put(ModeSetEntry{static_cast<std::int32_t>(kSerial), 2, 0, 10, 40});

    GetParam().action(sender, unit);

    EXPECT_TRUE(publisher.published.empty());
    EXPECT_TRUE(recorder.debugLines.empty());
    EXPECT_TRUE(recorder.signal.empty());
    EXPECT_TRUE(recorder.sentRows.empty());
    EXPECT_TRUE(status.texts.empty());
    EXPECT_TRUE(mqttLog.messages.empty());
    // The serial change must not even create SerNum.csv.
    EXPECT_FALSE(std::filesystem::exists(dir / "SerNum.csv"));
}

// One case for each listed sending method; offline, each must leave every output untouched.
INSTANTIATE_TEST_SUITE_P(
    CommandSender, OfflineTest,
    ::testing::Values(
        OfflineCase{"Publish",
                    [](CommandSender& s, BUS_LORA&) {
                        const Bytes payload{0x45};
                        s.PublishDownlink(kDevEuiText, payload, "Запрос БУС");
                    }},
        OfflineCase{"Mode",
                    [](CommandSender& s, BUS_LORA& u) { s.SendModeCommand(u, 2, 255, 0, 0, 0); }},
        OfflineCase{"ModeSet",
                    [](CommandSender& s, BUS_LORA& u) { s.SendModeSetCommand(u, ModeSetEntry{}); }},
        OfflineCase{"SetTime", [](CommandSender& s, BUS_LORA& u) { s.SendSetTime(u); }},
        OfflineCase{"AutoPeriod", [](CommandSender& s, BUS_LORA& u) { s.SendAutoPeriod(u); }},
        OfflineCase{"Period", [](CommandSender& s, BUS_LORA& u) { s.SendPeriod(u, 60); }},
        OfflineCase{"Query", [](CommandSender& s, BUS_LORA& u) { s.SendQuery(u.devEui); }},
        OfflineCase{"ReadConfig", [](CommandSender& s, BUS_LORA& u) { s.SendReadConfig(u); }},
        OfflineCase{"WriteConfig",
                    [](CommandSender& s, BUS_LORA& u) {
                        s.SendWriteConfig(u, ConfigInput{1, 0, "10", "40", "100"});
                    }},
        OfflineCase{"SerialChange",
                    [](CommandSender& s, BUS_LORA& u) { s.SendSerialChange(u, 7); }},
        OfflineCase{"TimeZone", [](CommandSender& s, BUS_LORA& u) { s.SendTimeZone(u, 3); }},
        OfflineCase{"ScheduleRead",
                    [](CommandSender& s, BUS_LORA& u) { s.SendScheduleRead(u, 1); }},
        OfflineCase{"ScheduleWrite",
                    [](CommandSender& s, BUS_LORA& u) { s.SendScheduleWrite(u, 1, DayRecord{}); }},
        OfflineCase{"Search", [](CommandSender& s, BUS_LORA&) { s.SearchByRadio(kSerial); }},
        OfflineCase{"TestError", [](CommandSender& s, BUS_LORA& u) { s.SendTestError(u); }}),
    [](const auto& param) { return std::string(param.param.name); });

// --- Commands with fixed bytes ----------------------------------------------------------

struct FixedCase {
    const char* name;
    std::function<void(CommandSender&, BUS_LORA&)> action;
    Bytes payload;
    std::string reference;
    std::string sendLine;
};

class FixedCommandTest : public CommandSenderTest,
                         public ::testing::WithParamInterface<FixedCase> {};

// Checks the decoded payload, the reference, the first debug line, and the text of the sent row.
TEST_P(FixedCommandTest, SendsItsBytesWithItsReferenceAndAnnouncesThem) {
    const FixedCase& c = GetParam();
    c.action(sender, unit);

    const auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].topic, "application/7/device/0102030000003039/tx");
    EXPECT_EQ(sent[0].payload, c.payload);
    EXPECT_EQ(sent[0].reference, c.reference);
    ASSERT_FALSE(recorder.debugLines.empty());
    EXPECT_EQ(recorder.debugLines[0], c.sendLine);
    ASSERT_EQ(recorder.sentRows.size(), 1u);
    EXPECT_EQ(recorder.sentRows[0].text, c.reference);
}

// ScheduleWrite sends day 365 as 6D 01, then 10800 as 30 2A with level 64, then 39600 as B0 9A
// with level 00, and FF bytes for the entries left unset.
DayRecord MorningAndNight() {
    DayRecord record;
    record.entries[0] = DayEntry{10800, 100};  // 06:00
    record.entries[1] = DayEntry{39600, 0};    // 22:00
    return record;
}

// Payloads are an opcode followed by little-endian fields. Period60 is 40 then 3C 00 00 00 = 60;
// manual mode is 42, dimming FF, then 600 as 58 02; ScheduleMode ignores its four numbers.
// SerialChange sends 4D 00 04 and then 12345 as 39 30 00 00. TimeZone sends 4D 09 01 and then only
// the low byte, so 258 goes out as 02. TestError is 4C followed by 299 zeros.
INSTANTIATE_TEST_SUITE_P(
    CommandSender, FixedCommandTest,
    ::testing::Values(
        FixedCase{"ScheduleMode",
                  [](CommandSender& s, BUS_LORA& u) { s.SendModeCommand(u, 0, 9, 9, 9, 9); },
                  {0x41},
                  "Включение режима по расписанию",
                  "SEND:Включение режима по расписанию БУС-12345"},
        FixedCase{"PhotosensorMode",
                  [](CommandSender& s, BUS_LORA& u) { s.SendModeCommand(u, 1, 100, 0, 10, 40); },
                  {0x44, 0x64, 0x0A, 0x28, 0x00, 0x00},
                  "Включение режима по датчику",
                  "SEND:Включение режима по датчику БУС-12345"},
        // The mode dialog's "Включить" with dimming 0 passes 255, and 10 minutes as seconds.
        FixedCase{"ManualModeOnForTenMinutes",
                  [](CommandSender& s, BUS_LORA& u) { s.SendModeCommand(u, 2, 255, 600, 0, 0); },
                  {0x42, 0xFF, 0x58, 0x02},
                  "Включение ручного режима",
                  "SEND:Включение ручного режима БУС-12345 DIMM=255"},
        FixedCase{"Period60",
                  [](CommandSender& s, BUS_LORA& u) { s.SendPeriod(u, 60); },
                  {0x40, 0x3C, 0x00, 0x00, 0x00},
                  "Установка периода",
                  "SEND:Установка периода БУС-12345"},
        FixedCase{"Period30",
                  [](CommandSender& s, BUS_LORA& u) { s.SendPeriod(u, 30); },
                  {0x40, 0x1E, 0x00, 0x00, 0x00},
                  "Установка периода",
                  "SEND:Установка периода БУС-12345"},
        FixedCase{"Query",
                  [](CommandSender& s, BUS_LORA& u) { s.SendQuery(u.devEui); },
                  {0x45},
                  "Запрос БУС",
                  "SEND:Запрос БУС-12345"},
        FixedCase{"ReadConfig",
                  [](CommandSender& s, BUS_LORA& u) { s.SendReadConfig(u); },
                  {0x4C},
                  "Запрос конфигурации БУС",
                  "SEND:Запрос конфигурации БУС-12345"},
        FixedCase{"SerialChange",
                  [](CommandSender& s, BUS_LORA& u) { s.SendSerialChange(u, 12345); },
                  {0x4D, 0x00, 0x04, 0x39, 0x30, 0x00, 0x00},
                  "Запись S/N",
                  "SEND: Смена серийного номера БУС-12345"},
        FixedCase{"TimeZone",
                  [](CommandSender& s, BUS_LORA& u) { s.SendTimeZone(u, 3); },
                  {0x4D, 0x09, 0x01, 0x03},
                  "Запись TZ",
                  "SEND: Запись в БУС-12345 временной зоны 3"},
        // Whatever was typed goes out; only its low byte fits.
        FixedCase{"TimeZoneLowByte",
                  [](CommandSender& s, BUS_LORA& u) { s.SendTimeZone(u, 258); },
                  {0x4D, 0x09, 0x01, 0x02},
                  "Запись TZ",
                  "SEND: Запись в БУС-12345 временной зоны 258"},
        FixedCase{"ScheduleRead",
                  [](CommandSender& s, BUS_LORA& u) { s.SendScheduleRead(u, 17); },
                  {0x46, 0x11, 0x00},
                  "Чтение расписания",
                  "SEND:Чтение расписания БУС-12345 (17)"},
        FixedCase{
            "ScheduleWrite",
            [](CommandSender& s, BUS_LORA& u) { s.SendScheduleWrite(u, 365, MorningAndNight()); },
            {0x47, 0x6D, 0x01, 0x30, 0x2A, 0x64, 0xB0, 0x9A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
             0xFF, 0xFF, 0xFF, 0xFF},
            "Запись расписания",
            "SEND:Запись расписания БУС-12345 (365)"},
        FixedCase{"TestError", [](CommandSender& s, BUS_LORA& u) { s.SendTestError(u); },
                  Concat({0x4C}, Bytes(299, 0)), "Посылка 300 байтов",
                  "SEND:Посылка 300 байтов БУС-12345"}),
    [](const auto& param) { return std::string(param.param.name); });

// Modes outside 0 to 2 publish nothing and write no debug line.
TEST_F(CommandSenderTest, AnUnknownModeSendsNothing) {
    sender.SendModeCommand(unit, 3, 255, 0, 10, 40);
    sender.SendModeCommand(unit, -1, 255, 0, 10, 40);
    EXPECT_TRUE(publisher.published.empty());
    EXPECT_TRUE(recorder.debugLines.empty());
}

TEST_F(CommandSenderTest, PeriodsBelowThirtySecondsAreNotSent) {
    // Periods below 30 s return false and publish nothing, while 60 is sent and returns true.
    for (const std::int32_t period : {29, 20, 0, -60}) {
        EXPECT_FALSE(sender.SendPeriod(unit, period)) << period;
    }
    EXPECT_TRUE(publisher.published.empty());
    EXPECT_TRUE(sender.SendPeriod(unit, 60));
}

TEST_F(CommandSenderTest, ReadingAScheduleDayShowsItInTheFourthStatusField) {
    RecordingStatus status;
    sinks.status = &status;
    sender.SendScheduleRead(unit, 17);
    EXPECT_EQ(status.texts,
              (std::vector<std::pair<int, std::string>>{{3, "Чтение расписания 12345 (17)"}}));
}

TEST_F(CommandSenderTest, SearchByRadioAsksTheSitesDevEuiOfThatSerialAndRemembersIt) {
    // The DevEUI searched for is the site OUI followed by the serial in big-endian order, lower
    // case in the topic: 0x00ABCDEF gives 70b3d57e00abcdef, and 11259375 in the debug line.
    settings.oui = {0x70, 0xB3, 0xD5, 0x7E};
    sender.SearchByRadio(0x00ABCDEF);

    const auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].topic, "application/7/device/70b3d57e00abcdef/tx");
    EXPECT_EQ(sent[0].payload, Bytes{0x45});
    EXPECT_EQ(sent[0].reference, "Запрос БУС");
    EXPECT_TRUE(Debugged("SEND:Запрос БУС-11259375"));
    // The searched serial is kept under SETUP/Find in the store.
    EXPECT_EQ(store.ReadInteger("SETUP", "Find", 0), 0x00ABCDEF);
}

// --- Set time ---------------------------------------------------------------------------

struct SetTimeCase {
    const char* name;
    std::int64_t drift;  // unit clock minus the PC clock when the report arrived
    bool periodEnable;
    std::int32_t procent;
    std::deque<std::uint32_t> draws;
    Bytes expected;
};

class SetTimeTest : public CommandSenderTest, public ::testing::WithParamInterface<SetTimeCase> {};

TEST_P(SetTimeTest, CorrectsOrSetsTheClock) {
    const SetTimeCase& c = GetParam();
    ReportClock(c.drift);
    settings.busPeriodEnable = c.periodEnable;
    settings.busPeriod = 1800;
    settings.busProcent = c.procent;
    random.script = c.draws;

    sender.SendSetTime(unit);

    const auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, c.expected);
    EXPECT_EQ(sent[0].reference, "Установка времени");
    EXPECT_EQ(recorder.debugLines.front(), "SEND:Установка времени БУС-12345");
    EXPECT_TRUE(random.script.empty()) << "not every scripted draw was used";
}

// Below an hour of error the command is 43 followed by a signed little-endian correction opposite
// to the drift, so -20 goes out as +20 (14 00 00 00). From 3600 s either way the command becomes
// 48 followed by the PC local time plus one second. With busPeriodEnable set, the period command
// 40 follows, and with procent 0 it carries 1800 as 08 07 00 00.
const Bytes kSetToNow = Concat({0x48}, Le32(static_cast<std::uint32_t>(kPcLocalNow + 1)));

INSTANTIATE_TEST_SUITE_P(
    CommandSender, SetTimeTest,
    ::testing::Values(
        SetTimeCase{"TwentySecondsBehind", -20, false, 20, {}, {0x43, 0x14, 0x00, 0x00, 0x00}},
        SetTimeCase{"TwentySecondsAhead", 20, false, 20, {}, {0x43, 0xEC, 0xFF, 0xFF, 0xFF}},
        SetTimeCase{"JustUnderAnHourAhead", 3599, false, 20, {}, Concat({0x43}, Le32(-3599))},
        SetTimeCase{"JustUnderAnHourBehind", -3599, false, 20, {}, Concat({0x43}, Le32(3599))},
        SetTimeCase{"AnHourAhead", 3600, false, 20, {}, kSetToNow},
        SetTimeCase{"AnHourBehind", -3600, false, 20, {}, kSetToNow},
        SetTimeCase{"TwoHoursOff", 7200, false, 20, {}, kSetToNow},
        SetTimeCase{"FixedPeriodSuffix",
                    -20,
                    true,
                    0,
                    {},
                    {0x43, 0x14, 0x00, 0x00, 0x00, 0x40, 0x08, 0x07, 0x00, 0x00}},
        // 20 % of 1800 s: a spread of 100 below the base.
        SetTimeCase{"VariedPeriodSuffix",
                    -20,
                    true,
                    20,
                    {100, 1},
                    Concat({0x43, 0x14, 0x00, 0x00, 0x00, 0x40}, Le32(1700))},
        SetTimeCase{"ClockSetWithPeriodSuffix",
                    -7200,
                    true,
                    0,
                    {},
                    Concat(kSetToNow, {0x40, 0x08, 0x07, 0x00, 0x00})}),
    [](const auto& param) { return std::string(param.param.name); });

struct ModeSettleCase {
    const char* name;
    bool modeReceived;
    std::optional<ModeSetEntry> entry;
    std::int32_t reportedMode;
    std::vector<Bytes> expected;
    std::optional<std::string> modeLine;
};

class SetTimeModeSetTest : public CommandSenderTest,
                           public ::testing::WithParamInterface<ModeSettleCase> {};

TEST_P(SetTimeModeSetTest, APendingModeReportIsSettledBeforeTheClock) {
    const ModeSettleCase& c = GetParam();
    ReportClock(-20);
    unit.mode.Set(c.reportedMode);
    // A mode report counts as pending only while modeReceived is set, and SendSetTime clears the
    // flag in every case.
    unit.modeReceived = c.modeReceived;
    if (c.entry) {
        modeSets.Put(*c.entry);
    }

    sender.SendSetTime(unit);

    // If the pending report differs from the mode set for this serial, the mode-set command goes
    // first and the clock correction second. A matching mode, no pending report, or an entry for
    // another serial sends the correction alone.
    EXPECT_EQ(SentPayloads(), c.expected);
    EXPECT_FALSE(unit.modeReceived);
    const bool hasModeLine =
        std::any_of(recorder.debugLines.begin(), recorder.debugLines.end(),
                    [](const std::string& line) { return line.starts_with("Установка режима"); });
    if (c.modeLine) {
        EXPECT_TRUE(Debugged(*c.modeLine));
    } else {
        EXPECT_FALSE(hasModeLine);
    }
}

const Bytes kCorrect20{0x43, 0x14, 0x00, 0x00, 0x00};
constexpr auto kOwnSerial = static_cast<std::int32_t>(kSerial);

// The photosensor case sends 44 then 64 0A 28 00 00, so that entry's last three numbers go out as
// dimming 100 and levels 10 and 40.
INSTANTIATE_TEST_SUITE_P(
    CommandSender, SetTimeModeSetTest,
    ::testing::Values(ModeSettleCase{"ManualWantedScheduleReported",
                                     true,
                                     ModeSetEntry{kOwnSerial, 2, 0, 10, 40},
                                     0,
                                     {{0x42, 0x00, 0x00, 0x00}, kCorrect20},
                                     "Установка режима ручной SN:12345"},
                      ModeSettleCase{"PhotosensorWantedManualReported",
                                     true,
                                     ModeSetEntry{kOwnSerial, 1, 100, 10, 40},
                                     2,
                                     {{0x44, 0x64, 0x0A, 0x28, 0x00, 0x00}, kCorrect20},
                                     "Установка режима фотодатчик SN:12345"},
                      ModeSettleCase{"ScheduleWantedPhotosensorReported",
                                     true,
                                     ModeSetEntry{kOwnSerial, 0, 255, 10, 40},
                                     1,
                                     {{0x41}, kCorrect20},
                                     "Установка режима расписание SN:12345"},
                      ModeSettleCase{"ModeAlreadyRight",
                                     true,
                                     ModeSetEntry{kOwnSerial, 2, 0, 10, 40},
                                     2,
                                     {kCorrect20},
                                     std::nullopt},
                      ModeSettleCase{"NoModeReportPending",
                                     false,
                                     ModeSetEntry{kOwnSerial, 2, 0, 10, 40},
                                     0,
                                     {kCorrect20},
                                     std::nullopt},
                      ModeSettleCase{"AnotherUnitsEntry",
                                     true,
                                     ModeSetEntry{kOwnSerial + 1, 2, 0, 10, 40},
                                     0,
                                     {kCorrect20},
                                     std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(CommandSenderTest, TheModeSetCommandRunsWithoutADuration) {
    sender.SendModeSetCommand(unit, ModeSetEntry{kOwnSerial, 2, 77, 1, 2});
    // The manual mode set sends 42 with dimming 77 (0x4D) and a zero duration, and its last two
    // fields do not go out.
    EXPECT_EQ(SentPayloads(), (std::vector<Bytes>{{0x42, 0x4D, 0x00, 0x00}}));
    EXPECT_EQ(recorder.debugLines.front(), "SEND:Включение ручного режима БУС-12345 DIMM=77");
    EXPECT_EQ(recorder.debugLines.back(), "Установка режима ручной SN:12345");
}

TEST_F(CommandSenderTest, AModeSetOfAnUnknownModeSendsNothing) {
    // Mode 5 is unknown, so nothing is published or logged.
    sender.SendModeSetCommand(unit, ModeSetEntry{kOwnSerial, 5, 77, 1, 2});
    EXPECT_TRUE(publisher.published.empty());
    EXPECT_TRUE(recorder.debugLines.empty());
}

// --- Varied period ----------------------------------------------------------------------

struct VariedCase {
    const char* name;
    std::int32_t busPeriod;
    std::int32_t procent;
    std::deque<std::uint32_t> draws;
    std::uint32_t expected;
    std::vector<std::uint32_t> bounds;  // the range of each draw
    std::int32_t storedPeriod;
    std::int32_t storedProcent;
};

class VariedPeriodTest : public CommandSenderTest,
                         public ::testing::WithParamInterface<VariedCase> {};

TEST_P(VariedPeriodTest, StaysWithinTheConfiguredSpread) {
    const VariedCase& c = GetParam();
    settings.busPeriod = c.busPeriod;
    settings.busProcent = c.procent;
    random.script = c.draws;

    // The first draw is bounded by busPeriod × procent / 100 and the second by 2, where 0 adds the
    // spread and 1 subtracts it. So 1800 + 359 = 2159, and 1800 - 359 = 1441.
    EXPECT_EQ(sender.VariedPeriod(), c.expected);
    EXPECT_EQ(random.bounds, c.bounds);
    EXPECT_EQ(settings.busPeriod, c.storedPeriod);
    EXPECT_EQ(settings.busProcent, c.storedProcent);
}

// 1001 × 10 % is 100.1, so the bound is 100. A period below 30 is replaced by 1800 and a procent
// above 90 by 90, and both replacements are written back to settings. With 30 s at 1 % a single
// draw below 2 is made, and the period stays 30.
INSTANTIATE_TEST_SUITE_P(
    CommandSender, VariedPeriodTest,
    ::testing::Values(
        VariedCase{"NoSpread", 1800, 0, {}, 1800, {}, 1800, 0},
        VariedCase{"HighestAdded", 1800, 20, {359, 0}, 2159, {360, 2}, 1800, 20},
        VariedCase{"HighestSubtracted", 1800, 20, {359, 1}, 1441, {360, 2}, 1800, 20},
        VariedCase{"Lowest", 1800, 20, {0, 1}, 1800, {360, 2}, 1800, 20},
        VariedCase{"RangeRoundsDown", 1001, 10, {50, 0}, 1051, {100, 2}, 1001, 10},
        VariedCase{"TooShortBecomesTheDefault", 29, 10, {5, 0}, 1805, {180, 2}, 1800, 10},
        VariedCase{"ProcentCappedAtNinety", 1000, 95, {899, 1}, 101, {900, 2}, 1000, 90},
        VariedCase{"RangeBelowOne", 30, 1, {0}, 30, {2}, 30, 1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DefaultRandomTest, DrawsCoverTheWholeRangeAndNothingElse) {
    // Fixed seed; 1000 draws must hit each of 0 to 4 and never reach 5.
    DefaultRandom random(42);
    std::vector<int> seen(5, 0);
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t value = random.Below(5);
        ASSERT_LT(value, 5u);
        ++seen[value];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
}

// --- Automatic period -------------------------------------------------------------------

struct ExcludeCase {
    const char* name;
    std::vector<std::string> listed;
    bool sent;
};

class AutoPeriodTest : public CommandSenderTest,
                       public ::testing::WithParamInterface<ExcludeCase> {};

TEST_P(AutoPeriodTest, HonoursOnlyActiveExclusions) {
    settings.busPeriod = 1800;
    settings.busProcent = 0;
    // An entry with a leading minus is switched off and excludes nothing, but it does not end the
    // list either.
    ExcludeFromPeriod(GetParam().listed);

    sender.SendAutoPeriod(unit);

    if (!GetParam().sent) {
        EXPECT_TRUE(publisher.published.empty());
        EXPECT_TRUE(recorder.debugLines.empty());
        return;
    }
    const auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, (Bytes{0x40, 0x08, 0x07, 0x00, 0x00}));
    // The reference carries the period actually sent, followed by " c".
    EXPECT_EQ(sent[0].reference, "Установка периода 1800 c");
    EXPECT_EQ(recorder.debugLines.front(), "SEND:Установка периода БУС-12345");
}

INSTANTIATE_TEST_SUITE_P(
    CommandSender, AutoPeriodTest,
    ::testing::Values(ExcludeCase{"NothingListed", {}, true},
                      ExcludeCase{"Listed", {"5", "12345"}, false},
                      ExcludeCase{"ListedAfterAnInactiveEntry", {"-1", "12345"}, false},
                      ExcludeCase{"ListedButInactive", {"-12345"}, true},
                      ExcludeCase{"OthersListed", {"12344", "12346", "0"}, true}),
    [](const auto& param) { return std::string(param.param.name); });

// Serials use all 32 bits: a unit at 3,000,000,000 can be excluded, and switched back on.
TEST_F(CommandSenderTest, ExclusionsNameSerialsAboveTwoToTheThirtyOne) {
    settings.busPeriod = 1800;
    settings.busProcent = 0;
    unit.devEui = {0x01, 0x02, 0x03, 0x04, 0xB2, 0xD0, 0x5E, 0x00};
    ASSERT_EQ(unit.SerialNumber(), 3000000000u);
    // 3000000000 is listed and excluded; 2147483647, the largest signed value, does not match it.
    ExcludeFromPeriod({"2147483647", "3000000000"});
    sender.SendAutoPeriod(unit);
    EXPECT_TRUE(publisher.published.empty());

    store.DeleteSection("PeriodExclude");
    // The minus switches 3000000000 off, and 7000000000 does not fit in 32 bits, so neither
    // excludes the unit and the period is sent.
    ExcludeFromPeriod({"-3000000000", "7000000000"});
    sender.SendAutoPeriod(unit);
    EXPECT_EQ(publisher.published.size(), 1u);
}

TEST(PeriodExcludeEntry, TextsBothWays) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> serial;
        bool on;
    };
    // Accepted serials run from 0 to 4294967295, with an optional leading minus for off;
    // 4294967296 is rejected, and each accepted text formats back unchanged.
    const Case cases[] = {
        {"12345", 12345, true},
        {"-12345", 12345, false},
        {"4294967295", 4294967295, true},
        {"-4294967295", 4294967295, false},
        {"4294967296", std::nullopt, true},
        {"0", 0, true},
    };
    for (const Case& c : cases) {
        const auto entry = ParsePeriodExclusion(c.text);
        ASSERT_EQ(entry.has_value(), c.serial.has_value()) << c.text;
        if (entry) {
            EXPECT_EQ(entry->serial, *c.serial) << c.text;
            EXPECT_EQ(entry->on, c.on) << c.text;
            EXPECT_EQ(PeriodExclusionText(*entry), c.text);
        }
    }
}

TEST_F(CommandSenderTest, TheExclusionListEndsAtTheFirstMissingKey) {
    // Key 1 is missing, so key 2, which holds this unit's serial, is never read and the period
    // still goes out.
    store.WriteString("PeriodExclude", "0", "5");
    store.WriteString("PeriodExclude", "2", "12345");
    settings.busProcent = 0;

    sender.SendAutoPeriod(unit);
    EXPECT_EQ(publisher.published.size(), 1u);
}

TEST_F(CommandSenderTest, TheAutomaticPeriodIsVaried) {
    settings.busPeriod = 600;
    settings.busProcent = 10;
    // 600 × 10 % gives a bound of 60; draws of 7 and 0 add 7, making 607, which also appears in
    // the reference.
    random.script = {7, 0};

    sender.SendAutoPeriod(unit);

    const auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, Concat({0x40}, Le32(607)));
    EXPECT_EQ(sent[0].reference, "Установка периода 607 c");
}

// --- Configuration write ----------------------------------------------------------------

struct IncompleteCase {
    const char* name;
    ConfigInput input;
};

class IncompleteConfigTest : public CommandSenderTest,
                             public ::testing::WithParamInterface<IncompleteCase> {};

TEST_P(IncompleteConfigTest, IsRefusedAndChangesNothing) {
    unit.config.Set(ConfigBlock{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    const ConfigBlock before = unit.config.value;

    // Any missing choice or blank number refuses the write before the stored block changes.
    EXPECT_EQ(sender.SendWriteConfig(unit, GetParam().input), ConfigWriteResult::Incomplete);
    EXPECT_EQ(unit.config.value, before);
    EXPECT_TRUE(publisher.published.empty());
}

INSTANTIATE_TEST_SUITE_P(
    CommandSender, IncompleteConfigTest,
    ::testing::Values(IncompleteCase{"NoInterface", {std::nullopt, 0, "10", "40", "100"}},
                      IncompleteCase{"NoStartMode", {0, std::nullopt, "10", "40", "100"}},
                      IncompleteCase{"NoLevelOn", {0, 0, "", "40", "100"}},
                      IncompleteCase{"BlankLevelOff", {0, 0, "10", "  ", "100"}},
                      IncompleteCase{"BlankDimming", {0, 0, "10", "40", " \t"}}),
    [](const auto& param) { return std::string(param.param.name); });

struct ConfigCase {
    const char* name;
    std::uint8_t interfaceByteBefore;
    ConfigInput input;
    std::uint8_t interfaceByteAfter;
    Bytes sent;
};

class WriteConfigTest : public CommandSenderTest,
                        public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(WriteConfigTest, StoresTheBlockThenSendsBytesFourToEight) {
    const ConfigCase& c = GetParam();
    ConfigBlock block{};
    // Byte 4 carries the interface in its low bit, and byte 9 holds a time zone that this write
    // must leave alone.
    block[4] = c.interfaceByteBefore;
    block[9] = 3;
    unit.config.Set(block);

    EXPECT_EQ(sender.SendWriteConfig(unit, c.input), ConfigWriteResult::Sent);

    EXPECT_EQ(unit.config.value[4], c.interfaceByteAfter);
    EXPECT_EQ(unit.config.value[9], 3) << "the time zone is not part of this write";
    // Bytes 5 to 8 of the stored block equal the last four bytes sent: start mode, dimming, level
    // on and level off.
    EXPECT_EQ(Bytes(unit.config.value.begin() + 5, unit.config.value.begin() + 9),
              Bytes(c.sent.begin() + 4, c.sent.end()));
    EXPECT_EQ(SentPayloads(), std::vector<Bytes>{c.sent});
    EXPECT_TRUE(Debugged("SEND:Запись конфигурации БУС-12345"));
    ASSERT_EQ(SentCommands().size(), 1u);
    EXPECT_EQ(SentCommands()[0].reference, "Запись конфигурации БУС");
}

// The first case sets the low bit of byte 4 (F0 to F1) and the second clears it (F1 to F0),
// keeping the high bits in both. The lenient case reads " 12abc" as 12, "x" as 0, and 300 as its
// low byte 2C.
INSTANTIATE_TEST_SUITE_P(
    CommandSender, WriteConfigTest,
    ::testing::Values(
        ConfigCase{"Philips",
                   0xF0,
                   {1, 1, "10", "40", "100"},
                   0xF1,
                   {0x4D, 0x04, 0x05, 0x01, 0x01, 0x64, 0x0A, 0x28}},
        ConfigCase{"MosoKeepsTheOtherBits",
                   0xF1,
                   {0, 2, "10", "40", "255"},
                   0xF0,
                   {0x4D, 0x04, 0x05, 0x00, 0x02, 0xFF, 0x0A, 0x28}},
        // Typed numbers: leading digits only, 0 without any, the low byte of larger ones.
        ConfigCase{"LenientNumbers",
                   0x00,
                   {1, 0, " 12abc", "x", "300"},
                   0x01,
                   {0x4D, 0x04, 0x05, 0x01, 0x00, 0x2C, 0x0C, 0x00}}),
    [](const auto& param) { return std::string(param.param.name); });

// --- SerNum.csv -------------------------------------------------------------------------

constexpr std::string_view kHeader =
    "Дата;Время;Исходный S/N;Новый S/N;Тип;ПО;Фотодатчик;Димм;U;I;P;БС;RSSI;SNR;\r\n";

TEST_F(CommandSenderTest, ASerialChangeIsRecordedUnderASingleHeader) {
    sender.SendSerialChange(unit, 777);
    sender.SendSerialChange(unit, 778);

    const std::string bytes = ReadBytes(dir / "SerNum.csv");
    // Two changes produce one header followed by one row each, all ending in CR LF; the unit's
    // unreported values leave their fields empty.
    EXPECT_EQ(Cp1251ToUtf8(bytes), std::string(kHeader) +
                                       "05 мар 2024;09:03:07;12345;777;;;;;;;;\r\n"
                                       "05 мар 2024;09:03:07;12345;778;;;;;;;;\r\n");
    // On disk the Russian texts are single bytes: "Дата" is C4 E0 F2 E0.
    EXPECT_TRUE(bytes.starts_with("\xC4\xE0\xF2\xE0;"));
}

TEST(SerNumRecordTest, ListsTheReportedValuesAndEveryReception) {
    BUS_LORA unit;
    unit.devEui = {0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x30, 0x39};
    unit.type.Set(3);
    unit.version.Set(0x0107);
    unit.level.Set(55);
    unit.dimming.Set(200);
    // Voltage is never set, so the U field stays empty in the expected row.
    unit.current.Set(150);
    unit.power.Set(123);
    unit.receptionCount = 2;
    unit.receptions[0] = Reception{-87, 7.5, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x11}};
    unit.receptions[1] = Reception{-120, -3.0, {0, 0, 0, 0, 0, 0, 0, 1}};
    unit.receptions[2] = Reception{-50, 1.0, {9, 9, 9, 9, 9, 9, 9, 9}};  // not current

    // Power 123 appears as 12.3, and each reception within receptionCount adds its gateway in hex,
    // its RSSI and its SNR; the third reception lies past the count and is left out.
    EXPECT_EQ(SerNumRecord(unit, 777, LocalDateTime{2023, 12, 31, 23, 59, 58, 0}),
              "31 дек 2023;23:59:58;12345;777;3;1.7;55;200;;150;12.3;"
              "AABBCCDDEEFF0011;-87;+7.5;0000000000000001;-120;-3.0;");
}

TEST(SerNumRecordTest, DatesUseTheShortMonthNames) {
    const std::vector<std::string> expected = {
        "01 янв 2024", "01 фев 2024", "01 мар 2024", "01 апр 2024", "01 май 2024", "01 июн 2024",
        "01 июл 2024", "01 авг 2024", "01 сен 2024", "01 окт 2024", "01 ноя 2024", "01 дек 2024"};
    for (int month = 1; month <= 12; ++month) {
        // Dates read as a zero-padded day, a short Russian month name and a four-digit year.
        EXPECT_EQ(SerNumDateText(LocalDateTime{2024, month, 1}),
                  expected[static_cast<std::size_t>(month - 1)]);
    }
}

}  // namespace
}  // namespace nocturna
