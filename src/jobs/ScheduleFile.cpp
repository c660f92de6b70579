#include "jobs/ScheduleFile.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "storage/IniFile.h"

namespace nocturna {

namespace {

constexpr std::string_view kScheduleFolderName = "Data";
constexpr std::string_view kExtension = ".ini";
constexpr std::array<std::string_view, kEntriesPerDay> kEntryKeys = {"R0", "R1", "R2", "R3", "R4"};
constexpr std::string_view kStateKey = "T";
constexpr std::string_view kUnusableStart = "Файл расписания ";
constexpr std::string_view kUnusableEnd = " пуст или не читается: взято расписание по умолчанию";

bool HoldsAnyDay(const TFastIniFile& file) {
    for (int day = 0; day < kDaysPerYear; ++day) {
        if (file.SectionExists(std::to_string(day))) {
            return true;
        }
    }
    return false;
}

// Days and states as they would go into the file.
Md5Digest ScheduleDigest(const BUS_LORA& unit) {
    Md5Hasher hasher;
    for (std::size_t day = 0; day < kDaysPerYear; ++day) {
        hasher.Update(unit.schedule[day].ToBytes());
        std::array<std::uint8_t, sizeof(DayState)> state{};
        std::memcpy(state.data(), &unit.dayStates[day], state.size());
        hasher.Update(state);
    }
    return hasher.Final();
}

}  // namespace

std::filesystem::path ScheduleFolder(const std::filesystem::path& dataFolder) {
    return dataFolder / kScheduleFolderName;
}

std::filesystem::path ScheduleFilePath(const std::filesystem::path& dataFolder,
                                       const DevEui& devEui) {
    return ScheduleFolder(dataFolder) / (DevEuiText(devEui) + std::string(kExtension));
}

ScheduleLoad LoadSchedule(BUS_LORA& unit, const std::filesystem::path& dataFolder) {
    const std::filesystem::path path = ScheduleFilePath(dataFolder, unit.devEui);
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) {
        return ScheduleLoad::Missing;
    }
    // A file cut to nothing by a full disk holds no day; taking it as an all-empty schedule
    // would lose the unit's default schedule for good.
    const TFastIniFile file(path);
    if (file.Error() || !HoldsAnyDay(file)) {
        return ScheduleLoad::Unusable;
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
    return ScheduleLoad::Loaded;
}

bool SaveSchedule(const BUS_LORA& unit, const std::filesystem::path& dataFolder) {
    std::error_code error;
    std::filesystem::create_directories(ScheduleFolder(dataFolder), error);
    TFastIniFile file(ScheduleFilePath(dataFolder, unit.devEui));
    // A new file: whatever the old one held beside the 366 days goes. An old file that
    // cannot be read is never replaced (Save refuses), as it may hold what we could not see.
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

ScheduleFiles::ScheduleFiles(std::filesystem::path dataFolder, Report report)
    : dataFolder_(std::move(dataFolder)), report_(std::move(report)) {}

void ScheduleFiles::OnCreated(BUS_LORA& record) {
    onDisk_.erase(record.devEui);
    switch (LoadSchedule(record, dataFolder_)) {
        case ScheduleLoad::Loaded:
            onDisk_[record.devEui] = ScheduleDigest(record);
            break;
        case ScheduleLoad::Unusable:
            if (reported_.insert(record.devEui).second && report_) {
                report_(std::string(kUnusableStart) +
                        ScheduleFilePath(dataFolder_, record.devEui).filename().string() +
                        std::string(kUnusableEnd));
            }
            break;
        case ScheduleLoad::Missing:
            break;
    }
}

void ScheduleFiles::OnDestroying(const BUS_LORA& record) {
    const auto known = onDisk_.find(record.devEui);
    std::error_code error;
    const bool unchanged =
        known != onDisk_.end() && known->second == ScheduleDigest(record) &&
        std::filesystem::exists(ScheduleFilePath(dataFolder_, record.devEui), error);
    if (known != onDisk_.end()) {
        onDisk_.erase(known);
    }
    if (unchanged) {
        return;
    }
    if (SaveSchedule(record, dataFolder_)) {
        ++filesWritten_;
    }
}

std::shared_ptr<const ScheduleFiles> InstallScheduleFiles(BUS_LORA_LIST& registry,
                                                          std::filesystem::path dataFolder,
                                                          ScheduleFiles::Report report) {
    auto files = std::make_shared<ScheduleFiles>(std::move(dataFolder), std::move(report));
    registry.SetCreationHook([files](BUS_LORA& record) { files->OnCreated(record); });
    registry.SetDestructionHook([files](BUS_LORA& record) { files->OnDestroying(record); });
    return files;
}

}  // namespace nocturna
