/*
 * Saves and loads the links between units and stations as an INI store of numbered sections.
 * SaveLinks empties the store it opened and writes one section per unit whose first link ends at a
 * station on the map, numbered without gaps. LoadLinks first clears every link, then hands each
 * numbered section to LoadLink, which checks the keys, the value and that both ends are on the map
 * before adding the link. A rejected section is noted in the report and skipped, so one bad
 * section never stops the rest.
 */
#include "map/LinksFile.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "map/MapFile.h"
#include "map/NumberedSections.h"
#include "storage/IniFile.h"

namespace nocturna {
namespace {

constexpr std::string_view kFromKey = "From";
constexpr std::string_view kToKey = "To";
constexpr std::string_view kValueKey = "L";
// Sections carry bare numbers.
constexpr std::string_view kLinkSectionPrefix = "";

void EmptyStore(TFastIniFile& file) {
    // Deletes the last section on each pass until none is left, so the index asked for stays valid
    // as the count drops.
    while (file.SectionCount() > 0) {
        file.DeleteSection(file.SectionAt(file.SectionCount() - 1)->Name());
    }
}

void LoadLink(const TIniSection& section, MapObjects& objects, MapReadReport& report) {
    ReportRepeatedKeys(section, {kFromKey, kToKey, kValueKey}, report);
    const std::string from = section.ReadString(kFromKey, "");
    const std::string to = section.ReadString(kToKey, "");
    // A missing L reads as 0.0 and is then refused by the below-zero check.
    const double value = section.ReadFloat(kValueKey, 0.0);
    if (from.empty() || to.empty()) {
        report.Add(section.Name(), "нет From или To, связь пропущена");
        return;
    }
    if (!std::isfinite(value)) {
        report.Add(section.Name(), "L не число, связь пропущена");
        return;
    }
    // Only negative values make a link: -87.5 passes, while 0 or 3 is skipped.
    if (value >= 0.0) {
        report.Add(section.Name(), "L не меньше 0, связь пропущена");
        return;
    }
    const std::optional<DevEui> devEui = ExactDevEui(from);
    // A From that is not an exact DevEUI gives no unit and falls into the same not-on-the-map
    // note.
    MAP_OBJECT* unit = devEui ? objects.FindUnit(*devEui) : nullptr;
    BS_OBJECT* station = objects.FindStation(to);
    if (unit == nullptr || station == nullptr) {
        report.Add(section.Name(), "БУС или БС связи нет на карте, связь пропущена");
        return;
    }
    // Marks the unit to show its links, so every unit given a link here has its links shown.
    unit->showLinks = true;
    objects.AddLink(*unit, *station, ToLinkFloat(value));
}

}  // namespace

bool SaveLinks(const std::filesystem::path& path, const MapObjects& objects, int* errorCode) {
    // Read first: an existing file that cannot be read is never replaced.
    TFastIniFile file(path);
    EmptyStore(file);
    const MAP_OBJECT_LIST& units = objects.Units();
    // Counts written sections only, so skipped units leave no gap: links on units 0 and 2 give
    // sections "0" and "1".
    std::size_t counter = 0;
    for (std::size_t i = 0; i < units.Count(); ++i) {
        const MAP_OBJECT& unit = *units.Item(i);
        const TMapLink* link = unit.links.Item(0);
        // Only the first link is saved, and only for units the registry holds whose link ends at a
        // station picture on the map.
        if (link == nullptr || objects.Record(unit.devEui) == nullptr) {
            continue;
        }
        const BS_OBJECT* station = objects.Stations().FindByPicture(link->To());
        if (station == nullptr) {
            continue;
        }
        const std::string section = std::to_string(counter++);
        file.WriteString(section, kFromKey, DevEuiText(unit.devEui));
        file.WriteString(section, kToKey, station->id);
        file.WriteFloat(section, kValueKey, link->Value());
    }
    return SaveFile(file, errorCode);
}

void LoadLinks(const std::filesystem::path& path, MapObjects& objects, MapReadReport& report) {
    objects.ClearAllLinks();
    std::error_code error;
    // This exists overload returns false when the check itself fails, so an unreachable path is
    // treated as no file and leaves the links cleared.
    if (!std::filesystem::exists(path, error)) {
        return;
    }
    const TFastIniFile file(path);
    if (file.Error()) {
        report.Add("", "файл связей не прочитан: " + path.string());
    }
    const std::vector<NumberedSection> sections = FindNumberedSections(file, kLinkSectionPrefix);
    ReportNumbering(sections, kLinkSectionPrefix, report);
    for (const NumberedSection& found : sections) {
        LoadLink(*found.section, objects, report);
    }
}

}  // namespace nocturna
