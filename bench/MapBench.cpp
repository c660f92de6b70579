// The map with 10,000 units and 50 stations on a graphics scene, offscreen: a map file
// loaded (settings, built-in pictures, every object placed, given its image set, refreshed
// and its station's availability found), every object refreshed from the registry with
// every unit's state changed since, and the links of all units shown. One line, then a line
// of the other costs (saving the map and the links, the time-out sweep, dragging a station).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>

#include "device/BusLoraList.h"
#include "map/LinksFile.h"
#include "map/MapFile.h"
#include "map/MapObjects.h"
#include "map/images/BuiltinPictures.h"
#include "map/images/ImageLists.h"
#include "map/scene/MapScene.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"

namespace {

using namespace nocturna;
using Steady = std::chrono::steady_clock;

// Measures the map model's costs for 10,000 units and 50 stations on a MapScene. FillRegistry
// gives every unit a recent report, and PlaceAll puts units and stations on a grid. The map is
// saved once to a file that LoadOnce reads back kRuns times into emptied objects, and RefreshOnce
// then flips every lamp and refreshes all objects. Loads and refreshes report their medians.
// Showing the links, saving them, the time-out sweep and station moves are each measured once
// afterwards, in that order.
constexpr std::uint32_t kUnits = 10000;
constexpr std::uint32_t kStations = 50;
constexpr std::int64_t kUtcNow = 1700000000;
constexpr int kRuns = 5;
constexpr int kRowLength = 100;
constexpr int kSpacing = 24;

double MillisecondsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// Takes a copy so sorting leaves the caller's values alone; with kRuns at 5, the third of the five
// sorted values is returned.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string StationText(std::uint32_t index) {
    char text[17];
    // Index 49 gives 0000000000000031: fourteen zeros, then the index as two hex digits, which
    // fits every index below 256.
    std::snprintf(text, sizeof text, "00000000000000%02X", index);
    return text;
}

// Every unit heard within the last minutes by one to three of the stations, with the values
// a status report carries.
void FillRegistry(BUS_LORA_LIST& registry) {
    for (std::uint32_t serial = 0; serial < kUnits; ++serial) {
        BUS_LORA& unit = registry.Add(DevEuiFromParts({1, 2, 3, 4}, 100000 + serial));
        // Units were last heard from 0 to 599 seconds before kUtcNow, set by the serial modulo
        // 600.
        unit.lastPacketTime = kUtcNow - serial % 600;
        unit.dimming.Set(static_cast<std::uint8_t>(serial % 2 == 0 ? 255 : 0));
        unit.mode.Set(static_cast<std::int32_t>(serial % 3));
        unit.voltage.Set(228);
        unit.current.Set(310);
        unit.power.Set(702);
        unit.pcTimeAtReport = unit.lastPacketTime;
        unit.unitTime.Set(static_cast<std::uint32_t>(unit.lastPacketTime + serial % 40));
        // Serial 5 is heard by three stations, 5, 12 and 19, with rssi -85, -86 and -87 and SNRs
        // 7.25, 6.25 and 5.25.
        const std::uint32_t heardBy = 1 + serial % 3;
        for (std::uint32_t i = 0; i < heardBy; ++i) {
            Reception& reception = unit.receptions[i];
            reception.rssi = -80 - static_cast<std::int32_t>((serial + i) % 40);
            reception.snr = 7.25 - static_cast<double>(i);
            reception.gateway = GatewayFromText(StationText((serial + 7 * i) % kStations));
        }
        unit.receptionCount = static_cast<std::int32_t>(heardBy);
    }
}

// Members are built in declaration order: builtins comes before the scene that uses it, and sets
// before objects, which keeps its address. The gateway check captures registry by reference, so
// the registry must outlive the Map.
struct Map {
    explicit Map(BUS_LORA_LIST& registry, ManualClock& clock, const std::filesystem::path& data)
        : sets(data),
          scene(builtins),
          objects(MapContext{registry,
                             [&registry](std::string_view id) { return registry.HasGateway(id); },
                             clock, scene, &sets, ','}) {}

    BuiltinPictures builtins;
    IMAGE_LISTS sets;
    MapScene scene;
    MapObjects objects;
};

void PlaceAll(MapObjects& objects) {
    for (std::uint32_t i = 0; i < kStations; ++i) {
        BS_OBJECT& station = objects.GetOrAddStation(StationText(i));
        // Stations sit ten to a row, 240 apart across and 480 apart down, starting from (12, 12):
        // station 23 goes to (732, 972).
        objects.MoveStation(station, {static_cast<std::int32_t>(i % 10) * 240 + 12,
                                      static_cast<std::int32_t>(i / 10) * 480 + 12});
        station.location = "Опора " + std::to_string(i);
    }
    for (std::uint32_t serial = 0; serial < kUnits; ++serial) {
        MAP_OBJECT& unit = objects.GetOrAddUnit(DevEuiFromParts({1, 2, 3, 4}, 100000 + serial));
        // Units fill rows of 100, 24 apart: serial 250 goes to (1200, 48).
        objects.MoveUnit(unit, {static_cast<std::int32_t>(serial % kRowLength) * kSpacing,
                                static_cast<std::int32_t>(serial / kRowLength) * kSpacing});
        unit.location = "ул. Садовая, " + std::to_string(serial);
    }
}

double LoadOnce(Map& map, const std::filesystem::path& path) {
    // Cleared outside the timing, so each run loads into an empty model.
    map.objects.Clear();
    const Steady::time_point start = Steady::now();
    const TFastIniFile file(path);
    MapReadReport report;
    MapSetup setup = ReadMapSetup(file, report);
    map.builtins.Apply(setup.pictures, report);
    map.objects.SetLinkType(setup.linkType);
    LoadMapObjects(file, map.objects, report);
    const double elapsed = MillisecondsSince(start);
    // Checked after the timing: a load that leaves anything in the report, or is missing objects,
    // ends the bench with 1.
    if (!report.Empty() || map.objects.Units().Count() != kUnits ||
        map.objects.Stations().Count() != kStations) {
        std::fprintf(stderr, "map: the file did not load whole\n");
        std::exit(1);
    }
    return elapsed;
}

// Every unit's lamp switched, so each refresh changes every picture, not only the hints.
double RefreshOnce(Map& map, BUS_LORA_LIST& registry) {
    // The lamps are switched outside the timing; the timed part only refreshes the objects.
    for (std::size_t i = 0; i < registry.Count(); ++i) {
        BUS_LORA& unit = *registry.Item(i);
        unit.dimming.Set(unit.dimming.value == 0 ? 255 : 0);
    }
    const Steady::time_point start = Steady::now();
    map.objects.RefreshAllUnits();
    map.objects.RefreshStationStates();
    return MillisecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    QApplication application(argc, argv);
    testing::TempDir dir;
    ManualClock clock;
    clock.SetUtcSeconds(kUtcNow);
    BUS_LORA_LIST registry;
    FillRegistry(registry);
    Map map(registry, clock, dir.Path());
    const auto mapPath = dir / "city.map";

    PlaceAll(map.objects);
    MapSetup setup;
    setup.name = "Город";
    Steady::time_point start = Steady::now();
    // The save is timed once, and the file it writes is what every LoadOnce reads.
    if (!SaveMap(mapPath, setup, map.objects, {0, 0})) {
        std::fprintf(stderr, "map: cannot write %s\n", mapPath.c_str());
        return 1;
    }
    const double saveMs = MillisecondsSince(start);

    std::vector<double> loads;
    std::vector<double> refreshes;
    for (int run = 0; run < kRuns; ++run) {
        loads.push_back(LoadOnce(map, mapPath));
    }
    for (int run = 0; run < kRuns; ++run) {
        refreshes.push_back(RefreshOnce(map, registry));
    }

    start = Steady::now();
    map.objects.ShowAllLinks(true);
    const double linksMs = MillisecondsSince(start);
    const std::size_t links = map.objects.LinkCount();

    start = Steady::now();
    if (!SaveLinks(dir / "city.links", map.objects)) {
        std::fprintf(stderr, "map: cannot write the links\n");
        return 1;
    }
    const double saveLinksMs = MillisecondsSince(start);

    // Setting the clock 31 minutes past kUtcNow makes every unit's last packet between 31 and just
    // under 41 minutes old when the sweep runs.
    clock.SetUtcSeconds(kUtcNow + 31 * 60);
    start = Steady::now();
    map.objects.TimeoutSweep();
    const double sweepMs = MillisecondsSince(start);

    BS_OBJECT& station = *map.objects.Stations().Item(0);
    constexpr int kMoves = 100;
    start = Steady::now();
    // One hundred moves along a diagonal, averaged to microseconds per move.
    for (int i = 0; i < kMoves; ++i) {
        map.objects.MoveStation(station, {20 + i, 20 + i});
    }
    const double moveUs = MillisecondsSince(start) * 1000.0 / kMoves;

    std::printf("map: objects=%u load_ms=%.0f refresh_ms=%.1f links=%zu\n", kUnits, Median(loads),
                Median(refreshes), links);
    std::printf(
        "map-other: save_ms=%.0f links_ms=%.0f save_links_ms=%.0f sweep_ms=%.1f "
        "station_move_us=%.0f\n",
        saveMs, linksMs, saveLinksMs, sweepMs, moveUs);
    return 0;
}
