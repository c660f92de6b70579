/*
 * Caches image sets by name and loads each from its kind's folder on first request. Load reads
 * images.ini, turns its notes and any missing pictures into report notes, and builds a TPngList.
 * Reload loads afresh into the existing object so that pointers already handed out stay valid, and
 * TakeReport hands over the notes gathered since the last take.
 */
#include "map/images/ImageLists.h"

#include <optional>
#include <system_error>
#include <utility>

#include "map/ImageSetIni.h"
#include "map/images/SetImage.h"
#include "storage/IniFile.h"

namespace nocturna {

IMAGE_LISTS::IMAGE_LISTS(std::filesystem::path dataFolder) : dataFolder_(std::move(dataFolder)) {}

IMAGE_LISTS::~IMAGE_LISTS() = default;

TPngList* IMAGE_LISTS::Find(std::string_view name) {
    // The map's std::less<> comparator lets a string_view be looked up without building a string.
    const auto found = sets_.find(name);
    return found == sets_.end() ? nullptr : found->second.get();
}

TPngList* IMAGE_LISTS::Get(std::string_view name, ImageSetKind kind) {
    if (TPngList* cached = Find(name)) {
        return cached;
    }
    std::unique_ptr<TPngList> set = Load(name, kind);
    if (set == nullptr) {
        return nullptr;
    }
    TPngList* loaded = set.get();
    sets_.emplace(std::string(name), std::move(set));
    return loaded;
}

bool IMAGE_LISTS::Reload(std::string_view name, ImageSetKind kind) {
    TPngList* cached = Find(name);
    if (cached == nullptr) {
        return Get(name, kind) != nullptr;
    }
    std::unique_ptr<TPngList> set = Load(name, kind);
    if (set == nullptr) {
        return false;
    }
    // Assign keeps the same TPngList object, so pointers handed out earlier now see the new images
    // and revision; when Load fails above, the old set stays as it was.
    cached->Assign(std::move(*set));
    return true;
}

MapReadReport IMAGE_LISTS::TakeReport() {
    // Returns the gathered notes and leaves an empty report, so each note is handed out once.
    return std::exchange(report_, MapReadReport{});
}

std::unique_ptr<TPngList> IMAGE_LISTS::Load(std::string_view name, ImageSetKind kind) {
    const std::optional<std::filesystem::path> folder = ImageSetFolder(dataFolder_, kind, name);
    const std::string where = std::string(ImageSetFolderName(kind)) + "/" + std::string(name);
    if (!folder) {
        report_.Add(where, "имя набора картинок не годится для папки, набор не загружен");
        return nullptr;
    }
    const std::filesystem::path iniPath = *folder / std::string(kImageSetIniName);
    std::error_code error;
    if (!std::filesystem::is_regular_file(iniPath, error)) {
        report_.Add(where, "нет файла images.ini, набор не загружен");
        return nullptr;
    }
    const TFastIniFile ini(iniPath);
    MapReadReport iniReport;
    const ImageSetDescription description = ReadImageSetIni(ini, iniReport);
    for (const MapReadReport::Note& note : iniReport.Notes()) {
        // Each images.ini note is re-keyed as the set's "folder/name" followed by its own section
        // in brackets, which keeps notes from different sets apart.
        report_.Add(where + " [" + note.section + "]", note.text);
    }
    if (description.images.empty()) {
        report_.Add(where, "в images.ini нет раздела 0, набор не загружен");
        return nullptr;
    }
    auto set = std::make_unique<TPngList>(description.width, description.height);
    for (std::size_t n = 0; n < description.images.size(); ++n) {
        const ImageSetEntry& entry = description.images[n];
        // A file name that SetImagePath rejects is treated like a file that fails to load.
        const std::optional<std::filesystem::path> file = SetImagePath(*folder, entry.file);
        QImage image = file ? LoadSetImage(*file, entry.mask) : QImage();
        if (image.isNull()) {
            // Image n always belongs to section n: a missing one keeps its place.
            report_.Add(where + " [" + std::to_string(n) + "]",
                        "картинка «" + entry.file + "» не загружена, взята заглушка");
            image = PlaceholderImage(description.width, description.height);
        }
        set->Add(std::move(image), entry.file);
    }
    return set;
}

}  // namespace nocturna
