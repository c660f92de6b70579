// Feeds arbitrary bytes to the map's readers: the input is split at 0x1E bytes into a map
// file, a links file and an "images.ini" (of a unit set and a station set of the same
// name). The map is opened as the window opens it (settings, built-in pictures, objects on
// a real graphics scene, offscreen), the image sets are loaded and reloaded, links are
// shown, loaded from the links file and redrawn in every link type, the time-out sweep
// runs, a station and a unit move, and the map and links are saved. The saved map must read
// back to the same objects at the same places: what the map writes, it reads as written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>

#include "FuzzFolder.h"
#include "MapFuzzSite.h"
#include "device/BusLoraList.h"
#include "map/LinksFile.h"
#include "storage/ManualClock.h"

namespace {

using namespace nocturna;
using fuzz::kMapSetName;
using fuzz::kMapUtcNow;
using MapUnderTest = fuzz::MapSite;

std::filesystem::path g_folder;
std::unique_ptr<BUS_LORA_LIST> g_registry;

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string_view> Split(std::string_view input) {
    std::vector<std::string_view> parts;
    while (parts.size() < 2) {
        const std::size_t at = input.find(fuzz::kMapPartSeparator);
        if (at == std::string_view::npos) {
            break;
        }
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + 1);
    }
    parts.push_back(input);
    parts.resize(3);
    return parts;
}

void Fail() {
    std::abort();
}

void CheckSameObjects(const MapObjects& first, const MapObjects& second) {
    if (first.Units().Count() != second.Units().Count() ||
        first.Stations().Count() != second.Stations().Count()) {
        Fail();
    }
    for (std::size_t i = 0; i < first.Units().Count(); ++i) {
        const MAP_OBJECT& a = *first.Units().Item(i);
        const MAP_OBJECT& b = *second.Units().Item(i);
        if (a.devEui != b.devEui || !(a.icon->Position() == b.icon->Position()) ||
            a.location != b.location || a.imageSetName != b.imageSetName) {
            Fail();
        }
    }
    for (std::size_t i = 0; i < first.Stations().Count(); ++i) {
        const BS_OBJECT& a = *first.Stations().Item(i);
        const BS_OBJECT& b = *second.Stations().Item(i);
        if (a.id != b.id || !(a.icon->Position() == b.icon->Position()) ||
            a.location != b.location || a.imageSetName != b.imageSetName) {
            Fail();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    static int argc = 1;
    static char name[] = "fuzz_map";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    g_folder = fuzz::FuzzFolder("map");
    g_registry = std::make_unique<BUS_LORA_LIST>();
    fuzz::FillMapRegistry(*g_registry);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> parts =
        Split(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::filesystem::path mapPath = g_folder / "fuzz.map";
    const std::filesystem::path linksPath = g_folder / "fuzz.links";
    WriteFile(mapPath, parts[0]);
    WriteFile(linksPath, parts[1]);
    WriteFile(g_folder / "Images" / std::string(kMapSetName) / "images.ini", parts[2]);
    WriteFile(g_folder / "ImagesBs" / std::string(kMapSetName) / "images.ini", parts[2]);

    ManualClock clock;
    clock.SetUtcSeconds(kMapUtcNow);
    MapUnderTest map(g_folder, *g_registry, clock);
    MapSetup setup;
    MapReadReport report;
    map.Open(mapPath, setup, report);

    map.sets.Get(kMapSetName, ImageSetKind::Station);
    map.sets.Reload(kMapSetName, ImageSetKind::Unit);
    if (map.objects.Units().Count() > 0) {
        MAP_OBJECT& unit = *map.objects.Units().Item(0);
        unit.imageSetName = kMapSetName;
        map.objects.AttachImageSet(unit);
        map.objects.SetSelected(unit, true);
        map.objects.MoveUnit(unit, {-5, 70000});
    }
    map.objects.ShowAllLinks(true);
    LoadLinks(linksPath, map.objects, report);
    for (LinkType type : {LinkType::Wedge, LinkType::Coloured, LinkType::Marker}) {
        map.objects.SetLinkType(type);
    }
    map.objects.SetValueChoice(LinkValueChoice::Snr);
    clock.SetUtcSeconds(kMapUtcNow + 1800);
    map.objects.TimeoutSweep();
    map.objects.RefreshStationStates();
    if (map.objects.Stations().Count() > 0) {
        map.objects.MoveStation(*map.objects.Stations().Item(0), {300, 300});
    }
    SaveLinks(linksPath, map.objects);

    const std::filesystem::path savedPath = g_folder / "saved.map";
    std::filesystem::remove(savedPath);
    if (!SaveMap(savedPath, setup, map.objects, {0, 0})) {
        Fail();
    }
    MapUnderTest reread(g_folder, *g_registry, clock);
    MapSetup rereadSetup;
    MapReadReport rereadReport;
    reread.Open(savedPath, rereadSetup, rereadReport);
    CheckSameObjects(map.objects, reread.objects);
    if (rereadSetup.name != setup.name || rereadSetup.linkType != setup.linkType ||
        rereadSetup.pictures != setup.pictures) {
        Fail();
    }
    return 0;
}
