#pragma once

// The site fuzz_map opens its inputs against, shared with the seed corpus writer so the
// seeds name the units and stations the target knows: the input's parts (a map file, a
// links file and an "images.ini") are joined by kMapPartSeparator.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "device/BusLoraList.h"
#include "map/MapFile.h"
#include "map/MapObjects.h"
#include "map/images/BuiltinPictures.h"
#include "map/images/ImageLists.h"
#include "map/scene/MapScene.h"
#include "storage/Clock.h"
#include "storage/IniFile.h"

namespace nocturna::fuzz {

inline constexpr char kMapPartSeparator = '\x1E';
inline constexpr std::int64_t kMapUtcNow = 1700000000;
// The unit set and the station set the input's "images.ini" describes.
inline constexpr std::string_view kMapSetName = "Fuzz";
inline constexpr std::array<std::string_view, 3> kMapStationIds = {
    "00000000000000AA", "0102030405A6B7C8", "FFFFFFFFFFFFFFFF"};
inline constexpr std::uint32_t kMapUnitCount = 16;

inline DevEui MapUnitEui(std::uint32_t index) {
    return DevEuiFromParts({1, 2, 3, 4}, 12340 + index);
}

// Units the maps of the corpus name, heard by stations they name, one of them long ago.
inline void FillMapRegistry(BUS_LORA_LIST& registry) {
    for (std::uint32_t serial = 0; serial < kMapUnitCount; ++serial) {
        BUS_LORA& unit = registry.Add(MapUnitEui(serial));
        unit.lastPacketTime = kMapUtcNow - (serial == 3 ? 3600 : 10);
        if (serial % 2 == 0) {
            unit.dimming.Set(static_cast<std::uint8_t>(serial * 16));
        } else {
            unit.current.Set(static_cast<std::uint16_t>(serial * 10));
        }
        for (std::uint32_t i = 0; i <= serial % 3; ++i) {
            unit.receptions[i].rssi = -90 - static_cast<std::int32_t>(serial);
            unit.receptions[i].snr = 0.5 * serial - 3;
            unit.receptions[i].gateway = GatewayFromText(kMapStationIds[(serial + i) % 3]);
        }
        unit.receptionCount = static_cast<std::int32_t>(serial % 3 + 1);
    }
}

// A map as the window holds it: the built-in pictures, the image sets of `folder` and the
// objects on a real graphics scene (which needs a QApplication).
struct MapSite {
    MapSite(const std::filesystem::path& folder, BUS_LORA_LIST& registry, const Clock& clock)
        : sets(folder),
          scene(builtins),
          objects(MapContext{registry,
                             [&registry](std::string_view id) { return registry.HasGateway(id); },
                             clock, scene, &sets, '.'}) {}

    void Open(const std::filesystem::path& path, MapSetup& setup, MapReadReport& report) {
        objects.Clear();
        const TFastIniFile file(path);
        setup = ReadMapSetup(file, report);
        builtins.Apply(setup.pictures, report);
        objects.SetLinkType(setup.linkType);
        LoadMapObjects(file, objects, report);
        objects.ApplyPictures();
    }

    BuiltinPictures builtins;
    IMAGE_LISTS sets;
    MapScene scene;
    MapObjects objects;
};

}  // namespace nocturna::fuzz
