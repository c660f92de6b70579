/*
 * Checks the map file. SaveMap writes a SETUP section, then OBJn sections for units and BSn
 * sections for stations, in code page 1251 with CR LF line ends; ReadMapSetup and then
 * LoadMapObjects read them back into the fixture's objects. Saving adds the scroll offset so that
 * picture coordinates are stored, keeps keys and sections it does not own, removes its own surplus
 * sections, and goes through a temporary file so a failed save leaves the old file. Reading skips
 * damaged entries, notes each one under its section and never writes the file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "MapFixture.h"
#include "map/MapFile.h"
#include "storage/FileReplace.h"

namespace nocturna {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;
using namespace std::string_literals;

constexpr std::string_view kEui = "0102030400003039";
constexpr std::string_view kOtherEui = "0102030400000007";
// "Парк" in code page 1251.
constexpr std::string_view kParkCp1251 = "\xCF\xE0\xF0\xEA";

class MapFileTest : public testing::MapFixture {
  protected:
    // Clears the objects and the report so each reload starts empty; the setup and then the
    // objects are read from the same opened file, and the setup is copied out only when a target
    // is given.
    MapObjects& Reloaded(const std::filesystem::path& path, MapSetup* setup = nullptr) {
        Objects().Clear();
        report = MapReadReport{};
        const TFastIniFile file(path);
        const MapSetup read = ReadMapSetup(file, report);
        if (setup != nullptr) {
            *setup = read;
        }
        LoadMapObjects(file, Objects(), report);
        return Objects();
    }

    MapReadReport report;
};

// Every setup key is written even when empty; LinkType Wedge is stored as 2, the station ID is
// written in capitals, and a unit with no location gets no Loc key. The unplaced second unit has
// taken the first free cell, (8, 8).
TEST_F(MapFileTest, SavedFileHoldsEveryKeyInCodePage1251WithCrLf) {
    MapObjects& objects = Objects();
    MAP_OBJECT& unit = objects.GetOrAddUnit(DevEuiFromText(kEui));
    objects.MoveUnit(unit, {120, 340});
    unit.location = "Парк";
    objects.GetOrAddUnit(DevEuiFromText(kOtherEui));
    BS_OBJECT& station = objects.GetOrAddStation("0102030405a6b7c8");
    objects.MoveStation(station, {500, 20});
    MapSetup setup;
    setup.picture = "plan.png";
    setup.name = "Парк";
    setup.linkType = LinkType::Wedge;
    const auto path = dir / "site.map";

    ASSERT_TRUE(SaveMap(path, setup, objects, {0, 0}));

    const std::string park(kParkCp1251);
    EXPECT_EQ(ReadBytes(path),
              "[SETUP]\r\nPicture=plan.png\r\nName=" + park +
                  "\r\nImageBusUnknown=\r\nImageBusOn=\r\nImageBusOff=\r\n"
                  "ImageBusSelected=\r\nImageBsUnknown=\r\nImageBsOk=\r\nLinkType=2\r\n"
                  "[OBJ0]\r\nEUI=0102030400003039\r\nX=120\r\nY=340\r\nLoc=" +
                  park +
                  "\r\n"
                  "[OBJ1]\r\nEUI=0102030400000007\r\nX=8\r\nY=8\r\n"
                  "[BS0]\r\nID=0102030405A6B7C8\r\nX=500\r\nY=20\r\n");
}

// The unit was heard 60 seconds ago with dimming at 100, so it loads as on; the other unit is not
// in the registry and loads as unavailable; station AA is known, so it loads as available.
TEST_F(MapFileTest, RoundTripKeepsObjectsAndCyrillicTexts) {
    imageSets.Add("Фонари", 4);
    imageSets.Add("Мачты", 2);
    knownStations.insert("00000000000000AA");
    BUS_LORA& heard = Heard(kEui, 60);
    heard.dimming.Set(100);
    MapObjects& objects = Objects();
    MAP_OBJECT& unit = objects.GetOrAddUnit(heard.devEui);
    objects.MoveUnit(unit, {120, 340});
    unit.location = "Улица Ленина, 5 — опора №17";
    unit.imageSetName = "Фонари";
    objects.GetOrAddUnit(DevEuiFromText(kOtherEui));
    BS_OBJECT& station = objects.GetOrAddStation("00000000000000aa");
    objects.MoveStation(station, {-30, 2000});
    station.location = "Крыша школы «Радуга»";
    station.imageSetName = "Мачты";
    MapSetup setup;
    setup.picture = "/данные/Карты/план города.png";
    setup.name = "Микрорайон Северный";
    setup.pictures[1] = "/картинки/лампа вкл.png";
    setup.pictures[5] = "/картинки/мачта.bmp";
    setup.linkType = LinkType::Coloured;
    // The Cyrillic file name checks that paths outside plain ASCII can be saved and opened.
    const auto path = dir / "Северный.map";
    // Saved with the area scrolled by (10, 5): picture coordinates are stored.
    ASSERT_TRUE(SaveMap(path, setup, objects, {10, 5}));

    MapSetup read;
    MapObjects& loaded = Reloaded(path, &read);

    EXPECT_TRUE(report.Empty()) << report.Lines().front();
    EXPECT_EQ(read.picture, setup.picture);
    EXPECT_EQ(read.name, setup.name);
    EXPECT_EQ(read.pictures, setup.pictures);
    EXPECT_EQ(read.linkType, LinkType::Coloured);
    ASSERT_EQ(loaded.Units().Count(), 2u);
    const MAP_OBJECT& first = *loaded.Units().Item(0);
    EXPECT_EQ(first.devEui, heard.devEui);
    // Positions come back shifted by the scroll: (120, 340) as (130, 345), the unplaced (8, 8) as
    // (18, 13), and the station's (-30, 2000) as (-20, 2005).
    EXPECT_EQ(first.icon->Position(), (MapPoint{130, 345}));
    EXPECT_EQ(first.location, "Улица Ленина, 5 — опора №17");
    EXPECT_EQ(first.imageSetName, "Фонари");
    EXPECT_EQ(first.imageSet, imageSets.sets["Фонари"].get());
    EXPECT_EQ(first.state, kUnitOn);
    const MAP_OBJECT& second = *loaded.Units().Item(1);
    EXPECT_EQ(DevEuiText(second.devEui), kOtherEui);
    EXPECT_EQ(second.icon->Position(), (MapPoint{18, 13}));
    EXPECT_TRUE(second.location.empty());
    EXPECT_EQ(second.state, kUnitUnavailable);
    ASSERT_EQ(loaded.Stations().Count(), 1u);
    const BS_OBJECT& bs = *loaded.Stations().Item(0);
    EXPECT_EQ(bs.id, "00000000000000AA");
    EXPECT_EQ(bs.icon->Position(), (MapPoint{-20, 2005}));
    EXPECT_EQ(bs.location, "Крыша школы «Радуга»");
    EXPECT_EQ(bs.imageSetName, "Мачты");
    EXPECT_TRUE(bs.available);
    // The hint gives the station ID, its location and its state on separate lines.
    EXPECT_EQ(Picture(bs.icon).hint,
              "Базовая станция: 00000000000000AA\nКрыша школы «Радуга»\nДоступна");
}

// LinkType 7 is out of range, so it falls back to Marker and is noted under SETUP. In OBJ3, X=abc
// reads as 0 and Y=99999999999 is capped at 1000000. OBJ4 and BS0 have empty IDs and are skipped.
// OBJ5 has no coordinates, so it gets the first free cell (8, 8), and BS1 has no Y, so Y is 8. The
// name bytes decode from code page 1251.
TEST_F(MapFileTest, DamagedLinesAreSkippedAndReportedAndTheRestIsRead) {
    const auto path = dir / "damaged.map";
    const std::string bytes =
        "[SETUP]\r\nName=\xD2\xE5\xF1\xF2\r\nLinkType=7\r\n"  // "Тест"
        "[OBJ0]\r\nEUI=0102030400000001\r\nX=10\r\nY=20\r\n"
        "[OBJ1\r\nEUI=0102030400000002\r\nX=30\r\nY=40\r\n"  // header lost its bracket
        "[OBJ2]\r\nEUI=zz\r\nX=50\r\n"
        "[OBJ3]\r\nthis line has no equals sign\r\nEUI=0102030400000004\r\nX=abc\r\n"
        "Y=99999999999\r\n\x00\xFF\xFE binary\r\n"
        "[OBJ4]\r\nEUI=\r\n"
        "[OBJ5]\r\nEUI=0102030400000006\r\nLoc=ok\r\n"
        "[BS0]\r\nID=\r\n"
        "[BS1]\r\nID=00000000000000aa\r\nX=5\r\n"s;
    // Passes every byte to the file, the NUL included.
    WriteBytes(path, std::string_view(bytes.data(), bytes.size()));

    MapSetup setup;
    MapObjects& loaded = Reloaded(path, &setup);

    EXPECT_EQ(setup.name, "Тест");
    EXPECT_EQ(setup.linkType, LinkType::Marker);
    ASSERT_EQ(loaded.Units().Count(), 3u);
    EXPECT_EQ(DevEuiText(loaded.Units().Item(0)->devEui), "0102030400000001");
    EXPECT_EQ(loaded.Units().Item(0)->icon->Position(), (MapPoint{10, 20}));
    EXPECT_EQ(DevEuiText(loaded.Units().Item(1)->devEui), "0102030400000004");
    EXPECT_EQ(loaded.Units().Item(1)->icon->Position(), (MapPoint{0, 1000000}));
    EXPECT_EQ(DevEuiText(loaded.Units().Item(2)->devEui), "0102030400000006");
    EXPECT_EQ(loaded.Units().Item(2)->icon->Position(), (MapPoint{8, 8}));
    EXPECT_EQ(loaded.Units().Item(2)->location, "ok");
    ASSERT_EQ(loaded.Stations().Count(), 1u);
    EXPECT_EQ(loaded.Stations().Item(0)->id, "00000000000000AA");
    EXPECT_EQ(loaded.Stations().Item(0)->icon->Position(), (MapPoint{5, 8}));
    // Every fault is named by its section.
    for (const char* section : {"SETUP", "OBJ0", "OBJ2", "OBJ3", "OBJ4", "BS0"}) {
        EXPECT_TRUE(report.Mentions(section)) << section;
    }
    EXPECT_FALSE(report.Mentions("OBJ5"));
    EXPECT_FALSE(report.Mentions("BS1"));
    // OBJ2 is reported twice: for the gap before it and for its EUI.
    std::size_t obj2 = 0;
    for (const auto& note : report.Notes()) {
        obj2 += note.section == "OBJ2" ? 1 : 0;
    }
    EXPECT_EQ(obj2, 2u);
    // Reading never touches the operator's file.
    EXPECT_EQ(ReadBytes(path), bytes);
}

// There are five old object sections plus OBJ9 behind a gap. Saving three units rewrites OBJ0 to
// OBJ2 and removes OBJ3, OBJ4 and OBJ9, while OwnKey and the Extra section stay. Serial 13 is
// written in lower case, as 0d.
TEST_F(MapFileTest, SavingFewerObjectsLeavesExactlyTheirSectionsAndKeepsOthers) {
    const auto path = dir / "five.map";
    std::string bytes = "[SETUP]\r\nName=old\r\nOwnKey=kept\r\n[Extra]\r\nKey=1\r\n";
    for (int i = 0; i < 5; ++i) {
        bytes += "[OBJ" + std::to_string(i) + "]\r\nEUI=010203040000000" + std::to_string(i) +
                 "\r\nX=1\r\nY=1\r\n";
    }
    bytes += "[OBJ9]\r\nEUI=0102030400000009\r\n";  // behind a gap, also an object section
    WriteBytes(path, bytes);
    MapObjects& objects = Objects();
    for (std::uint32_t serial : {11u, 12u, 13u}) {
        objects.GetOrAddUnit(DevEuiFromParts({1, 2, 3, 4}, serial));
    }
    MapSetup setup;
    setup.name = "new";

    ASSERT_TRUE(SaveMap(path, setup, objects, {0, 0}));

    const TFastIniFile saved(path);
    EXPECT_TRUE(saved.SectionExists("OBJ0"));
    EXPECT_TRUE(saved.SectionExists("OBJ2"));
    EXPECT_FALSE(saved.SectionExists("OBJ3"));
    EXPECT_FALSE(saved.SectionExists("OBJ4"));
    EXPECT_FALSE(saved.SectionExists("OBJ9"));
    EXPECT_EQ(saved.ReadString("OBJ2", "EUI", ""), "010203040000000d");
    EXPECT_EQ(saved.ReadString("SETUP", "Name", ""), "new");
    EXPECT_EQ(saved.ReadString("SETUP", "OwnKey", ""), "kept");
    EXPECT_EQ(saved.ReadString("Extra", "Key", ""), "1");
}

// A folder where the replacement file would go makes the first write fail, so SaveMap returns
// false and the old bytes stay; a target that is itself a folder is refused and left as it is.
TEST_F(MapFileTest, FailedSaveLeavesTheOldFileWhole) {
    const auto path = dir / "site.map";
    const std::string old = "[SETUP]\r\nName=old\r\n[OBJ0]\r\nEUI=0102030400000001\r\n";
    WriteBytes(path, old);
    // The temporary file the new content goes to first cannot be made.
    std::filesystem::create_directory(ReplacementFile(path));
    Objects().GetOrAddUnit(DevEuiFromText(kEui));
    EXPECT_FALSE(SaveMap(path, MapSetup{}, Objects(), {0, 0}));
    EXPECT_EQ(ReadBytes(path), old);
    // A "map" that cannot be read (here a folder) is never replaced.
    const auto folder = dir / "folder.map";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(SaveMap(folder, MapSetup{}, Objects(), {0, 0}));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// The window tells the operator why: the system's error of the step that failed.
TEST_F(MapFileTest, FailedSaveGivesTheReason) {
    // A missing parent folder gives ENOENT and a folder as the target gives EISDIR, both passed
    // back through the optional error argument.
    Objects().GetOrAddUnit(DevEuiFromText(kEui));
    int errorCode = 0;
    EXPECT_FALSE(SaveMap(dir / "gone" / "site.map", MapSetup{}, Objects(), {0, 0}, &errorCode));
    EXPECT_EQ(errorCode, ENOENT);
    const auto folder = dir / "folder.map";
    std::filesystem::create_directory(folder);
    errorCode = 0;
    EXPECT_FALSE(SaveMap(folder, MapSetup{}, Objects(), {0, 0}, &errorCode));
    EXPECT_EQ(errorCode, EISDIR);
}

// A missing file reads as an empty map with no notes, and reading it does not create it.
TEST_F(MapFileTest, MissingFileIsAnEmptyMapAndIsNotCreated) {
    const auto path = dir / "none.map";
    MapObjects& loaded = Reloaded(path);
    EXPECT_EQ(loaded.Units().Count(), 0u);
    EXPECT_EQ(loaded.Stations().Count(), 0u);
    EXPECT_TRUE(report.Empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The later section wins for both position and location, station IDs match in either case, and
// each repeat is noted under its own section.
TEST_F(MapFileTest, RepeatedUnitIsOneObjectAtItsLastPlace) {
    const auto path = dir / "twice.map";
    WriteBytes(path,
               "[OBJ0]\r\nEUI=0102030400003039\r\nX=1\r\nY=2\r\n"
               "[OBJ1]\r\nEUI=0102030400003039\r\nX=3\r\nY=4\r\nLoc=second\r\n"
               "[BS0]\r\nID=00000000000000AA\r\n[BS1]\r\nID=00000000000000aa\r\nX=9\r\n");
    MapObjects& loaded = Reloaded(path);
    ASSERT_EQ(loaded.Units().Count(), 1u);
    EXPECT_EQ(loaded.Units().Item(0)->icon->Position(), (MapPoint{3, 4}));
    EXPECT_EQ(loaded.Units().Item(0)->location, "second");
    ASSERT_EQ(loaded.Stations().Count(), 1u);
    EXPECT_EQ(loaded.Stations().Item(0)->icon->Position(), (MapPoint{9, 8}));
    EXPECT_TRUE(report.Mentions("OBJ1"));
    EXPECT_TRUE(report.Mentions("BS1"));
}

// Sixteen hex digits in either case are needed; anything after them, here " old", is ignored,
// while fewer digits, a non-hex digit or an empty string give nothing.
TEST_F(MapFileTest, ExactDevEuiWantsSixteenHexDigits) {
    EXPECT_EQ(ExactDevEui("0102030400003039"), DevEuiFromText("0102030400003039"));
    EXPECT_EQ(ExactDevEui("0102030400003039 old"), DevEuiFromText("0102030400003039"));
    EXPECT_EQ(ExactDevEui("ABCDEF0123456789"), DevEuiFromText("abcdef0123456789"));
    EXPECT_FALSE(ExactDevEui("010203040000303"));
    EXPECT_FALSE(ExactDevEui("01020304000030G9"));
    EXPECT_FALSE(ExactDevEui(""));
}

}  // namespace
}  // namespace nocturna
