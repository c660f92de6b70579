#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "map/LinkValue.h"
#include "map/MapObjects.h"
#include "map/MapReadReport.h"
#include "map/PictureChoice.h"
#include "storage/IniFile.h"

namespace nocturna {

// A map file (".map", INI, code page 1251 on disk): the map's own settings in "SETUP", the
// units in "OBJ0", "OBJ1", ... and the stations in "BS0", "BS1", ... . Sections and keys
// the map does not know survive a save.
inline constexpr std::string_view kMapSetupSection = "SETUP";
inline constexpr std::string_view kUnitSectionPrefix = "OBJ";
inline constexpr std::string_view kStationSectionPrefix = "BS";

struct MapSetup {
    // The background picture; empty = none.
    std::string picture;
    // Shown in the window's caption.
    std::string name;
    // Picture files replacing the built-in pictures, in BuiltinPicture order; empty = the
    // default picture.
    std::array<std::string, kBuiltinPictureCount> pictures;
    LinkType linkType = LinkType::Marker;
};

// A DevEUI as map and links files write it: 16 hex digits (anything after them ignored).
// The registry's lenient reading would turn a damaged EUI into some other unit, or the
// all-zero one, so anything else gives none.
std::optional<DevEui> ExactDevEui(std::string_view text);

// Saves the store; false with the errno value in errorCode (when given) on failure.
bool SaveFile(TFastIniFile& file, int* errorCode);

// A link type other than 0, 1 or 2 reads as 0 and is noted.
MapSetup ReadMapSetup(const TFastIniFile& file, MapReadReport& report);
void WriteMapSetup(TFastIniFile& file, const MapSetup& setup);

// Adds the file's units, then its stations, to the objects (which the window has cleared):
// each is placed, given its location and image set and refreshed; stations get their
// availability first. Sections that cannot be read are skipped and noted; the rest are
// read whatever stands between them.
void LoadMapObjects(const TFastIniFile& file, MapObjects& objects, MapReadReport& report);

// Replaces the file's unit and station sections by the objects in list order, positions
// plus the scroll offset (picture coordinates). Other sections stay.
void SaveMapObjects(TFastIniFile& file, const MapObjects& objects, MapPoint scrollOffset);

// Opens the file with its present content, writes "SETUP" and the objects and replaces the
// file through a temporary one. False, with the file on disk untouched, when it cannot be
// written, or when an existing file could not be read (its content is never lost);
// errorCode then takes the errno value (0 when none is known).
bool SaveMap(const std::filesystem::path& path, const MapSetup& setup, const MapObjects& objects,
             MapPoint scrollOffset, int* errorCode = nullptr);

}  // namespace nocturna
