/*
 * Checks the conversions between the eight-byte device and gateway identifiers, their hex texts
 * and the 32-bit serial number. Device texts come out lower-case and gateway texts upper-case.
 * Parsing pairs up to sixteen hex digits into bytes and reads missing or non-hex digits as 0, but
 * a device text shorter than fifteen digits gives the all-zero identifier. SerialFromDevEUIText
 * must give the same result as SerialNumber applied to DevEuiFromText.
 */
#include "device/DevEui.h"

#include <gtest/gtest.h>

#include <string>

namespace nocturna {
namespace {

// The serial is bytes 4 to 7 read big-endian, so 0x00, 0x00, 0x30, 0x39 gives 0x3039 = 12345. The
// text is streamed into the first EXPECT so that a failing case names itself.
TEST(DevEui, SerialIsTheLastFourBytesBigEndianAndTextIsLowerCaseHex) {
    struct Case {
        DevEui devEui;
        std::uint32_t serial;
        std::string text;
    };
    const Case cases[] = {
        {{0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x30, 0x39}, 12345, "0102030400003039"},
        // The first four bytes never reach the serial.
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}, 0, "ffffffff00000000"},
        // The top byte of the serial is the most significant, and the serial is unsigned.
        {{0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0xEF, 0x12}, 0xABCDEF12U, "00000000abcdef12"},
        {{0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFU, "00000000ffffffff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SerialNumber(c.devEui), c.serial) << c.text;
        EXPECT_EQ(DevEuiText(c.devEui), c.text);
    }
}

TEST(DevEui, GatewayTextIsUpperCaseHex) {
    const GatewayId gateway{0x00, 0x80, 0x00, 0x00, 0xA0, 0x00, 0x12, 0xBC};
    EXPECT_EQ(GatewayText(gateway), "00800000A00012BC");
}

// Fifteen digits still parse, with the missing sixteenth read as 0, so "…303" ends in byte 0x30.
// Fourteen or fewer digits give the all-zero identifier rather than a partial one.
TEST(DevEuiFromText, ReadsEightPairsOrGivesAllZeroForShortTexts) {
    struct Case {
        const char* name;
        std::string text;
        DevEui expected;
    };
    const DevEui zero{};
    const Case cases[] = {
        {"lower case", "0102030400003039", {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x30, 0x39}},
        {"upper case", "ABCDEF0123456789", {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}},
        {"15 digits: missing 16th is 0",
         "010203040000303",
         {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x30, 0x30}},
        {"14 digits", "01020304000030", zero},
        {"empty", "", zero},
        {"non-hex counts 0", "01020304zz00303g", {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x30, 0x30}},
        {"after the 16th ignored",
         "0102030400003039ffff",
         {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x30, 0x39}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DevEuiFromText(c.text), c.expected) << c.name;
    }
}

TEST(DevEuiFromText, RoundTripsItsOwnText) {
    const DevEui devEui{0xDE, 0xAD, 0xBE, 0xEF, 0x80, 0x00, 0x00, 0x01};
    EXPECT_EQ(DevEuiFromText(DevEuiText(devEui)), devEui);
}

// Unlike DevEuiFromText there is no length floor. "abc" fills 0xAB, then a lone 'c' becomes 0xC0,
// and the other six bytes stay zero.
TEST(GatewayFromText, ReadsThePairsThereAreAndLeavesTheRestZero) {
    EXPECT_EQ(GatewayFromText("00800000A00012BC"),
              (GatewayId{0x00, 0x80, 0x00, 0x00, 0xA0, 0x00, 0x12, 0xBC}));
    EXPECT_EQ(GatewayFromText("abc"), (GatewayId{0xAB, 0xC0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(GatewayFromText(""), GatewayId{});
}

// Only digits nine to sixteen matter. "010203040000303" is padded with a 0 in place of the 16th
// digit, so its last four bytes are 00 00 30 30, giving 0x3030.
TEST(SerialFromDevEUIText, ReadsDigitsNineToSixteen) {
    struct Case {
        std::string text;
        std::uint32_t serial;
    };
    const Case cases[] = {
        {"0102030400003039", 12345},
        {"ffffffffABCDEF12", 0xABCDEF12U},
        {"00000000ffffffff", 0xFFFFFFFFU},
        // Missing digits count as 0 digits, as DevEuiFromText reads a 15-digit text.
        {"010203040000303", 0x3030},
        {"0102030400", 0},
        {"01020304", 0},
        {"", 0},
        // Non-hex characters count as 0.
        {"01020304x000303z", 0x3030},
        // Characters after the 16th are ignored.
        {"010203040000303912", 12345},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SerialFromDevEUIText(c.text), c.serial) << c.text;
    }
}

// Each input exercises one parsing rule: fifteen digits, upper case, non-hex characters,
// characters beyond the sixteenth, and all zeros.
TEST(SerialFromDevEUIText, AgreesWithTheSerialOfTheParsedDevEui) {
    const std::string texts[] = {
        "0102030400003039", "010203040000303",     "ABCDEF0123456789",
        "01020304zz00303g", "0102030480000001xyz", "0000000000000000",
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(SerialFromDevEUIText(text), SerialNumber(DevEuiFromText(text))) << text;
    }
}

// The three prefix bytes and a zero fill bytes 0 to 3. The serial's top byte 0x80 checks that it
// reads back unsigned.
TEST(DevEuiFromParts, PutsThePrefixFirstAndTheSerialBigEndian) {
    const DevEui devEui = DevEuiFromParts({1, 2, 3, 0}, 0x80003039U);
    EXPECT_EQ(devEui, (DevEui{0x01, 0x02, 0x03, 0x00, 0x80, 0x00, 0x30, 0x39}));
    EXPECT_EQ(SerialNumber(devEui), 0x80003039U);
}

}  // namespace
}  // namespace nocturna
