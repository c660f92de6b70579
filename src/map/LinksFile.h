#pragma once

#include <filesystem>

#include "map/MapObjects.h"
#include "map/MapReadReport.h"

namespace nocturna {

// A links file (".links", INI): sections "0", "1", ... with "From" (the unit's DevEUI,
// 16 lower-case hex digits), "To" (the station's ID, upper case) and "L" (the link value).

// Writes the file from scratch: for each unit in list order that is in the registry and
// has a link, its first link when it ends at a station on the map. The old file is replaced
// through a temporary one; false, with the old file kept, when that fails or when an
// existing file could not be read; errorCode then takes the errno value (0 when none is
// known).
bool SaveLinks(const std::filesystem::path& path, const MapObjects& objects,
               int* errorCode = nullptr);

// Deletes every unit's links, then adds one link per section whose unit and station are on
// the map and whose value is below 0, and shows that unit's links. Sections that give no
// link are noted. A missing file only deletes the links.
void LoadLinks(const std::filesystem::path& path, MapObjects& objects, MapReadReport& report);

}  // namespace nocturna
