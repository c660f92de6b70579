/*
 * Keeps each relay's schedule in an INI file named from the station ID and relay number.
 * ReadRelayScheduleFile checks the path with std::filesystem before opening it and refuses a file
 * that holds no day section. Only after that does it overwrite every point, and LoadRelaySchedule
 * reduces its result to yes or no. SaveRelaySchedule empties the store and writes every point of
 * every day, empty ones included.
 */
#include "lbs/RelayScheduleFile.h"

#include <array>
#include <string>
#include <system_error>

#include "storage/IniFile.h"

namespace nocturna {
namespace {

constexpr std::string_view kFolderName = "DataLbs";
constexpr std::string_view kExtension = ".ini";
// Point n of a day is stored under kPointKeys[n], for reading and writing alike.
constexpr std::array<std::string_view, kPointsPerDay> kPointKeys = {"R0", "R1", "R2", "R3", "R4"};

}  // namespace

std::filesystem::path RelayScheduleFolder(const std::filesystem::path& dataFolder) {
    return dataFolder / kFolderName;
}

std::filesystem::path RelayScheduleFilePath(const std::filesystem::path& dataFolder,
                                            const StationId& id, int relay) {
    // Example: relay 2 gives <data folder>/DataLbs/<ID text>_2.ini.
    return RelayScheduleFolder(dataFolder) /
           (StationIdText(id) + "_" + std::to_string(relay) + std::string(kExtension));
}

RelayFileState ReadRelayScheduleFile(const std::filesystem::path& file, RelaySchedule& schedule) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    // Tested before the error code, so a missing file is reported as Missing whatever the error
    // holds.
    if (status.type() == std::filesystem::file_type::not_found) {
        return RelayFileState::Missing;
    }
    // The store would create a missing file, and only regular files are read.
    if (error || status.type() != std::filesystem::file_type::regular) {
        return RelayFileState::Unreadable;
    }
    const TFastIniFile store(file);
    if (store.Error()) {
        return RelayFileState::Unreadable;
    }
    bool anyDay = false;
    // Stops at the first day section found; one is enough to accept the file.
    for (int day = 0; day < kDaysPerYear && !anyDay; ++day) {
        anyDay = store.SectionExists(std::to_string(day));
    }
    if (!anyDay) {
        return RelayFileState::Damaged;
    }
    // The schedule is touched only after every check has passed, so a refused file leaves it as it
    // was. From here on each point is replaced, and a missing key is read as the empty default.
    for (int day = 0; day < kDaysPerYear; ++day) {
        const std::string section = std::to_string(day);
        auto& points = schedule[static_cast<std::size_t>(day)].points;
        for (std::size_t point = 0; point < kPointsPerDay; ++point) {
            points[point] = ParsePointValue(store.ReadString(section, kPointKeys[point], ""));
        }
    }
    return RelayFileState::Read;
}

std::string RelayFileProblemText(RelayFileState state) {
    switch (state) {
        case RelayFileState::Unreadable:
            return "файл не читается";
        case RelayFileState::Damaged:
            return "файл повреждён (в нём нет ни одного дня)";
        case RelayFileState::Read:
        case RelayFileState::Missing:
            // Read and Missing need no message and fall through to the empty text.
            break;
    }
    return {};
}

bool LoadRelaySchedule(const std::filesystem::path& file, RelaySchedule& schedule) {
    // Missing, Unreadable and Damaged all come out false alike.
    return ReadRelayScheduleFile(file, schedule) == RelayFileState::Read;
}

bool SaveRelaySchedule(const std::filesystem::path& file, const RelaySchedule& schedule) {
    std::error_code error;
    // A failure here is not reported by itself; only Save's result is returned.
    std::filesystem::create_directories(file.parent_path(), error);
    TFastIniFile store(file);
    // Removes whatever section sits at index 0, once for each section counted at the start, so no
    // section of the old file is kept.
    for (std::size_t left = store.SectionCount(); left > 0; --left) {
        store.DeleteSection(store.SectionAt(0)->Name());
    }
    for (int day = 0; day < kDaysPerYear; ++day) {
        const std::string section = std::to_string(day);
        const auto& points = schedule[static_cast<std::size_t>(day)].points;
        for (std::size_t point = 0; point < kPointsPerDay; ++point) {
            // Empty points are written too, in the text PointValueText gives them.
            store.WriteString(section, kPointKeys[point], PointValueText(points[point]));
        }
    }
    return store.Save();
}

}  // namespace nocturna
