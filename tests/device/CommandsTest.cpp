/*
 * Checks the command encoders and operator-facing text helpers from the commands header against
 * fixed expected output. Two parameterized suites pair a built value with the literal it must
 * equal: PayloadTest compares each encoded Payload with its exact byte sequence, and
 * CommandTextTest compares each generated string with its exact text. Standalone tests cover the
 * 300-byte TestError payload and the mode numbers for which ModeSetLine yields nothing. SampleDay
 * and SampleBlock supply the day record and configuration block that the write commands serialize.
 */
#include "device/Commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nocturna::commands {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the record from a raw kDayRecordSize array, so the ScheduleWrite case can check that
// these bytes follow its header verbatim; there 365 = 0x016D is written as 6D 01.
DayRecord SampleDay() {
    // 06:00 level 100, 22:00 level 0, the rest empty
    const std::array<std::uint8_t, kDayRecordSize> bytes = {
        0x30, 0x2A, 0x64, 0xB0, 0x9A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return DayRecord::FromBytes(bytes);
}

// The {} zero-fills every byte not set below, so the expected WriteConfiguration bytes depend only
// on these six entries.
ConfigBlock SampleBlock() {
    ConfigBlock block{};
    block[kConfigInterfaceOffset] = 0xFF;  // only bit 0 may travel
    block[kConfigStartModeOffset] = 1;
    block[kConfigDimmingOffset] = 200;
    block[kConfigLevelOnOffset] = 10;
    block[kConfigLevelOffOffset] = 40;
    block[kConfigTimeZoneOffset] = 3;  // outside the written range
    return block;
}

// The name is also the gtest case name, through the lambda that ends the instantiation, so it must
// be unique and use only letters, digits and underscores.
struct PayloadCase {
    const char* name;
    Payload payload;
    Bytes expected;
};

class PayloadTest : public ::testing::TestWithParam<PayloadCase> {};

// Payload is compared directly with a byte vector, so any change in length or byte order fails
// here.
TEST_P(PayloadTest, BytesOnTheWire) {
    EXPECT_EQ(GetParam().payload, GetParam().expected);
}

// Multi-byte numbers are little-endian, as PeriodLarge shows: 0x01020304 becomes 04 03 02 01. A
// negative correction is two's complement, with -20 giving EC FF FF FF. An optional period appends
// a whole Period payload, so 1800 = 0x0708 adds 40 08 07 00 00. ClockSet's 1700010801 is
// 0x65541B31. In WriteConfiguration the 0xFF interface byte arrives as 01, and the time zone value
// 3 never appears.
INSTANTIATE_TEST_SUITE_P(
    Commands, PayloadTest,
    ::testing::Values(
        PayloadCase{"Period60", Period(60), {0x40, 0x3C, 0x00, 0x00, 0x00}},
        PayloadCase{"PeriodLarge", Period(0x01020304), {0x40, 0x04, 0x03, 0x02, 0x01}},
        PayloadCase{"ScheduleMode", ScheduleMode(), {0x41}},
        PayloadCase{"ManualFullTenMinutes", ManualMode(255, 600), {0x42, 0xFF, 0x58, 0x02}},
        PayloadCase{"ManualOffForever", ManualMode(0, 0), {0x42, 0x00, 0x00, 0x00}},
        PayloadCase{
            "Photosensor", PhotosensorMode(100, 10, 40, 0), {0x44, 0x64, 0x0A, 0x28, 0x00, 0x00}},
        PayloadCase{"PhotosensorDuration",
                    PhotosensorMode(1, 2, 3, 0xABCD),
                    {0x44, 0x01, 0x02, 0x03, 0xCD, 0xAB}},
        PayloadCase{
            "CorrectionForward", TimeCorrection(20, std::nullopt), {0x43, 0x14, 0x00, 0x00, 0x00}},
        PayloadCase{"CorrectionBackward",
                    TimeCorrection(-20, std::nullopt),
                    {0x43, 0xEC, 0xFF, 0xFF, 0xFF}},
        PayloadCase{"CorrectionWithPeriod",
                    TimeCorrection(20, 1800),
                    {0x43, 0x14, 0x00, 0x00, 0x00, 0x40, 0x08, 0x07, 0x00, 0x00}},
        PayloadCase{"ClockSet", ClockSet(1700010801, std::nullopt), {0x48, 0x31, 0x1B, 0x54, 0x65}},
        PayloadCase{"ClockSetWithPeriod",
                    ClockSet(1700010801, 1500),
                    {0x48, 0x31, 0x1B, 0x54, 0x65, 0x40, 0xDC, 0x05, 0x00, 0x00}},
        PayloadCase{"Query", Query(), {0x45}},
        PayloadCase{"ScheduleRead", ScheduleRead(300), {0x46, 0x2C, 0x01}},
        PayloadCase{"ScheduleWrite",
                    ScheduleWrite(365, SampleDay()),
                    {0x47, 0x6D, 0x01, 0x30, 0x2A, 0x64, 0xB0, 0x9A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        PayloadCase{"ReadConfig", ReadConfig(), {0x4C}},
        PayloadCase{"WriteConfiguration",
                    WriteConfiguration(SampleBlock()),
                    {0x4D, 0x04, 0x05, 0x01, 0x01, 0xC8, 0x0A, 0x28}},
        PayloadCase{
            "SerialChange", SerialChange(12345), {0x4D, 0x00, 0x04, 0x39, 0x30, 0x00, 0x00}},
        PayloadCase{"TimeZone", TimeZone(255), {0x4D, 0x09, 0x01, 0xFF}},
        PayloadCase{"ChecksumQuery", ChecksumQuery(1, 0x0203), {0x4E, 0x01, 0x00, 0x03, 0x02}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TestErrorCommand, IsReadConfigPaddedToThreeHundredZeroBytes) {
    const Payload payload = TestError();
    // The payload must be exactly 300 bytes. Its first byte equals ReadConfig's single byte, and
    // the next assertion requires all 299 bytes after it to be zero.
    ASSERT_EQ(payload.size(), 300u);
    EXPECT_EQ(payload[0], 0x4C);
    EXPECT_EQ(std::count(payload.begin() + 1, payload.end(), 0), 299);
}

// Same shape as PayloadCase, with the name again becoming the gtest case name.
struct TextCase {
    const char* name;
    std::string text;
    std::string expected;
};

class CommandTextTest : public ::testing::TestWithParam<TextCase> {};

// Strings compare byte for byte, so a letter that looks the same but comes from another alphabet
// makes the test fail.
TEST_P(CommandTextTest, ReadsAsTheOperatorExpects) {
    EXPECT_EQ(GetParam().text, GetParam().expected);
}

// SerialChangeSendLine and TimeZoneSendLine put a space after "SEND:" while the other send lines
// do not. SetTimeLine checks that the full 32-bit maximum 4294967295 prints unsigned. The
// ModeSetLine results can be dereferenced because modes 0, 1 and 2 are expected to return a line.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTextTest,
    ::testing::Values(
        // The unit of the automatic period is a Latin c (0x63), not a Cyrillic one.
        TextCase{"AutoPeriodReference", AutoPeriodReference(1800), "Установка периода 1800 \x63"},
        TextCase{"PeriodLine", SendLine(kPeriodAction, 12345), "SEND:Установка периода БУС-12345"},
        TextCase{"ScheduleModeLine", SendLine(kScheduleModeAction, 7),
                 "SEND:Включение режима по расписанию БУС-7"},
        TextCase{"PhotosensorLine", SendLine(kPhotosensorModeAction, 7),
                 "SEND:Включение режима по датчику БУС-7"},
        TextCase{"ManualLine", ManualModeSendLine(12345, 255),
                 "SEND:Включение ручного режима БУС-12345 DIMM=255"},
        TextCase{"SetTimeLine", SendLine(kSetTimeAction, 4294967295u),
                 "SEND:Установка времени БУС-4294967295"},
        TextCase{"QueryLine", SendLine(kQueryAction, 12345), "SEND:Запрос БУС-12345"},
        TextCase{"ReadConfigLine", SendLine(kReadConfigAction, 12345),
                 "SEND:Запрос конфигурации БУС-12345"},
        TextCase{"WriteConfigLine", SendLine(kWriteConfigAction, 12345),
                 "SEND:Запись конфигурации БУС-12345"},
        TextCase{"ScheduleReadLine", ScheduleSendLine(kScheduleReadAction, 12345, 17),
                 "SEND:Чтение расписания БУС-12345 (17)"},
        TextCase{"ScheduleWriteLine", ScheduleSendLine(kScheduleWriteAction, 12345, 0),
                 "SEND:Запись расписания БУС-12345 (0)"},
        TextCase{"SerialChangeLine", SerialChangeSendLine(12345),
                 "SEND: Смена серийного номера БУС-12345"},
        TextCase{"TimeZoneLine", TimeZoneSendLine(12345, 3),
                 "SEND: Запись в БУС-12345 временной зоны 3"},
        TextCase{"TestErrorLine", SendLine(kTestErrorAction, 12345),
                 "SEND:Посылка 300 байтов БУС-12345"},
        TextCase{"ScheduleReadStatus", ScheduleReadStatus(12345, 17),
                 "Чтение расписания 12345 (17)"},
        TextCase{"ModeSetSchedule", *ModeSetLine(0, 12345), "Установка режима расписание SN:12345"},
        TextCase{"ModeSetPhotosensor", *ModeSetLine(1, 12345),
                 "Установка режима фотодатчик SN:12345"},
        TextCase{"ModeSetManual", *ModeSetLine(2, 12345), "Установка режима ручной SN:12345"}),
    [](const auto& param) { return std::string(param.param.name); });

// ModeSetLine returns an empty optional for 3 and -1, which lie just past each end of the accepted
// modes 0 to 2.
TEST(ModeSetLine, UnknownModesHaveNoLine) {
    EXPECT_FALSE(ModeSetLine(3, 12345).has_value());
    EXPECT_FALSE(ModeSetLine(-1, 12345).has_value());
}

}  // namespace
}  // namespace nocturna::commands
