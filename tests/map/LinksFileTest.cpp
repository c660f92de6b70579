/*
 * Checks saving and loading of the links drawn between units and stations. The fixture registers
 * two units, gives the first one a reception from station A with RSSI -97 and SNR 7.5, and puts
 * both units and both stations on the map. Saving writes one numbered section per unit with its
 * first link. Loading replaces every shown link and skips sections whose ends are not on the map
 * or whose value is positive or not a number, naming each skipped section in the report.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "MapFixture.h"
#include "map/LinksFile.h"
#include "storage/IniFile.h"

namespace nocturna {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

// Both units are in the registry; kStationB is on the map but no unit has heard it.
constexpr std::string_view kEui = "0102030400003039";
constexpr std::string_view kOtherEui = "0102030400000007";
constexpr std::string_view kStationA = "00000000000000AA";
constexpr std::string_view kStationB = "0102030405A6B7C8";

class LinksFileTest : public testing::MapFixture {
  protected:
    void SetUp() override {
        BUS_LORA& heard = Heard(kEui, 0);
        AddReception(heard, kStationA, -97, 7.5);
        Heard(kOtherEui, 0);
        Objects().GetOrAddStation(kStationA);
        Objects().GetOrAddStation(kStationB);
        Objects().GetOrAddUnit(DevEuiFromText(kEui));
        Objects().GetOrAddUnit(DevEuiFromText(kOtherEui));
    }

    MAP_OBJECT& Unit(std::string_view eui) { return *Objects().FindUnit(DevEuiFromText(eui)); }

    MapReadReport report;
};

// The old section is gone because the file is written afresh; the stored -89.5 equals the
// reception's RSSI -97 plus its SNR 7.5.
TEST_F(LinksFileTest, SavesTheFirstLinkOfEachUnitFromScratch) {
    const auto path = dir / "site.links";
    WriteBytes(path, "[old]\r\nFrom=x\r\n");
    Objects().ShowAllLinks(true);
    ASSERT_TRUE(SaveLinks(path, Objects()));
    EXPECT_EQ(ReadBytes(path),
              "[0]\r\nFrom=0102030400003039\r\nTo=00000000000000AA\r\nL=-89.500000\r\n");
}

TEST_F(LinksFileTest, LoadsLinksWithNegativeValuesBetweenObjectsOnTheMap) {
    const auto path = dir / "site.links";
    WriteBytes(path,
               "[0]\r\nFrom=0102030400003039\r\nTo=00000000000000aa\r\nL=-89.500000\r\n"
               "[1]\r\nFrom=0102030400000007\r\nTo=00000000000000AA\r\nL=3\r\n"
               "[2]\r\nFrom=\r\nTo=00000000000000AA\r\nL=-50\r\n"
               "[3]\r\nFrom=0102030400000007\r\nTo=FFFFFFFFFFFFFFFF\r\nL=-50\r\n"
               "[4]\r\nFrom=0102030400003039\r\nTo=0102030405A6B7C8\r\nL=-101.25\r\n"
               "[5]\r\nFrom=0102030400000007\r\nTo=0102030405A6B7C8\r\nL=nan\r\n");
    LoadLinks(path, Objects(), report);

    MAP_OBJECT& unit = Unit(kEui);
    ASSERT_EQ(unit.links.Count(), 2u);
    EXPECT_TRUE(unit.showLinks);
    // The link's far end is the station's icon itself, compared by address.
    EXPECT_EQ(unit.links.Item(0)->To(), Objects().FindStation(kStationA)->icon.get());
    EXPECT_FLOAT_EQ(unit.links.Item(0)->Value(), -89.5f);
    EXPECT_EQ(unit.links.Item(0)->Text(), "-89");
    EXPECT_EQ(unit.links.Item(1)->Text(), "-101");
    EXPECT_EQ(Unit(kOtherEui).links.Count(), 0u);
    EXPECT_FALSE(Unit(kOtherEui).showLinks);
    // Section 1 has a positive value, 2 an empty From, 3 a station not on the map and 5 a value
    // that is not a number.
    for (const char* section : {"1", "2", "3", "5"}) {
        EXPECT_TRUE(report.Mentions(section)) << section;
    }
    EXPECT_FALSE(report.Mentions("0"));
    EXPECT_FALSE(report.Mentions("4"));

    // Only the first of the unit's two links is saved.
    const auto saved = dir / "saved.links";
    ASSERT_TRUE(SaveLinks(saved, Objects()));
    const TFastIniFile file(saved);
    EXPECT_EQ(file.SectionCount(), 1u);
    EXPECT_EQ(file.ReadString("0", "To", ""), "00000000000000AA");
    EXPECT_DOUBLE_EQ(file.ReadFloat("0", "L", 0), -89.5);
}

// Showing all links gives the first unit its link from the reception; loading a file that links
// only the other unit removes it, and loading a missing file clears all links without creating the
// file or adding a note.
TEST_F(LinksFileTest, LoadingReplacesShownLinksAndAMissingFileOnlyClearsThem) {
    Objects().ShowAllLinks(true);
    ASSERT_EQ(Objects().LinkCount(), 1u);
    const auto path = dir / "one.links";
    WriteBytes(path, "[0]\r\nFrom=0102030400000007\r\nTo=0102030405A6B7C8\r\nL=-70\r\n");
    LoadLinks(path, Objects(), report);
    EXPECT_EQ(Unit(kEui).links.Count(), 0u);
    ASSERT_EQ(Unit(kOtherEui).links.Count(), 1u);
    LoadLinks(dir / "missing.links", Objects(), report);
    EXPECT_EQ(Objects().LinkCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.links"));
    EXPECT_TRUE(report.Empty());
}

// The unit is on the map and its link loads, but it is not in the registry, so saving writes an
// empty file.
TEST_F(LinksFileTest, UnitsOutsideTheRegistryAreNotSaved) {
    const auto path = dir / "site.links";
    Objects().GetOrAddUnit(DevEuiFromText("0102030400000099"));
    WriteBytes(path, "[0]\r\nFrom=0102030400000099\r\nTo=00000000000000AA\r\nL=-70\r\n");
    LoadLinks(path, Objects(), report);
    ASSERT_EQ(Objects().LinkCount(), 1u);
    ASSERT_TRUE(SaveLinks(path, Objects()));
    EXPECT_EQ(ReadBytes(path), "");
}

}  // namespace
}  // namespace nocturna
