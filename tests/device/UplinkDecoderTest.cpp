/*
 * Feeds rx messages built by LinkFixture through UplinkDecoder. It checks what reaches the unit's
 * BUS_LORA record, the log lines, the recorder sinks, the job list and the publisher. A payload is
 * a run of items, each an id byte followed by that item's bytes. The cases cover item texts and
 * stored values, unknown and truncated items, missing data, firmware-dependent parsing of the
 * update-end item, schedule days, clock correction, period reassignment, climate rendering, and
 * every prefix of a full payload. The registry persists within a test, so repeated decodes update
 * the same unit.
 */
#include "device/UplinkDecoder.h"

#include <gtest/gtest.h>

#include "LinkFixture.h"

namespace nocturna {
namespace {

using Bytes = std::vector<std::uint8_t>;

class UplinkDecoderTest : public testing::LinkFixture {
  protected:
    // Wraps the bytes in a one-gateway rx message for the fixture's DevEUI. The returned reference
    // names the registry's record, and later decodes for the same unit change what it shows, which
    // several tests below rely on.
    BUS_LORA& DecodeBytes(const Bytes& payload, int gateways = 1) {
        BUS_LORA* unit = decoder.Decode(RxJson(kDevEuiText, Payload(payload), gateways));
        EXPECT_NE(unit, nullptr);
        return *unit;
    }
};

TEST_F(UplinkDecoderTest, ItemTextsAndValues) {
    struct Case {
        const char* name;
        Bytes payload;
        std::string packetText;
        std::string infoText;
        std::vector<std::string> logLines;
    };
    // Multi-byte values are little-endian: current 0x10 0x01 = 272, power 0x7B 0x00 = 123, shown
    // as 12.3, and energy 0x40 0xE2 0x01 0x00 = 123456. An unknown id such as 10 consumes only its
    // own byte, and decoding resumes with the next byte. A known item longer than the bytes left,
    // such as id 4 with 1 byte remaining, adds the truncation text and ends decoding.
    const std::vector<Case> cases = {
        {"mode and level",
         {0x01, 0x01, 0x08, 0x2A},
         "Фотодатчик L=42 ",
         "",
         {"DECODED DATA: 01 01 08 2A ", "Mode=1", "Level=42"}},
        {"version", {0x06, 0x07, 0x01}, "", " Версия ПО: 1.7", {"Ver=1.7"}},
        {"unknown id then mode",
         {0x0A, 0x01, 0x02},
         "UNKNOWN ID=10 rest len=2Ручной ",
         "",
         {"Mode=2"}},
        {"type, dimming, voltage",
         {0x00, 0x05, 0x02, 0x64, 0x03, 0xE6},
         "D=100 U=230 ",
         "Тип: 5",
         {"Type=5", "Dimm=100", "U=230"}},
        {"current, power, setups",
         {0x04, 0x10, 0x01, 0x05, 0x7B, 0x00, 0x09, 0x02, 0x00},
         "I=272 P=12.3 S=2 ",
         "",
         {"I=272", "P=12.3", "Setups=2"}},
        {"packet number, energy",
         {0x0E, 0x07, 0x12, 0x40, 0xE2, 0x01, 0x00},
         "PNUM=7 ENERGY=123456 ",
         "",
         {"PacketNum=7", "Energy=123456"}},
        {"climate",
         {0x13, 0x90, 0x01, 0x10, 0x27, 0x00, 0x20},
         "Pascal=400,10000,8192 ",
         "",
         {"Pascal=400,10000,8192"}},
        {"configuration",
         {0x10, 0x39, 0x30, 0, 0, 0x03, 0x01, 0x80, 0x0A, 0x28, 0x03, 0, 0, 0, 0, 0},
         "CONFIG: PH=1 M=Фотодатчик D=128 LON=10 LOFF=40",
         "",
         {"CONFIG"}},
        {"checksum reply",
         {0x11, 0x01, 0x00, 0x20, 0x00, 0x44, 0x33, 0x22, 0x11},
         "CHECK CS: 1...32=0x11223344",
         "",
         {"Update CS 1...32=0x11223344"}},
        {"update acks",
         {0x0F, 0xFE, 0xFF, 0x0F, 0x05, 0x00},
         "Синхронизация OKПодтверждение UPDATE ACK=5 ",
         "",
         {"Update ACK=65534: синхронизация OK", "Update ACK=5"}},
        {"truncated item stops decoding",
         {0x08, 0x2A, 0x04, 0x10},
         "L=42 ОБРЕЗАНО ID=4 rest len=1",
         "",
         {"Level=42"}},
    };
    // Clearing the registry gives each case a new unit, so packet and info texts from earlier
    // cases cannot carry over.
    for (const Case& c : cases) {
        registry.Clear();
        logLines.clear();
        const BUS_LORA& unit = DecodeBytes(c.payload);
        EXPECT_EQ(unit.packetText, c.packetText) << c.name;
        EXPECT_EQ(unit.infoText, c.infoText) << c.name;
        for (const std::string& line : c.logLines) {
            EXPECT_TRUE(Logged(line)) << c.name << ": " << line;
        }
    }
}

TEST_F(UplinkDecoderTest, StoresReportedValuesWithFlags) {
    const BUS_LORA& unit = DecodeBytes(
        {0x01, 0x01, 0x08, 0x2A, 0x06, 0x07, 0x02, 0x13, 0x90, 0x01, 0x10, 0x27, 0x00, 0x20});
    EXPECT_TRUE(unit.mode.received);
    EXPECT_EQ(unit.mode.value, 1);
    EXPECT_TRUE(unit.modeReceived);
    EXPECT_EQ(unit.level.value, 42);
    EXPECT_EQ(unit.VersionText(), "2.7");
    EXPECT_EQ(unit.climate.value, (Climate{400, 10000, 8192}));
    EXPECT_FALSE(unit.dimming.received);
    EXPECT_FALSE(unit.unitTime.received);
    EXPECT_EQ(unit.SerialNumber(), 12345u);
    EXPECT_EQ(unit.packetCount, 1u);
    EXPECT_EQ(unit.lastPacketTime, kPcLocalNow);
}

TEST_F(UplinkDecoderTest, RadioFactsAndReceptions) {
    // Two gateways give two receptions, with the fixture's RSSI and SNR per index.
    const BUS_LORA& unit = DecodeBytes({0x08, 0x01}, 2);
    EXPECT_EQ(unit.receptionCount, 2);
    EXPECT_EQ(unit.receptions[0].rssi, -60);
    EXPECT_EQ(unit.receptions[1].rssi, -70);
    EXPECT_DOUBLE_EQ(unit.receptions[0].snr, 7.5);
    EXPECT_DOUBLE_EQ(unit.receptions[1].snr, 2.5);
    // The gateway text is upper-case, while the mac log lines below keep the lower case of the
    // message.
    EXPECT_EQ(GatewayText(unit.receptions[1].gateway), "00800000A0000911");
    EXPECT_EQ(unit.frequency, 868100000u);
    EXPECT_EQ(unit.dataRate, 5);
    EXPECT_TRUE(unit.adr);
    EXPECT_EQ(unit.frameCounter, 42u);
    EXPECT_EQ(unit.fPort, 2);
    for (const char* line : {"mac0=00800000a0000910", "mac1=00800000a0000911", "rssi1=-70",
                             "LoRaSNR0=7.50", "Frequency=868100000", "Dr=5", "AutoDatarate=true",
                             "Cnt=42", "Port=2", "DevEUI=0102030400003039"}) {
        EXPECT_TRUE(Logged(line)) << line;
    }
    ASSERT_EQ(recorder.signal.size(), 1u);
    // One signal point per uplink, taken from the first reception and offset by 128: -60 + 128 =
    // 68.
    EXPECT_EQ(recorder.signal[0].first, -60 + 128);
    // Uplinks are drawn black (colour 0), not in the graph's own line colour.
    EXPECT_EQ(recorder.signal[0].second, std::optional<Rgb>(Rgb{0, 0, 0}));
    EXPECT_EQ(recorder.gateways,
              (std::vector<std::string>{"00800000A0000910", "00800000A0000911"}));
    EXPECT_EQ(recorder.unitsHeard.size(), 1u);
}

TEST_F(UplinkDecoderTest, MissingOrBadData) {
    // This message yields no unit and leaves the registry empty, while the bare devEUI message
    // further down is accepted.
    EXPECT_EQ(decoder.Decode(R"({"devEUI": "0102030400003039","data":"AQE="})"), nullptr);
    EXPECT_EQ(registry.Count(), 0u);

    // Empty data still creates the unit. It gets the no-data text, and its single reception is
    // counted.
    BUS_LORA* unit = decoder.Decode(RxJson(kDevEuiText, ""));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->packetText, "Нет данных");
    EXPECT_EQ(unit->receptionCount, 1);

    // Malformed Base64 leaves the packet text empty, yet the packet is still counted, bringing the
    // count to 2.
    unit = decoder.Decode(RxJson(kDevEuiText, "AQEIK"));  // length not a multiple of 4
    EXPECT_EQ(unit->packetText, "");
    EXPECT_EQ(unit->packetCount, 2u);

    unit = decoder.Decode(R"({"devEUI":"0102030400003039"})");
    // With neither data nor reception lists, the same unit is updated with zero receptions.
    EXPECT_EQ(unit->receptionCount, 0) << "missing lists mean no receptions";
    EXPECT_EQ(unit->packetText, "Нет данных");
}

TEST_F(UplinkDecoderTest, UpdateEndChecksumOnlyFromSecondFirmwareLine) {
    // Update ack 0xFFFF, meaning end, followed by four bytes that firmware 2.x reads as a
    // little-endian checksum, 0x44332211.
    const Bytes endWithChecksum = {0x0F, 0xFF, 0xFF, 0x11, 0x22, 0x33, 0x44};
    // Bytes 0x03 0x02 set firmware 2.3 on the unit before the end ack arrives.
    BUS_LORA& unit = DecodeBytes({0x06, 0x03, 0x02});  // firmware 2.3
    DecodeBytes(endWithChecksum);
    EXPECT_EQ(unit.packetText, "Подтверждение завершения UPDATE ACK=65535  CS=0x44332211");
    ASSERT_EQ(jobs.updateAcks.size(), 1u);
    EXPECT_EQ(jobs.updateAcks[0], std::make_tuple(std::uint16_t{65535}, true, 0x44332211u));

    // Under firmware 1.7 the trailing bytes are items: 0x11, id 17, needs more than the 3 bytes
    // left, so decoding stops. The ack is recorded with no checksum: false and 0.
    DecodeBytes({0x06, 0x07, 0x01});  // firmware 1.7: the four bytes are items of their own
    DecodeBytes(endWithChecksum);
    EXPECT_EQ(unit.packetText,
              "Подтверждение завершения UPDATE ACK=65535 ОБРЕЗАНО ID=17 rest len=3");
    ASSERT_EQ(jobs.updateAcks.size(), 2u);
    EXPECT_EQ(jobs.updateAcks[1], std::make_tuple(std::uint16_t{65535}, false, 0u));
}

TEST_F(UplinkDecoderTest, ScheduleDayIsStoredAndAdvancesJobs) {
    // Item 7: a little-endian day number, 0x000A = 10, then five three-byte entries, each a
    // little-endian time word and a level. So 0x7A 0x76 0xFF gives time 0x767A and level 255.
    // All-0xFF entries print as empty.
    const Bytes day = {0x07, 0x0A, 0x00, 0x7E, 0x36, 0x00, 0x7A, 0x76, 0xFF,
                       0xA2, 0xA8, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const BUS_LORA& unit = DecodeBytes(day);
    EXPECT_EQ(unit.packetText, "R10=07:45:00-0, 16:51:00-255, 23:59:00-0, ,  ");
    EXPECT_TRUE(Logged("Запись 10: 07:45:00-0, 16:51:00-255, 23:59:00-0, , "));
    EXPECT_EQ(unit.Schedule().State(10), DayState::ReadFromUnit);
    EXPECT_EQ(unit.Schedule().Day(10).entries[1].time, 0x767A);
    ASSERT_EQ(jobs.scheduleDays.size(), 1u);
    EXPECT_EQ(jobs.scheduleDays[0].second, 10);

    Bytes farDay = day;
    // Bytes 0x90 0x01 form day 0x0190 = 400, which records no new schedule job.
    farDay[1] = 0x90;  // day 400
    farDay[2] = 0x01;
    DecodeBytes(farDay);
    EXPECT_EQ(jobs.scheduleDays.size(), 1u) << "day 400 changes nothing";
}

TEST_F(UplinkDecoderTest, ClockDriftSendsSetTimeFromTenSeconds) {
    settings.syncTime = true;
    struct Case {
        std::int64_t drift;
        bool sent;
    };
    // Correction needs an absolute drift of at least 10 s, so 12 and -10 send and 9 and 0 do not.
    // The command's first byte is 0x43.
    for (const Case& c : {Case{12, true}, Case{9, false}, Case{-10, true}, Case{0, false}}) {
        publisher.published.clear();
        // The unit reports the PC's local time plus the drift, as four little-endian bytes after
        // item id 0x0C.
        const auto unitTime = static_cast<std::uint32_t>(kPcLocalNow + c.drift);
        const BUS_LORA& unit = DecodeBytes(
            {0x0C, static_cast<std::uint8_t>(unitTime), static_cast<std::uint8_t>(unitTime >> 8),
             static_cast<std::uint8_t>(unitTime >> 16), static_cast<std::uint8_t>(unitTime >> 24)});
        EXPECT_EQ(unit.unitTime.value, unitTime);
        EXPECT_EQ(unit.pcTimeAtReport, kPcLocalNow);
        const auto sent = SentPayloads();
        EXPECT_EQ(!sent.empty(), c.sent) << c.drift;
        if (c.sent) {
            EXPECT_EQ(sent[0][0], 0x43) << c.drift;
        }
    }
    settings.syncTime = false;
    publisher.published.clear();
    // With syncTime off, even a clock this far off publishes nothing.
    DecodeBytes({0x0C, 0, 0, 0, 0x70});
    EXPECT_TRUE(publisher.published.empty());
}

TEST_F(UplinkDecoderTest, FrequentClockReportsGetThePeriodAgain) {
    settings.syncTime = false;
    settings.busPeriodEnable = true;
    settings.busPeriod = 1800;
    // The decoder clamps 95 to 90 and writes it back into settings, so the threshold becomes 1800
    // s × 10 % = 180 s.
    settings.busProcent = 95;  // used as 90
    const auto now = static_cast<std::uint32_t>(kPcLocalNow);
    const Bytes clockReport = {
        0x0C, static_cast<std::uint8_t>(now), static_cast<std::uint8_t>(now >> 8),
        static_cast<std::uint8_t>(now >> 16), static_cast<std::uint8_t>(now >> 24)};
    // The interval is measured on the fixture's clock ticks between reports, so the first report
    // only records its time.
    BUS_LORA& unit = DecodeBytes(clockReport);
    EXPECT_TRUE(publisher.published.empty()) << "a first report only starts the interval";
    clock.Advance(179'000);  // below 1800 * 10 % = 180 s
    DecodeBytes(clockReport);
    EXPECT_EQ(unit.clockReportInterval, 179u);
    EXPECT_EQ(settings.busProcent, 90);
    EXPECT_TRUE(Logged("Установка периода"));
    ASSERT_EQ(SentPayloads().size(), 1u);
    // The period command starts with 0x40.
    EXPECT_EQ(SentPayloads()[0][0], 0x40);

    // Measured from the second report, this interval is exactly 180 s, not 359 s.
    clock.Advance(180'000);
    DecodeBytes(clockReport);
    EXPECT_EQ(SentPayloads().size(), 1u) << "180 s is not below the threshold";
}

// The sensor's temperature word is signed sixteenths of a degree; five words stand for a
// sensor fault and keep their texts. Pressure 1013.2 mBar and humidity 50 % ride along.
TEST_F(UplinkDecoderTest, ClimateTemperatureIsSignedSixteenths) {
    // High bytes 0x80, 0xA0, 0xB0, 0xC0 and 0xD0 are fault words shown as text instead of a
    // temperature; 0xC0 and 0xD0 both show ERR. -80 is 0xFFB0 in two's complement, and 408 is
    // 0x0198.
    struct Case {
        std::uint8_t low;
        std::uint8_t high;
        std::string shown;
    };
    const Case cases[] = {
        {0xB0, 0xFF, "-5.0 °C"},                           // -80 sixteenths
        {0x00, 0x00, "0.0 °C"},  {0x98, 0x01, "25.5 °C"},  // 408 sixteenths
        {0x00, 0x80, "КЗ"},      {0x00, 0xA0, "НЕТ"},     {0x00, 0xB0, "CRC"},
        {0x00, 0xC0, "ERR"},     {0x00, 0xD0, "ERR"},
    };
    for (const Case& c : cases) {
        // The pressure word 0x2794 = 10132 is shown as 1013.2. The argument to ClimateText is the
        // decimal separator.
        const BUS_LORA& unit = DecodeBytes({0x13, c.low, c.high, 0x94, 0x27, 0x00, 0x20});
        EXPECT_EQ(unit.ClimateText('.'), "Темп: " + c.shown + ", Давл: 1013.2 mBar, Влаж: 50 %")
            << c.shown;
    }
}

TEST_F(UplinkDecoderTest, HostileInputNeverReadsPastThePayload) {
    // Every prefix of a payload that holds every assigned item, and a maximal payload.
    const Bytes all = {0x00, 1,  0x01, 2,  0x02, 3,    0x03, 4,    0x04, 5, 6,    0x05, 7, 8, 0x06,
                       9,    10, 0x07, 1,  0,    1,    2,    3,    4,    5, 6,    7,    8, 9, 10,
                       11,   12, 13,   14, 15,   0x08, 1,    0x09, 2,    3, 0x0C, 1,    2, 3, 4,
                       0x0E, 1,  0x0F, 1,  0,    0x10, 1,    2,    3,    4, 5,    6,    7, 8, 9,
                       10,   11, 12,   13, 14,   15,   0x11, 1,    2,    3, 4,    5,    6, 7, 8,
                       0x12, 1,  2,    3,  4,    0x13, 1,    2,    3,    4, 5,    6};
    // Decoding every prefix, from empty to whole, puts the end of the buffer inside each item in
    // turn.
    for (std::size_t length = 0; length <= all.size(); ++length) {
        DecodeBytes(Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length)));
    }
    const BUS_LORA& unit = DecodeBytes(all);
    EXPECT_EQ(unit.packetText.find("ОБРЕЗАНО"), std::string::npos);
    EXPECT_TRUE(unit.energy.received);
    EXPECT_TRUE(unit.climate.received);

    // 12285 bytes give 12285 / 3 × 4 = 16380 Base64 characters. Each 0x0B is its own unknown item,
    // so the last one reports rest len=0.
    Bytes huge(12285, 0x0B);  // 16380 base64 characters of unassigned ids
    const BUS_LORA& big = DecodeBytes(huge);
    EXPECT_EQ(big.packetText.rfind("UNKNOWN ID=11 rest len=0"),
              big.packetText.size() - std::string("UNKNOWN ID=11 rest len=0").size());
}

TEST_F(UplinkDecoderTest, NoDetailLinesWithoutALogCallback) {
    // Without a callback the decoder writes no detail lines, but it still builds the packet text.
    registry.SetLogCallback(nullptr);
    const BUS_LORA& unit = DecodeBytes({0x01, 0x02});
    EXPECT_EQ(unit.packetText, "Ручной ");
    EXPECT_TRUE(logLines.empty());
}

}  // namespace
}  // namespace nocturna
