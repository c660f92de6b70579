#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map/ImageSet.h"
#include "map/MapReadReport.h"
#include "storage/IniFile.h"

namespace nocturna {

// An image set on disk: a folder named after the set inside the kind's folder of the data
// folder, holding "images.ini" and the image files. "images.ini" gives the images' size in
// "info" ("width", "height") and image n in section n ("file", "mask").
inline constexpr std::string_view kImageSetIniName = "images.ini";
inline constexpr int kDefaultSetImageSide = 32;
// Sizes beyond this are taken as this: a set's pictures are small state icons, and the
// placeholder of a missing picture is made at the set's size.
inline constexpr int kMaxSetImageSide = 1024;
// A set is made with four images (two for stations); more sections than this are not read.
inline constexpr std::size_t kMaxSetImages = 16;

struct ImageSetEntry {
    // As written in the section, trimmed; empty when the section names no file.
    std::string file;
    // Make a picture other than PNG transparent.
    bool mask = false;
};

struct ImageSetDescription {
    int width = kDefaultSetImageSide;
    int height = kDefaultSetImageSide;
    std::vector<ImageSetEntry> images;
};

// The set's folder, or none when the name could lead out of the kind's folder (empty, "."
// or "..", a path separator, a NUL), as a name read from a map file might.
std::optional<std::filesystem::path> ImageSetFolder(const std::filesystem::path& dataFolder,
                                                    ImageSetKind kind, std::string_view name);

// The sizes (missing or not above 0: 32) and one entry per section "0", "1", ... up to the
// first missing one. Sections after a gap and beyond kMaxSetImages are noted, not read.
ImageSetDescription ReadImageSetIni(const TFastIniFile& file, MapReadReport& report);

// Where an image file of the set lies: the name (either slash) taken inside the set's
// folder; none when it is empty, absolute or climbs out with "..".
std::optional<std::filesystem::path> SetImagePath(const std::filesystem::path& setFolder,
                                                  std::string_view file);

}  // namespace nocturna
