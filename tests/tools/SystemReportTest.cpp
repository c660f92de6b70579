// The system report's tables and variables from the map's objects and the unit registry.

#include <gtest/gtest.h>

#include "ReportSite.h"
#include "map/MapFixture.h"
#include "tools/report/SystemReport.h"

using namespace nocturna;
using nocturna::testing::MapFixture;
using nocturna::testing::ReportSite;

// ShareText gives the whole per cent rounded down, two spaces, then the working and total counts
// joined by "из"; for example 2 of 3 is 66.67 per cent, which is shown as 66, not 67.
TEST(SystemReportShare, WholePerCentRoundedDownWithTheCounts) {
    struct Case {
        std::size_t working;
        std::size_t total;
        const char* text;
    };
    // 0 of 5 still gives "0%" with its counts, and only a total of zero gives an empty text.
    for (const Case& c :
         {Case{3, 4, "75%  (3 из 4)"}, Case{2, 3, "66%  (2 из 3)"}, Case{0, 5, "0%  (0 из 5)"},
          Case{7, 7, "100%  (7 из 7)"}, Case{0, 0, ""}}) {
        EXPECT_EQ(ShareText(c.working, c.total), c.text);
    }
}

// ReportSite supplies the input, the unit registry and the fixed time kNow, so every build of the
// report gives the same rows.
TEST(SystemReport, StationTableAndShare) {
    ReportSite site;
    const SystemReport report = BuildSystemReport(site.input, site.registry, ReportSite::kNow);
    // The header row comes first, then one row per station numbered from 1 in input order; station
    // 3 has an empty location and the unavailable state, so three of the four count as working.
    const ReportTable expected{{"№", "Идентификатор", "Расположение", "Состояние"},
                               {"1", "00800000A0000910", "Крыша школы", "Работает"},
                               {"2", "00800000A0000911", "Опора 17", "Работает"},
                               {"3", "00800000A0000912", "", "Недоступна"},
                               {"4", "00800000A0000913", "Котельная", "Работает"}};
    EXPECT_EQ(report.stations, expected);
    // 3 of 4 is exactly 75 per cent, so no rounding is involved here.
    EXPECT_EQ(report.stationShare, "75%  (3 из 4)");
}

// Each unit row has the same 13 columns as the header, and a column stays empty when nothing was
// received for it.
TEST(SystemReport, UnitTableRowsAndShare) {
    ReportSite site;
    const SystemReport report = BuildSystemReport(site.input, site.registry, ReportSite::kNow);
    // The header row plus three units gives four rows.
    ASSERT_EQ(report.units.size(), 4u);
    EXPECT_EQ(report.units[0],
              (std::vector<std::string>{"№", "Идентификатор", "S/N", "Расположение", "Режим",
                                        "Димм.", "U, В", "I, мА", "P, вт", "Базовые станции", "ПО",
                                        "Ошибка часов", "DR"}));
    // Heard by two stations: one line each, each ended by a line break.
    EXPECT_EQ(report.units[1],
              (std::vector<std::string>{"1", "0102030000000005", "5", "Ул. Ленина, 1", "Фотодатчик",
                                        "200", "230", "410", "12.3",
                                        "00800000A0000910: -80 dB (+7.5 dB)\n"
                                        "00800000A0000911: -95 dB (-3.0 dB)\n",
                                        "1.3", "- 1 м 15 c", "5"}));
    // On the map but never heard: number, DevEUI, serial and location only.
    EXPECT_EQ(report.units[2], (std::vector<std::string>{"2", "0102030000000007", "7", "Склад", "",
                                                         "", "", "", "", "", "", "", ""}));
    // Heard with its current only: what was not received stays empty.
    EXPECT_EQ(report.units[3], (std::vector<std::string>{"3", "0102030000000009", "9", "", "", "",
                                                         "", "30", "", "", "", "", "0"}));
    // Two of the three units count as working, and ShareText rounds 66.67 down to 66.
    EXPECT_EQ(report.unitShare, "66%  (2 из 3)");
    // The object name comes out wrapped in double quotes.
    EXPECT_EQ(report.objectName, "\"Парк Победы\"");
}

// Empty input and an empty registry leave each table with its header row only.
TEST(SystemReport, EmptyMapLeavesTheVariablesEmpty) {
    BUS_LORA_LIST registry;
    const SystemReport report = BuildSystemReport({}, registry, ReportSite::kNow);
    // A size of one means the header row alone.
    EXPECT_EQ(report.stations.size(), 1u);
    EXPECT_EQ(report.units.size(), 1u);
    // Both totals are zero, so ShareText gives empty texts, and an empty map name gives no quotes
    // either.
    EXPECT_EQ(report.stationShare, "");
    EXPECT_EQ(report.unitShare, "");
    EXPECT_EQ(report.objectName, "");
}

// The derived class adds nothing, so these tests use MapFixture's members (knownStations, Heard,
// Objects, registry, kPcLocalNow) exactly as the fixture defines them.
class SystemReportFromMap : public MapFixture {};

// ReportInputFromMap reads units and stations in the order they were added to the map, each with
// the state its refresh left on it.
TEST_F(SystemReportFromMap, ObjectsAreReadInMapOrderWithTheirStates) {
    // Only the first of the two stations added below is known, which decides their availability.
    knownStations = {"00800000A0000920"};
    // Both units get dimming 255, so only how long ago they were heard separates them: 60 keeps
    // this one current, while 31 * 60 is too old, as its comment says.
    BUS_LORA& on = Heard("0102030000000011", 60);
    on.dimming.Set(255);
    Heard("0102030000000012", 31 * 60).dimming.Set(255);  // too old: unavailable
    // The third DevEUI is never heard, and RefreshUnit sets each unit's state from what the
    // registry holds for it.
    for (const char* devEui : {"0102030000000011", "0102030000000012", "0102030000000013"}) {
        MAP_OBJECT& unit = Objects().GetOrAddUnit(DevEuiFromText(devEui));
        Objects().RefreshUnit(unit);
    }
    // Item(2) is the third unit added; its location is set after the refresh and still reaches the
    // input.
    Objects().Units().Item(2)->location = "Въезд";
    // The first id is in lower case, yet the input shows it in upper case and available, so it is
    // matched to the known station; the second id is unknown.
    for (const char* id : {"00800000a0000920", "00800000A0000921"}) {
        BS_OBJECT& station = Objects().GetOrAddStation(id);
        Objects().ComputeAvailability(station);
    }
    // The empty second argument gives the empty object name checked at the end.
    const SystemReportInput input = ReportInputFromMap(Objects(), "");
    ASSERT_EQ(input.units.size(), 3u);
    // The recent unit has state 1 and the stale one state 0; the state of the never-heard third
    // unit is not checked.
    EXPECT_EQ(input.units[0].state, 1);
    EXPECT_EQ(input.units[1].state, 0);
    EXPECT_EQ(input.units[2].location, "Въезд");
    ASSERT_EQ(input.stations.size(), 2u);
    EXPECT_EQ(input.stations[0].id, "00800000A0000920");
    EXPECT_TRUE(input.stations[0].available);
    EXPECT_FALSE(input.stations[1].available);

    // One working unit of three gives 33 per cent, and one available station of two gives 50.
    const SystemReport report = BuildSystemReport(input, registry, kPcLocalNow);
    EXPECT_EQ(report.unitShare, "33%  (1 из 3)");
    EXPECT_EQ(report.stationShare, "50%  (1 из 2)");
    EXPECT_EQ(report.objectName, "");
}
