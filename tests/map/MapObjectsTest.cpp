/*
 * Checks MapObjects, which keeps the unit and station objects of the map, each with a picture on
 * the fixture's recording scene. It finds them by DevEUI, by station ID in any case, and by
 * picture. Refreshing reads the BUS_LORA registry that Heard and AddReception fill and applies
 * DescribeUnit's state and hint. Selection and image sets choose which picture shows. Links run
 * from a unit to stations on the map only once links are shown for it, and they follow moves and
 * deletes. MapRouting feeds gateway, station and uplink events into the same objects.
 */
#include <gtest/gtest.h>

#include <string>

#include "MapFixture.h"
#include "map/MapRouting.h"

namespace nocturna {
namespace {

constexpr std::string_view kEui = "0102030400003039";
constexpr std::string_view kOtherEui = "010203040000303a";
constexpr std::string_view kStationA = "00000000000000AA";
constexpr std::string_view kStationB = "0102030405A6B7C8";

class MapObjectsTest : public testing::MapFixture {};

// A new unit's picture stands at (8, 8) with the unknown built-in picture until a refresh, and the
// unit starts unavailable.
TEST_F(MapObjectsTest, NewUnitStartsAtItsPlaceWithTheUnknownPicture) {
    MAP_OBJECT& unit = Objects().GetOrAddUnit(DevEuiFromText(kEui));
    const auto& picture = Picture(unit.icon);
    EXPECT_EQ(picture.position, (MapPoint{8, 8}));
    EXPECT_EQ(picture.shown, (PictureChoice{nullptr, 0, BuiltinPicture::BusUnknown}));
    EXPECT_EQ(unit.state, kUnitUnavailable);
    EXPECT_FALSE(unit.selected);
    EXPECT_TRUE(unit.location.empty());
    EXPECT_TRUE(unit.imageSetName.empty());
    // Asked again, the same object.
    EXPECT_EQ(&Objects().GetOrAddUnit(DevEuiFromText(kEui)), &unit);
    EXPECT_EQ(Objects().Units().Count(), 1u);
}

// DeleteUnit removes by index, so later units move down: the unit at index 2 becomes index 1.
// DeleteSelectedUnits returns how many it removed, here that unit and serial 0, leaving serials 3
// and 4 in their order. A null picture finds nothing.
TEST_F(MapObjectsTest, UnitsFoundByDevEuiAndPictureAfterDeletes) {
    MapObjects& objects = Objects();
    for (int i = 0; i < 5; ++i) {
        objects.GetOrAddUnit(DevEuiFromParts({1, 2, 3, 4}, static_cast<std::uint32_t>(i)));
    }
    MAP_OBJECT* third = objects.FindUnit(DevEuiFromParts({1, 2, 3, 4}, 2));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(objects.FindUnitByPicture(third->icon.get()), third);
    objects.DeleteUnit(1);
    EXPECT_EQ(objects.FindUnit(DevEuiFromParts({1, 2, 3, 4}, 1)), nullptr);
    EXPECT_EQ(objects.FindUnit(DevEuiFromParts({1, 2, 3, 4}, 2)), third);
    EXPECT_EQ(objects.Units().IndexOf(third), 1);
    objects.SetSelected(*third, true);
    objects.SetSelected(*objects.Units().Item(0), true);
    EXPECT_EQ(objects.DeleteSelectedUnits(), 2u);
    EXPECT_EQ(objects.FindUnit(DevEuiFromParts({1, 2, 3, 4}, 2)), nullptr);
    EXPECT_EQ(objects.FindUnitByPicture(nullptr), nullptr);
    ASSERT_EQ(objects.Units().Count(), 2u);
    EXPECT_EQ(objects.Units().Item(0)->devEui, DevEuiFromParts({1, 2, 3, 4}, 3));
    EXPECT_EQ(objects.FindUnit(DevEuiFromParts({1, 2, 3, 4}, 4)), objects.Units().Item(1));
}

// Stations are stored with upper-case IDs and found whatever the case of the ID given. An ID one
// character short does not match.
TEST_F(MapObjectsTest, StationFoundByLowerCaseIdAndKeptUpperCase) {
    MapObjects& objects = Objects();
    BS_OBJECT& station = objects.GetOrAddStation("0102030405a6b7c8");
    EXPECT_EQ(station.id, "0102030405A6B7C8");
    EXPECT_EQ(objects.FindStation("0102030405a6b7c8"), &station);
    EXPECT_EQ(objects.FindStation("0102030405A6B7C8"), &station);
    EXPECT_EQ(objects.FindStation("0102030405a6B7c8"), &station);
    EXPECT_EQ(objects.FindStation("0102030405A6B7C"), nullptr);
    EXPECT_EQ(&objects.GetOrAddStation("0102030405A6B7C8"), &station);
    EXPECT_EQ(objects.FindStationByPicture(station.icon.get()), &station);
    EXPECT_EQ(Picture(station.icon).position, (MapPoint{8, 8}));
    EXPECT_EQ(Picture(station.icon).shown.builtin, BuiltinPicture::BsUnknown);
    EXPECT_EQ(objects.Stations().Count(), 1u);
}

// RefreshUnit reads the record: dimming 0 gives off, the "off" picture and the "off" hint line.
// Selection overrides the state picture, and clearing it brings back the picture for the current
// state.
TEST_F(MapObjectsTest, RefreshShowsTheStatePictureAndHint) {
    BUS_LORA& record = Heard(kEui, 0);
    record.dimming.Set(0);
    MAP_OBJECT& unit = Objects().GetOrAddUnit(record.devEui);
    Objects().RefreshUnit(record.devEui);
    EXPECT_EQ(unit.state, kUnitOff);
    EXPECT_EQ(Picture(unit.icon).shown.builtin, BuiltinPicture::BusOff);
    EXPECT_EQ(Picture(unit.icon).hint, "S/N: 12345\nDevEUI: 0102030400003039\nВЫКЛЮЧЕН\n");
    Objects().SetSelected(unit, true);
    EXPECT_EQ(Picture(unit.icon).shown.builtin, BuiltinPicture::BusSelected);
    Objects().SetSelected(unit, false);
    EXPECT_EQ(Picture(unit.icon).shown.builtin, BuiltinPicture::BusOff);
}

// With a four-picture set, dimming 128 is "on" and shows set index 1, and selection shows index 3.
// The built-in choice stays unknown alongside the set. The set is asked for as a unit set.
TEST_F(MapObjectsTest, ImageSetPicturesFollowStateAndSelection) {
    imageSets.Add("Lamps", 4);
    Heard(kEui, 0).dimming.Set(128);
    MapObjects& objects = Objects();
    MAP_OBJECT& unit = objects.GetOrAddUnit(DevEuiFromText(kEui));
    unit.imageSetName = "Lamps";
    ASSERT_TRUE(objects.AttachImageSet(unit));
    objects.RefreshUnit(unit);
    const ImageSet* set = imageSets.sets["Lamps"].get();
    EXPECT_EQ(Picture(unit.icon).shown, (PictureChoice{set, 1, BuiltinPicture::BusUnknown}));
    objects.SetSelected(unit, true);
    EXPECT_EQ(Picture(unit.icon).shown.index, 3u);
    objects.SetSelected(unit, false);
    EXPECT_EQ(Picture(unit.icon).shown.index, 1u);
    EXPECT_EQ(imageSets.asked.back(),
              (std::pair<std::string, ImageSetKind>{"Lamps", ImageSetKind::Unit}));
}

// When the set cannot be loaded, AttachImageSet returns false, clears the name and the set
// pointer, and the picture keeps to built-ins. A station asks for a station set.
TEST_F(MapObjectsTest, ImageSetThatCannotBeLoadedClearsTheNameAndShowsBuiltInPictures) {
    MapObjects& objects = Objects();
    MAP_OBJECT& unit = objects.GetOrAddUnit(DevEuiFromText(kEui));
    unit.imageSetName = "Gone";
    EXPECT_FALSE(objects.AttachImageSet(unit));
    EXPECT_TRUE(unit.imageSetName.empty());
    EXPECT_EQ(unit.imageSet, nullptr);
    EXPECT_EQ(Picture(unit.icon).shown.set, nullptr);
    BS_OBJECT& station = objects.GetOrAddStation(kStationA);
    station.imageSetName = "Gone";
    EXPECT_FALSE(objects.AttachImageSet(station));
    EXPECT_TRUE(station.imageSetName.empty());
    EXPECT_EQ(imageSets.asked.back().second, ImageSetKind::Station);
}

// The clock moves 30 minutes on, so the silent unit's age equals the 30-minute timeout and it
// turns unavailable. The fresh unit is 5 s old and stays on. Its picture's show count does not
// change, so a unit that has not timed out is not redrawn by the sweep.
TEST_F(MapObjectsTest, TimeoutSweepRefreshesOnlyUnitsShownHeardThatFellSilent) {
    MapObjects& objects = Objects();
    BUS_LORA& silent = Heard(kEui, 0);
    silent.dimming.Set(255);
    BUS_LORA& fresh = Heard(kOtherEui, 0);
    fresh.dimming.Set(255);
    MAP_OBJECT& silentObject = objects.GetOrAddUnit(silent.devEui);
    MAP_OBJECT& freshObject = objects.GetOrAddUnit(fresh.devEui);
    objects.RefreshAllUnits();
    ASSERT_EQ(silentObject.state, kUnitOn);
    // Thirty minutes on, the fresh unit has just reported again.
    clock.SetUtcSeconds(kUtcNow + 30 * 60);
    fresh.lastPacketTime = kPcLocalNow + 30 * 60 - 5;
    const int freshShows = Picture(freshObject.icon).shows;
    objects.TimeoutSweep();
    EXPECT_EQ(silentObject.state, kUnitUnavailable);
    EXPECT_EQ(Picture(silentObject.icon).shown.builtin, BuiltinPicture::BusUnknown);
    EXPECT_EQ(freshObject.state, kUnitOn);
    EXPECT_EQ(Picture(freshObject.icon).shows, freshShows);
}

// A new timeout takes effect only at the next refresh. A unit 10 minutes old is unavailable under
// a 10-minute timeout because age equal to the timeout counts. A timeout of 0 is raised to 1.
TEST_F(MapObjectsTest, ShorterTimeoutTurnsUnitsUnavailableAtTheNextRefresh) {
    MapObjects& objects = Objects();
    Heard(kEui, 10 * 60).dimming.Set(255);
    MAP_OBJECT& unit = objects.GetOrAddUnit(DevEuiFromText(kEui));
    objects.RefreshAllUnits();
    EXPECT_EQ(unit.state, kUnitOn);
    objects.SetUnknownTimeout(10);
    objects.RefreshAllUnits();
    EXPECT_EQ(unit.state, kUnitUnavailable);
    objects.SetUnknownTimeout(0);
    EXPECT_EQ(objects.UnknownTimeout(), 1);
}

// After RefreshStationStates, a station in knownStations is available and any other is not, with
// the hint saying so.
TEST_F(MapObjectsTest, StationAvailabilityFromRegistriesAndReports) {
    MapObjects& objects = Objects();
    knownStations.insert(std::string(kStationB));
    BS_OBJECT& unknown = objects.GetOrAddStation(kStationA);
    BS_OBJECT& known = objects.GetOrAddStation("0102030405a6b7c8");
    unknown.location = "Крыша";
    objects.RefreshStationStates();
    EXPECT_FALSE(unknown.available);
    EXPECT_EQ(Picture(unknown.icon).hint, "Базовая станция: 00000000000000AA\nКрыша\nНедоступна");
    EXPECT_TRUE(known.available);
    EXPECT_EQ(Picture(known.icon).shown.builtin, BuiltinPicture::BsOk);
    // An uplink through the unknown station, in lower case as a gateway ID may come.
    MapRouting routing(objects);
    // The lower-case gateway ID still finds the station, which turns available, and its hint is
    // rewritten.
    routing.GatewayHeard("00000000000000aa");
    EXPECT_EQ(unknown.state, kStationAvailable);
    EXPECT_EQ(Picture(unknown.icon).hint, "Базовая станция: 00000000000000AA\nКрыша\nДоступна");
    routing.StationState("0102030405A6B7C8", false);
    EXPECT_EQ(known.state, kStationUnavailable);
    // A station not on the map is no fault.
    routing.StationState("FFFFFFFFFFFFFFFF", true);
    EXPECT_EQ(objects.Stations().Count(), 2u);
}

// Receptions through stations not on the map are skipped. The unit gets a single link, to B, the
// last listed station that is on the map. Its value is -97 + 7.5 = -89.5 under the default RssiSnr
// choice.
TEST_F(MapObjectsTest, UnitHeardByTwoStationsOnTheMapHasOneLinkToTheLastListed) {
    BUS_LORA& record = Heard(kEui, 0);
    AddReception(record, kStationA, -90, 5.0);
    AddReception(record, "FFFFFFFFFFFFFFFF", -80, 1.0);  // not on the map
    AddReception(record, kStationB, -97, 7.5);
    MapObjects& objects = Objects();
    BS_OBJECT& a = objects.GetOrAddStation(kStationA);
    BS_OBJECT& b = objects.GetOrAddStation(kStationB);
    objects.MoveStation(b, {200, 100});
    MAP_OBJECT& unit = objects.GetOrAddUnit(record.devEui);
    objects.MoveUnit(unit, {40, 60});
    objects.ShowLinks(unit, true);
    ASSERT_EQ(unit.links.Count(), 1u);
    const TMapLink& link = *unit.links.Item(0);
    EXPECT_EQ(link.To(), b.icon.get());
    EXPECT_EQ(link.From(), unit.icon.get());
    // Centres: unit 40 + 16 / 2, station 200 + 20 / 2.
    EXPECT_EQ(link.Start(), (MapPoint{48, 68}));
    EXPECT_EQ(link.End(), (MapPoint{210, 110}));
    EXPECT_FLOAT_EQ(link.Value(), -89.5f);
    EXPECT_EQ(link.Text(), "-89");
    // Both pictures lie above their link.
    ASSERT_EQ(items.views.size(), 1u);
    EXPECT_GT(Picture(unit.icon).z, items.views[0]->z);
    EXPECT_GT(Picture(b.icon).z, items.views[0]->z);
    EXPECT_EQ(objects.LinkCount(), 1u);
    EXPECT_EQ(objects.FindStation(kStationA), &a);
}

// Changing the choice rewrites the existing link's value and label in place. The SNR 7.5 truncates
// to the label "7".
TEST_F(MapObjectsTest, LinkValueFollowsTheChoice) {
    BUS_LORA& record = Heard(kEui, 0);
    AddReception(record, kStationA, -97, 7.5);
    MapObjects& objects = Objects();
    objects.GetOrAddStation(kStationA);
    MAP_OBJECT& unit = objects.GetOrAddUnit(record.devEui);
    objects.ShowLinks(unit, true);
    const std::tuple<LinkValueChoice, float, std::string> cases[] = {
        {LinkValueChoice::Rssi, -97.0f, "-97"},
        {LinkValueChoice::Snr, 7.5f, "7"},
        {LinkValueChoice::RssiSnr, -89.5f, "-89"},
    };
    for (const auto& [choice, value, label] : cases) {
        objects.SetValueChoice(choice);
        ASSERT_EQ(unit.links.Count(), 1u);
        EXPECT_FLOAT_EQ(unit.links.Item(0)->Value(), value);
        EXPECT_EQ(unit.links.Item(0)->Text(), label);
    }
}

// Moving the station moves the link end to its centre, 300 + 10 and 400 + 10, and moving the unit
// moves the start to 100 + 8 and 0 + 8.
TEST_F(MapObjectsTest, LinksFollowMovesAndGoWithTheirStation) {
    BUS_LORA& record = Heard(kEui, 0);
    AddReception(record, kStationA, -90, 5.0);
    MapObjects& objects = Objects();
    BS_OBJECT& station = objects.GetOrAddStation(kStationA);
    MAP_OBJECT& unit = objects.GetOrAddUnit(record.devEui);
    objects.ShowAllLinks(true);
    ASSERT_EQ(unit.links.Count(), 1u);
    objects.MoveStation(station, {300, 400});
    EXPECT_EQ(unit.links.Item(0)->End(), (MapPoint{310, 410}));
    objects.MoveUnit(unit, {100, 0});
    EXPECT_EQ(unit.links.Item(0)->Start(), (MapPoint{108, 8}));
    EXPECT_GT(Picture(unit.icon).z, Picture(station.icon).z);
    // A station deleted takes the links that end at it; none is left pointing at it.
    objects.DeleteStation(0);
    EXPECT_EQ(unit.links.Count(), 0u);
    EXPECT_EQ(objects.Stations().Count(), 0u);
    // The station is gone, so rebuilding the unit's links finds no station on the map and makes
    // none.
    objects.UpdateLinks(record.devEui);
    EXPECT_EQ(unit.links.Count(), 0u);
}

// A unit missing from the registry gets no link even when shown. UpdateLinks makes none for a unit
// whose links are not shown, and ShowAllLinks(false) removes every link.
TEST_F(MapObjectsTest, NoLinksForUnitsOutsideTheRegistryOrWithLinksHidden) {
    MapObjects& objects = Objects();
    objects.GetOrAddStation(kStationA);
    MAP_OBJECT& absent = objects.GetOrAddUnit(DevEuiFromText(kOtherEui));
    objects.ShowLinks(absent, true);
    EXPECT_EQ(absent.links.Count(), 0u);
    BUS_LORA& record = Heard(kEui, 0);
    AddReception(record, kStationA, -90, 5.0);
    MAP_OBJECT& hidden = objects.GetOrAddUnit(record.devEui);
    objects.UpdateLinks(record.devEui);
    EXPECT_EQ(hidden.links.Count(), 0u);
    objects.ShowLinks(hidden, true);
    EXPECT_EQ(hidden.links.Count(), 1u);
    objects.ShowAllLinks(false);
    EXPECT_EQ(objects.LinkCount(), 0u);
}

TEST_F(MapObjectsTest, UplinkUpdateReusesTheLinkWithoutDeletingIt) {
    BUS_LORA& record = Heard(kEui, 0);
    AddReception(record, kStationA, -90, 5.0);
    MapObjects& objects = Objects();
    BS_OBJECT& a = objects.GetOrAddStation(kStationA);
    BS_OBJECT& b = objects.GetOrAddStation(kStationB);
    MAP_OBJECT& unit = objects.GetOrAddUnit(record.devEui);
    objects.ShowLinks(unit, true);
    const TMapLink* link = unit.links.Item(0);
    ASSERT_EQ(link->To(), a.icon.get());
    // Resetting the count and adding one reception leaves B as the record's only station.
    record.receptionCount = 0;
    AddReception(record, kStationB, -100, -2.0);
    // The uplink points the same link object at B and relabels it (-100 + -2 = -102), and no
    // second view is made.
    MapRouting(objects).UnitHeard(record.devEui);
    ASSERT_EQ(unit.links.Count(), 1u);
    EXPECT_EQ(unit.links.Item(0), link);
    EXPECT_EQ(link->To(), b.icon.get());
    EXPECT_EQ(link->Text(), "-102");
    EXPECT_EQ(items.views.size(), 1u);
}

// 10000 units are found by DevEUI and by picture. Serial 10000 was never added and is not found.
TEST_F(MapObjectsTest, TenThousandUnitsAreFoundByKey) {
    MapObjects& objects = Objects();
    for (std::uint32_t serial = 0; serial < 10000; ++serial) {
        objects.GetOrAddUnit(DevEuiFromParts({1, 2, 3, 4}, serial));
    }
    ASSERT_EQ(objects.Units().Count(), 10000u);
    for (std::uint32_t serial : {0u, 4999u, 9999u}) {
        const MAP_OBJECT* unit = objects.FindUnit(DevEuiFromParts({1, 2, 3, 4}, serial));
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(SerialNumber(unit->devEui), serial);
        EXPECT_EQ(objects.FindUnitByPicture(unit->icon.get()), unit);
    }
    EXPECT_EQ(objects.FindUnit(DevEuiFromParts({1, 2, 3, 4}, 10000)), nullptr);
}

}  // namespace
}  // namespace nocturna
