#include "jobs/ScheduleFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include "storage/File.h"
#include "storage/IniFile.h"

namespace nocturna {

namespace {

constexpr std::string_view kScheduleFolderName = "Data";
constexpr std::string_view kExtension = ".ini";
constexpr std::array<std::string_view, kEntriesPerDay> kEntryKeys = {"R0", "R1", "R2", "R3", "R4"};
constexpr std::string_view kStateKey = "T";
constexpr std::string_view kUnusableStart = "Файл расписания ";
constexpr std::string_view kUnusableEnd = " пуст или не читается: взято расписание по умолчанию";
constexpr std::size_t kReadBlock = 64 * 1024;
// Distinct file texts whose schedules are kept; a city's files hold a handful of texts.
constexpr std::size_t kKnownTexts = 32;

bool HoldsAnyDay(const TFastIniFile& file) {
    for (int day = 0; day < kDaysPerYear; ++day) {
        if (file.SectionExists(std::to_string(day))) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::filesystem::path ScheduleFolder(const std::filesystem::path& dataFolder) {
    return dataFolder / kScheduleFolderName;
}

std::filesystem::path ScheduleFilePath(const std::filesystem::path& dataFolder,
                                       const DevEui& devEui) {
    return ScheduleFolder(dataFolder) / (DevEuiText(devEui) + std::string(kExtension));
}

namespace {

// A file that holds anything: one never read is kept at close only then, so an empty file
// (cut by a full disk) is still written back whole.
bool HoldsBytes(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return !error && size > 0;
}

// Reads the whole file into the front of `buffer`, whose size is room only: it is kept between
// calls so a city's files are read without making and clearing room for each. `length` is
// what the file filled. Missing only when there is no file; anything else that stops the read
// (a folder in its place, a failed read) makes it Unusable.
ScheduleLoad ReadScheduleBytes(const std::filesystem::path& path, std::string& buffer,
                               std::size_t& length) {
    TFile file;
    if (!file.Open(path, FileAccess::Read, FileDisposition::OpenExisting)) {
        return file.LastError() == ENOENT ? ScheduleLoad::Missing : ScheduleLoad::Unusable;
    }
    length = 0;
    while (true) {
        if (buffer.size() - length < kReadBlock) {
            buffer.resize(length + kReadBlock);
        }
        const std::size_t got = file.ReadUpTo(buffer.data() + length, buffer.size() - length);
        if (file.Error()) {
            return ScheduleLoad::Unusable;
        }
        if (got == 0) {
            return ScheduleLoad::Loaded;
        }
        length += got;
    }
}

ScheduleLoad ParseScheduleText(const std::filesystem::path& path, std::string_view text,
                               UnitSchedule& schedule) {
    // A file cut to nothing by a full disk holds no day; taking it as an all-empty schedule
    // would lose the unit's default schedule for good.
    const TFastIniFile file(path, text);
    if (file.Error() || !HoldsAnyDay(file)) {
        return ScheduleLoad::Unusable;
    }
    UnitSchedule loaded;
    for (int day = 0; day < kDaysPerYear; ++day) {
        const std::string section = std::to_string(day);
        DayRecord record;
        for (std::size_t entry = 0; entry < kEntriesPerDay; ++entry) {
            record.entries[entry] = ParseEntry(file.ReadString(section, kEntryKeys[entry], ""));
        }
        loaded.SetDay(static_cast<std::size_t>(day), record);
        loaded.SetState(static_cast<std::size_t>(day),
                        DayStateFromNumber(file.ReadInteger(section, kStateKey, 0)));
    }
    schedule = std::move(loaded);
    return ScheduleLoad::Loaded;
}

ScheduleLoad ReadScheduleFile(const DevEui& devEui, UnitSchedule& schedule,
                              const std::filesystem::path& dataFolder) {
    const std::filesystem::path path = ScheduleFilePath(dataFolder, devEui);
    std::string buffer;
    std::size_t length = 0;
    const ScheduleLoad read = ReadScheduleBytes(path, buffer, length);
    return read == ScheduleLoad::Loaded
               ? ParseScheduleText(path, std::string_view(buffer).substr(0, length), schedule)
               : read;
}

}  // namespace

ScheduleLoad LoadSchedule(BUS_LORA& unit, const std::filesystem::path& dataFolder) {
    return ReadScheduleFile(unit.devEui, unit.EditSchedule(), dataFolder);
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
        const DayRecord& record = unit.Schedule().Day(static_cast<std::size_t>(day));
        for (std::size_t entry = 0; entry < kEntriesPerDay; ++entry) {
            file.WriteString(section, kEntryKeys[entry], EntryText(record.entries[entry]));
        }
        file.WriteInteger(
            section, kStateKey,
            static_cast<std::int32_t>(unit.Schedule().State(static_cast<std::size_t>(day))));
    }
    return file.Save();
}

ScheduleFiles::ScheduleFiles(std::filesystem::path dataFolder, Report report)
    : dataFolder_(std::move(dataFolder)), report_(std::move(report)) {}

void ScheduleFiles::OnCreated(BUS_LORA& record) {
    onDisk_.erase(record.devEui);
    std::shared_ptr<ScheduleFiles> self = weak_from_this().lock();
    if (self != nullptr) {
        record.SetScheduleSource(std::move(self));
    } else {
        LoadInto(record.devEui, record.EditSchedule());
    }
}

void ScheduleFiles::LoadInto(const DevEui& devEui, UnitSchedule& schedule) {
    const std::filesystem::path path = ScheduleFilePath(dataFolder_, devEui);
    std::size_t length = 0;
    ScheduleLoad load = ReadScheduleBytes(path, readBuffer_, length);
    if (load == ScheduleLoad::Loaded) {
        const std::string_view text = std::string_view(readBuffer_).substr(0, length);
        if (const UnitSchedule* known = KnownSchedule(text)) {
            schedule = *known;
        } else {
            load = ParseScheduleText(path, text, schedule);
            if (load == ScheduleLoad::Loaded) {
                pool_.Share(schedule);
                RememberText(std::string(text), schedule);
            }
        }
    }
    switch (load) {
        case ScheduleLoad::Loaded:
            onDisk_.insert_or_assign(devEui, schedule);
            break;
        case ScheduleLoad::Unusable:
            if (reported_.insert(devEui).second && report_) {
                report_(std::string(kUnusableStart) + path.filename().string() +
                        std::string(kUnusableEnd));
            }
            break;
        case ScheduleLoad::Missing:
            break;
    }
}

const UnitSchedule* ScheduleFiles::KnownSchedule(std::string_view text) {
    for (KnownText& known : knownTexts_) {
        if (known.text == text) {
            ++known.uses;
            return &known.schedule;
        }
    }
    return nullptr;
}

void ScheduleFiles::RememberText(std::string text, const UnitSchedule& schedule) {
    KnownText entry{std::move(text), schedule, 0};
    if (knownTexts_.size() < kKnownTexts) {
        knownTexts_.push_back(std::move(entry));
        return;
    }
    // The least used goes: a text held by one unit only gives way, a site's common one stays.
    const auto least =
        std::min_element(knownTexts_.begin(), knownTexts_.end(),
                         [](const KnownText& a, const KnownText& b) { return a.uses < b.uses; });
    *least = std::move(entry);
}

void ScheduleFiles::OnDestroying(BUS_LORA& record) {
    if (record.SchedulePending()) {
        // Never used, so unchanged: only a missing or empty file needs the schedule.
        record.SetScheduleSource(nullptr);
        if (HoldsBytes(ScheduleFilePath(dataFolder_, record.devEui))) {
            return;
        }
    }
    const auto known = onDisk_.find(record.devEui);
    std::error_code error;
    const bool unchanged =
        known != onDisk_.end() && known->second == record.Schedule() &&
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
