/*
 * Reads and writes the map INI store: the SETUP section, then one numbered section per unit and
 * per station. Loading walks the unit sections, then the station sections. Each section is
 * checked, one that cannot name its object is skipped, and every doubt goes to the MapReadReport
 * while reading carries on. Saving deletes the old unit and station sections and writes them again
 * from 0 in list order, so no gaps or stale entries remain. SaveFile turns a failed save into
 * false plus an error code and serves the links file too.
 */
#include "map/MapFile.h"

#include <optional>
#include <vector>

#include "map/NumberedSections.h"
#include "storage/NumberText.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

constexpr std::string_view kPictureKey = "Picture";
constexpr std::string_view kNameKey = "Name";
constexpr std::string_view kLinkTypeKey = "LinkType";
constexpr std::string_view kEuiKey = "EUI";
constexpr std::string_view kIdKey = "ID";
constexpr std::string_view kXKey = "X";
constexpr std::string_view kYKey = "Y";
constexpr std::string_view kLocationKey = "Loc";
constexpr std::string_view kImagesKey = "Images";
constexpr std::size_t kDevEuiDigits = 16;

// Strips spaces and tabs only: "  AB " gives "AB", and an empty or all-blank text gives an empty
// view.
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string Quoted(std::string_view text) {
    return "«" + std::string(text) + "»";
}

// A missing key gives 8 from the default position without a note; a value with no number gives 0;
// a number beyond a million either way is clamped and noted, e.g. 2500000 becomes 1000000.
std::int32_t ReadCoordinate(const TIniSection& section, std::string_view key,
                            MapReadReport& report) {
    const TIniParam* param = section.FindParam(key);
    if (param == nullptr) {
        return kDefaultObjectPosition.x;
    }
    const std::optional<std::int64_t> value = ParseLeadingInt64(param->value);
    if (!value) {
        // As the INI store reads a value without digits.
        report.Add(section.Name(),
                   std::string(key) + " " + Quoted(param->value) + " не число, взят 0");
        return 0;
    }
    const std::int32_t clamped = ClampCoordinate(*value);
    if (clamped != *value) {
        report.Add(section.Name(), std::string(key) + " " + Quoted(param->value) +
                                       " вне карты, взято " + std::to_string(clamped));
    }
    return clamped;
}

MapPoint ReadPosition(const TIniSection& section, MapReadReport& report) {
    // Braced initialisation evaluates left to right, so X is read, and noted, before Y.
    return {ReadCoordinate(section, kXKey, report), ReadCoordinate(section, kYKey, report)};
}

void NoteImageSet(const TIniSection& section, std::string_view name, MapReadReport& report) {
    report.Add(section.Name(),
               "набор картинок " + Quoted(name) + " не загружен, показаны стандартные картинки");
}

void LoadUnit(const TIniSection& section, MapObjects& objects, LocalSeconds now,
              MapReadReport& report) {
    ReportRepeatedKeys(section, {kEuiKey, kXKey, kYKey, kLocationKey, kImagesKey}, report);
    // The raw value is trimmed, so blanks around the digits are accepted.
    const std::string text = section.ReadString(kEuiKey, "");
    const std::string_view eui = Trimmed(text);
    if (eui.empty()) {
        report.Add(section.Name(), "нет DevEUI (ключ EUI), раздел пропущен");
        return;
    }
    const std::optional<DevEui> devEui = ExactDevEui(eui);
    if (!devEui) {
        report.Add(section.Name(), "EUI " + Quoted(eui) +
                                       " не DevEUI из 16 шестнадцатеричных цифр, раздел пропущен");
        return;
    }
    // The DevEUI is still used when characters follow the 16th digit; only a note records that
    // they were ignored.
    if (eui.size() > kDevEuiDigits) {
        report.Add(section.Name(), "EUI " + Quoted(eui) + ": знаки после 16-й цифры не учтены");
    }
    // A repeated DevEUI is noted, not skipped: the later section moves the unit already added and
    // overwrites its location and image set.
    if (objects.FindUnit(*devEui) != nullptr) {
        report.Add(section.Name(), "БУС " + DevEuiText(*devEui) +
                                       " уже на карте: взяты место и данные этого раздела");
    }
    MAP_OBJECT& unit = objects.GetOrAddUnit(*devEui);
    objects.MoveUnit(unit, ReadPosition(section, report));
    unit.location = section.ReadString(kLocationKey, "");
    unit.imageSetName = section.ReadString(kImagesKey, "");
    // Copied before the attach call so the note quotes the name the file gave, whatever the call
    // leaves in the field.
    const std::string setName = unit.imageSetName;
    if (!objects.AttachImageSet(unit)) {
        NoteImageSet(section, setName, report);
    }
    objects.RefreshUnit(unit, now);
}

void LoadStation(const TIniSection& section, MapObjects& objects, MapReadReport& report) {
    ReportRepeatedKeys(section, {kIdKey, kXKey, kYKey, kLocationKey, kImagesKey}, report);
    const std::string id = section.ReadString(kIdKey, "");
    // An ID of only blanks counts as missing; any other ID is kept as read, untrimmed.
    if (Trimmed(id).empty()) {
        report.Add(section.Name(), "нет идентификатора станции (ключ ID), раздел пропущен");
        return;
    }
    if (objects.FindStation(id) != nullptr) {
        report.Add(section.Name(),
                   "БС " + Quoted(id) + " уже на карте: взяты место и данные этого раздела");
    }
    BS_OBJECT& station = objects.GetOrAddStation(id);
    objects.MoveStation(station, ReadPosition(section, report));
    station.location = section.ReadString(kLocationKey, "");
    objects.ComputeAvailability(station);
    station.imageSetName = section.ReadString(kImagesKey, "");
    const std::string setName = station.imageSetName;
    if (!objects.AttachImageSet(station)) {
        NoteImageSet(section, setName, report);
    }
    objects.RefreshStation(station);
}

void WriteObjectKeys(TIniSection& section, MapPoint position, MapPoint scrollOffset,
                     const std::string& location, const std::string& imageSetName) {
    // Stored in picture coordinates: a unit at (100, 50) with scroll offset (30, 0) is written as
    // X=130, Y=50.
    section.WriteInteger(kXKey, position.x + scrollOffset.x);
    section.WriteInteger(kYKey, position.y + scrollOffset.y);
    // Empty values are left out; they read back as empty because the loaders default both keys to
    // an empty string.
    if (!location.empty()) {
        section.WriteString(kLocationKey, location);
    }
    if (!imageSetName.empty()) {
        section.WriteString(kImagesKey, imageSetName);
    }
}

// The first key makes the section; the rest go straight into it.
TIniSection& NewSection(TFastIniFile& file, const std::string& name, std::string_view key,
                        std::string_view value) {
    file.WriteString(name, key, value);
    return *file.FindSection(name);
}

}  // namespace

bool SaveFile(TFastIniFile& file, int* errorCode) {
    if (file.Save()) {
        return true;
    }
    // errorCode is optional; without it the caller only learns that the save failed.
    if (errorCode != nullptr) {
        *errorCode = file.ErrorCode();
    }
    return false;
}

std::optional<DevEui> ExactDevEui(std::string_view text) {
    // Fewer than 16 characters gives none; only the first 16 must be hex digits, and anything
    // after them is never looked at.
    if (text.size() < kDevEuiDigits) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kDevEuiDigits; ++i) {
        if (HexDigitValue(text[i]) < 0) {
            return std::nullopt;
        }
    }
    return DevEuiFromText(text.substr(0, kDevEuiDigits));
}

MapSetup ReadMapSetup(const TFastIniFile& file, MapReadReport& report) {
    MapSetup setup;
    setup.picture = file.ReadString(kMapSetupSection, kPictureKey, "");
    setup.name = file.ReadString(kMapSetupSection, kNameKey, "");
    for (std::size_t i = 0; i < kBuiltinPictureCount; ++i) {
        setup.pictures[i] = file.ReadString(kMapSetupSection, kBuiltinPictureNames[i], "");
    }
    const std::int32_t type = file.ReadInteger(kMapSetupSection, kLinkTypeKey, 0);
    // An unknown value leaves the MapSetup default in place and is noted.
    if (IsLinkType(type)) {
        setup.linkType = static_cast<LinkType>(type);
    } else {
        report.Add(kMapSetupSection, "LinkType " + std::to_string(type) + " не 0, 1 или 2, взят 0");
    }
    return setup;
}

void WriteMapSetup(TFastIniFile& file, const MapSetup& setup) {
    file.WriteString(kMapSetupSection, kPictureKey, setup.picture);
    file.WriteString(kMapSetupSection, kNameKey, setup.name);
    for (std::size_t i = 0; i < kBuiltinPictureCount; ++i) {
        file.WriteString(kMapSetupSection, kBuiltinPictureNames[i], setup.pictures[i]);
    }
    file.WriteInteger(kMapSetupSection, kLinkTypeKey, static_cast<std::int32_t>(setup.linkType));
}

void LoadMapObjects(const TFastIniFile& file, MapObjects& objects, MapReadReport& report) {
    // An unreadable file is reported, but reading goes on with whatever sections the store holds.
    if (file.Error()) {
        report.Add("", "файл карты не прочитан: " + file.FileName().string());
    }
    // Taken once, so every unit in this load is refreshed against the same moment.
    const LocalSeconds now = objects.Now();
    // Units are loaded before stations, each group in the order FindNumberedSections returns.
    const std::vector<NumberedSection> units = FindNumberedSections(file, kUnitSectionPrefix);
    ReportNumbering(units, kUnitSectionPrefix, report);
    for (const NumberedSection& found : units) {
        LoadUnit(*found.section, objects, now, report);
    }
    const std::vector<NumberedSection> stations = FindNumberedSections(file, kStationSectionPrefix);
    ReportNumbering(stations, kStationSectionPrefix, report);
    for (const NumberedSection& found : stations) {
        LoadStation(*found.section, objects, report);
    }
}

void SaveMapObjects(TFastIniFile& file, const MapObjects& objects, MapPoint scrollOffset) {
    // Old sections go first, so a map that shrank from five units to three leaves no OBJ3 or OBJ4
    // behind.
    DeleteNumberedSections(file, kUnitSectionPrefix);
    const MAP_OBJECT_LIST& units = objects.Units();
    for (std::size_t i = 0; i < units.Count(); ++i) {
        const MAP_OBJECT& unit = *units.Item(i);
        // NewSection writes EUI first so it heads the section, then returns the section for the
        // remaining keys.
        TIniSection& section = NewSection(file, std::string(kUnitSectionPrefix) + std::to_string(i),
                                          kEuiKey, DevEuiText(unit.devEui));
        WriteObjectKeys(section, unit.icon->Position(), scrollOffset, unit.location,
                        unit.imageSetName);
    }
    DeleteNumberedSections(file, kStationSectionPrefix);
    const BS_OBJECT_LIST& stations = objects.Stations();
    for (std::size_t i = 0; i < stations.Count(); ++i) {
        const BS_OBJECT& station = *stations.Item(i);
        TIniSection& section = NewSection(
            file, std::string(kStationSectionPrefix) + std::to_string(i), kIdKey, station.id);
        WriteObjectKeys(section, station.icon->Position(), scrollOffset, station.location,
                        station.imageSetName);
    }
}

bool SaveMap(const std::filesystem::path& path, const MapSetup& setup, const MapObjects& objects,
             MapPoint scrollOffset, int* errorCode) {
    // Opened with its present content, so SETUP and the object sections are rewritten while every
    // other section and key survives.
    TFastIniFile file(path);
    WriteMapSetup(file, setup);
    SaveMapObjects(file, objects, scrollOffset);
    return SaveFile(file, errorCode);
}

}  // namespace nocturna
