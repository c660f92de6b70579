/*
 * Reads an image set's "images.ini" into a description, and turns names from map files and INI
 * sections into paths that stay inside their folders. ReadImageSetIni clamps the two sides and
 * collects sections "0", "1", ... until the first missing one or the cap. It then notes in the
 * shared MapReadReport a numbered section it left unread. ImageSetFolder and SetImagePath return
 * nullopt instead of a path for any name that could lead outside its folder.
 */
#include "map/ImageSetIni.h"

#include <algorithm>

#include "map/NumberedSections.h"

namespace nocturna {
namespace {

constexpr std::string_view kInfoSection = "info";
constexpr std::string_view kWidthKey = "width";
constexpr std::string_view kHeightKey = "height";
constexpr std::string_view kFileKey = "file";
constexpr std::string_view kMaskKey = "mask";
// Image sections carry bare numbers.
constexpr std::string_view kImageSectionPrefix = "";

// Strips spaces and tabs at both ends; an empty or all-blank text returns early, so npos never
// reaches the length arithmetic below.
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A missing, zero or negative side falls back to 32 without a note; only an oversized side is
// reported, e.g. width 5000 is noted under "info" and taken as 1024.
int ReadSide(const TFastIniFile& file, std::string_view key, MapReadReport& report) {
    const std::int32_t side = file.ReadInteger(kInfoSection, key, 0);
    if (side <= 0) {
        return kDefaultSetImageSide;
    }
    if (side > kMaxSetImageSide) {
        report.Add(kInfoSection, std::string(key) + " " + std::to_string(side) + " больше " +
                                     std::to_string(kMaxSetImageSide) + ", взято " +
                                     std::to_string(kMaxSetImageSide));
        return kMaxSetImageSide;
    }
    return side;
}

// Sections that reading from "0" upwards never reaches: after the first gap, or past the cap.
void ReportUnread(const TFastIniFile& file, std::size_t read, MapReadReport& report) {
    // Only the first section yielded at or past `read` is reported before returning, so one note
    // covers either the gap or the cap.
    for (const NumberedSection& found : FindNumberedSections(file, kImageSectionPrefix)) {
        if (found.number < read) {
            continue;
        }
        report.Add(
            found.section->Name(),
            read >= kMaxSetImages
                ? "картинок в наборе больше " + std::to_string(kMaxSetImages) +
                      ", раздел не прочитан"
                : "нет раздела " + std::to_string(read) + ", картинки с этого номера не прочитаны");
        return;
    }
}

}  // namespace

std::optional<std::filesystem::path> ImageSetFolder(const std::filesystem::path& dataFolder,
                                                    ImageSetKind kind, std::string_view name) {
    // The separator set is built with an explicit length of three because a plain literal would
    // end at the NUL and never test for it.
    const bool climbs = name.empty() || name == "." || name == ".." ||
                        name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
    if (climbs) {
        return std::nullopt;
    }
    return dataFolder / std::string(ImageSetFolderName(kind)) / std::string(name);
}

ImageSetDescription ReadImageSetIni(const TFastIniFile& file, MapReadReport& report) {
    ImageSetDescription set;
    set.width = ReadSide(file, kWidthKey, report);
    set.height = ReadSide(file, kHeightKey, report);
    for (std::size_t n = 0; n < kMaxSetImages; ++n) {
        const TIniSection* section = file.FindSection(std::to_string(n));
        if (section == nullptr) {
            break;
        }
        set.images.push_back({std::string(Trimmed(section->ReadString(kFileKey, ""))),
                              section->ReadBool(kMaskKey, false)});
    }
    ReportUnread(file, set.images.size(), report);
    return set;
}

std::optional<std::filesystem::path> SetImagePath(const std::filesystem::path& setFolder,
                                                  std::string_view file) {
    // Backslashes become slashes first, so Windows-style names split into parts and a rooted or
    // ".." form is caught on any platform.
    std::string name(Trimmed(file));
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const std::filesystem::path relative(name);
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) {
        return std::nullopt;
    }
    for (const auto& part : relative) {
        if (part == "..") {
            return std::nullopt;
        }
    }
    return setFolder / relative;
}

}  // namespace nocturna
