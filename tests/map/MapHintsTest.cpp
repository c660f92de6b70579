/*
 * Checks DescribeUnit, which takes a unit's registry record (or none), the state shown before, a
 * location, the PC-local time, a timeout in minutes and a decimal separator, and returns the state
 * for the map and a multi-line hint. The fixture's Describe helper fixes the DevEUI, kPcLocalNow
 * and '.', so each test varies only the record, the previous state and the location. The expected
 * hints show the line order: the location line, then the serial and DevEUI, state, mode, clock
 * error, electrical values and one line per reception. StationHint is checked last.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "MapFixture.h"
#include "map/MapHints.h"
#include "map/PictureChoice.h"

namespace nocturna {
namespace {

constexpr std::string_view kEui = "0102030400003039";  // serial 12345
// Every unit hint carries these two lines right after the optional location line, so expected
// hints are built on this prefix.
constexpr std::string_view kHeader = "S/N: 12345\nDevEUI: 0102030400003039\n";

class MapHintsTest : public testing::MapFixture {
  protected:
    // Defaults are previous state 0, no location and a 30-minute timeout. The fields go in the
    // order record, DevEUI, location, now, timeout, previous state, separator, as the direct call
    // in the separator test also shows.
    UnitAppearance Describe(const BUS_LORA* unit, int previousState = 0,
                            std::string_view location = {}, std::int32_t timeout = 30) {
        return DescribeUnit(
            {unit, DevEuiFromText(kEui), location, kPcLocalNow, timeout, previousState, '.'});
    }
};

// The previous state is unavailable, yet a report 10 seconds old decides the state from the
// record. The unit clock is 75 s behind the PC at the report, shown as "- 1 м 15 c". Power is in
// tenths of a watt, so 661 gives 66.1. The lower-case station ID is printed in upper case, and a
// positive SNR gets a "+".
TEST_F(MapHintsTest, UnitHeardNowShowsEveryValueAndTheStationsThatHeardIt) {
    BUS_LORA& unit = Heard(kEui, 10);
    unit.dimming.Set(200);
    unit.mode.Set(1);
    unit.pcTimeAtReport = kPcLocalNow - 10;
    unit.unitTime.Set(static_cast<std::uint32_t>(unit.pcTimeAtReport - 75));
    unit.voltage.Set(230);
    unit.current.Set(300);
    unit.power.Set(661);
    AddReception(unit, "00000000000000AA", -97, 7.5);
    AddReception(unit, "0102030405a6b7c8", -110, -3.5);

    const UnitAppearance shown = Describe(&unit, kUnitUnavailable, "Улица Ленина, 5");

    EXPECT_EQ(shown.state, kUnitOn);
    EXPECT_EQ(shown.hint,
              "БУС: Улица Ленина, 5\n"
              "S/N: 12345\n"
              "DevEUI: 0102030400003039\n"
              "Включён 200\n"
              "Режим: Фотодатчик\n"
              "Ошибка времени: - 1 м 15 c\n"
              "U=230 В, I=300 мА, P=66.1 ВТ\n"
              "\nБС 00000000000000AA: -97 (+7.5) dB"
              "\nБС 0102030405A6B7C8: -110 (-3.5) dB");
}

// 31 minutes is past the 30-minute timeout, so dimming 255 and a previous "on" are ignored. The
// values and receptions are dropped, and the silence is shown in whole minutes.
TEST_F(MapHintsTest, UnitNotHeardForLongerThanTheTimeoutIsUnavailable) {
    BUS_LORA& unit = Heard(kEui, 31 * 60);
    unit.dimming.Set(255);
    AddReception(unit, "00000000000000AA", -97, 7.5);

    const UnitAppearance shown = Describe(&unit, kUnitOn);

    EXPECT_EQ(shown.state, kUnitUnavailable);
    EXPECT_EQ(shown.hint, std::string(kHeader) + "Недоступен\nНет данных 31 мин");
}

// With no record there is no last packet time, so there is no "no data for" line, only the
// location, header and availability.
TEST_F(MapHintsTest, UnitNeverHeardIsUnavailable) {
    const UnitAppearance shown = Describe(nullptr, kUnitOn, "Парк");
    EXPECT_EQ(shown.state, kUnitUnavailable);
    EXPECT_EQ(shown.hint, "БУС: Парк\n" + std::string(kHeader) + "Недоступен");
}

// Age equal to timeout × 60 seconds is already unavailable, and one second less is still on. The
// minutes shown are truncated: 5 × 60 + 59 seconds shows 5.
TEST_F(MapHintsTest, TheTimeoutStartsAtExactlyItsMinutes) {
    struct Case {
        std::int64_t age;
        std::int32_t timeout;
        int state;
        std::string_view ending;
    };
    const Case cases[] = {
        {30 * 60 - 1, 30, kUnitOn, "Включён 255\n"},
        {30 * 60, 30, kUnitUnavailable, "Недоступен\nНет данных 30 мин"},
        {5 * 60 - 1, 5, kUnitOn, "Включён 255\n"},
        {5 * 60 + 59, 5, kUnitUnavailable, "Недоступен\nНет данных 5 мин"},
    };
    for (const Case& c : cases) {
        BUS_LORA_LIST units;
        BUS_LORA& unit = units.Add(DevEuiFromText(kEui));
        // The age is measured from kPcLocalNow, the same "now" Describe passes. The previous state
        // is always off, so any "on" result comes from the dimming.
        unit.lastPacketTime = kPcLocalNow - c.age;
        unit.dimming.Set(255);
        const UnitAppearance shown = Describe(&unit, kUnitOff, {}, c.timeout);
        SCOPED_TRACE(c.age);
        EXPECT_EQ(shown.state, c.state);
        EXPECT_EQ(shown.hint, std::string(kHeader) + std::string(c.ending));
    }
}

// A known dimming decides alone: 0 is off and any non-zero value, even 1, is on. Only without it
// does the current decide: 49 mA is off and 50 mA is on.
TEST_F(MapHintsTest, LampStateFromDimmingFirstThenCurrent) {
    struct Case {
        std::optional<std::uint8_t> dimming;
        std::optional<std::uint16_t> current;
        int previous;
        int state;
        std::string_view lines;
    };
    const Case cases[] = {
        {0, 200, kUnitOn, kUnitOff, "ВЫКЛЮЧЕН\nI=200 мА, "},
        {1, std::nullopt, kUnitOff, kUnitOn, "Включён 1\n"},
        {std::nullopt, 49, kUnitOn, kUnitOff, "ВЫКЛЮЧЕН\nI=49 мА, "},
        {std::nullopt, 50, kUnitOff, kUnitOn, "Включён\nI=50 мА, "},
        // Neither known: the state stays as it was, only the hint changes.
        {std::nullopt, std::nullopt, kUnitOff, kUnitOff, ""},
        {std::nullopt, std::nullopt, kUnitUnavailable, kUnitUnavailable, ""},
    };
    for (const Case& c : cases) {
        BUS_LORA_LIST units;
        BUS_LORA& unit = units.Add(DevEuiFromText(kEui));
        unit.lastPacketTime = kPcLocalNow;
        if (c.dimming) {
            unit.dimming.Set(*c.dimming);
        }
        if (c.current) {
            unit.current.Set(*c.current);
        }
        const UnitAppearance shown = Describe(&unit, c.previous);
        SCOPED_TRACE(std::string(c.lines));
        EXPECT_EQ(shown.state, c.state);
        EXPECT_EQ(shown.hint, std::string(kHeader) + std::string(c.lines));
    }
}

// Modes 0 to 2 have names, and any other value, here 7, gets the unknown name. With only the mode
// set, no state line is written.
TEST_F(MapHintsTest, ModeNamesAndAnUnknownMode) {
    const std::pair<std::int32_t, std::string_view> cases[] = {
        {0, "Расписание"}, {1, "Фотодатчик"}, {2, "Ручной"}, {7, "Неизвестно"}};
    for (const auto& [mode, name] : cases) {
        BUS_LORA_LIST units;
        BUS_LORA& unit = units.Add(DevEuiFromText(kEui));
        unit.lastPacketTime = kPcLocalNow;
        unit.mode.Set(mode);
        EXPECT_EQ(Describe(&unit).hint,
                  std::string(kHeader) + "Режим: " + std::string(name) + "\n");
    }
}

// The separator applies to both the power (5 tenths gives "0,5") and the SNR. An SNR of exactly
// zero gets no sign, unlike the "+7.5" above.
TEST_F(MapHintsTest, PowerAndSnrUseTheGivenDecimalSeparator) {
    BUS_LORA& unit = Heard(kEui, 0);
    unit.power.Set(5);
    AddReception(unit, "00000000000000AA", -120, 0.0);
    const UnitAppearance shown =
        DescribeUnit({&unit, unit.devEui, {}, kPcLocalNow, 30, kUnitOff, ','});
    EXPECT_EQ(shown.hint, std::string(kHeader) + "P=0,5 ВТ\n\nБС 00000000000000AA: -120 (0,0) dB");
}

// The location line appears only when the location is non-empty, between the ID and the
// availability.
TEST(StationHintTest, IdLocationAndAvailability) {
    EXPECT_EQ(StationHint("0102030405A6B7C8", "", true),
              "Базовая станция: 0102030405A6B7C8\nДоступна");
    EXPECT_EQ(StationHint("0102030405A6B7C8", "Крыша школы", false),
              "Базовая станция: 0102030405A6B7C8\nКрыша школы\nНедоступна");
}

}  // namespace
}  // namespace nocturna
