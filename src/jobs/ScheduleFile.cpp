#include "jobs/ScheduleFile.h"

#include <array>
#include <string>
#include <system_error>

#include "storage/IniFile.h"

namespace nocturna {

namespace {

constexpr std::string_view kScheduleFolderName = "Data";
constexpr std::string_view kExtension = ".ini";
constexpr std::array<std::string_view, kEntriesPerDay> kEntryKeys = {"R0", "R1", "R2", "R3", "R4"};
constexpr std::string_view kStateKey = "T";

}  // namespace

std::filesystem::path ScheduleFolder(const std::filesystem::path& dataFolder) {
    return dataFolder / kScheduleFolderName;
}

std::filesystem::path ScheduleFilePath(const std::filesystem::path& dataFolder,
                                       const DevEui& devEui) {
    return ScheduleFolder(dataFolder) / (DevEuiText(devEui) + std::string(kExtension));
}

bool LoadSchedule(BUS_LORA& unit, const std::filesystem::path& dataFolder) {
    const std::filesystem::path path = ScheduleFilePath(dataFolder, unit.devEui);
    std::error_code error;
    // The store would create a missing file; a unit without one keeps the default schedule.
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    const TFastIniFile file(path);
    if (file.Error()) {
        return false;
    }
    for (int day = 0; day < kDaysPerYear; ++day) {
        const std::string section = std::to_string(day);
        DayRecord& record = unit.schedule[static_cast<std::size_t>(day)];
        for (std::size_t entry = 0; entry < kEntriesPerDay; ++entry) {
            record.entries[entry] = ParseEntry(file.ReadString(section, kEntryKeys[entry], ""));
        }
        unit.dayStates[static_cast<std::size_t>(day)] =
            DayStateFromNumber(file.ReadInteger(section, kStateKey, 0));
    }
    return true;
}

bool SaveSchedule(const BUS_LORA& unit, const std::filesystem::path& dataFolder) {
    std::error_code error;
    std::filesystem::create_directories(ScheduleFolder(dataFolder), error);
    TFastIniFile file(ScheduleFilePath(dataFolder, unit.devEui));
    // A new file: whatever the old one held beside the 366 days goes.
    for (std::size_t left = file.SectionCount(); left > 0; --left) {
        file.DeleteSection(file.SectionAt(0)->Name());
    }
    for (int day = 0; day < kDaysPerYear; ++day) {
        const std::string section = std::to_string(day);
        const DayRecord& record = unit.schedule[static_cast<std::size_t>(day)];
        for (std::size_t entry = 0; entry < kEntriesPerDay; ++entry) {
            file.WriteString(section, kEntryKeys[entry], EntryText(record.entries[entry]));
        }
        file.WriteInteger(section, kStateKey,
                          static_cast<std::int32_t>(unit.dayStates[static_cast<std::size_t>(day)]));
    }
    return file.Save();
}

void InstallScheduleFiles(BUS_LORA_LIST& registry, std::filesystem::path dataFolder) {
    registry.SetCreationHook([dataFolder](BUS_LORA& record) { LoadSchedule(record, dataFolder); });
    registry.SetDestructionHook(
        [dataFolder](BUS_LORA& record) { SaveSchedule(record, dataFolder); });
}

}  // namespace nocturna
