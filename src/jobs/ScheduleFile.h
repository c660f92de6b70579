#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "device/BusLora.h"
#include "device/BusLoraList.h"
#include "schedule/SchedulePool.h"

namespace nocturna {

// Each unit's schedule copy between runs: "Data/<DevEUI text>.ini" in the data folder, one
// section per day "0" to "365" with the entry texts in R0 to R4 and the day state in T.

std::filesystem::path ScheduleFolder(const std::filesystem::path& dataFolder);
std::filesystem::path ScheduleFilePath(const std::filesystem::path& dataFolder,
                                       const DevEui& devEui);

enum class ScheduleLoad {
    Loaded,
    Missing,   // no file: the unit keeps the default schedule
    Unusable,  // a file that cannot be read or holds no day: the default schedule is kept
};

// Reads the unit's file into its schedule; anything but Loaded leaves the schedule
// untouched. Keys missing from a file that holds days read as empty entries and state 0.
// Never creates a file.
ScheduleLoad LoadSchedule(BUS_LORA& unit, const std::filesystem::path& dataFolder);
// Writes all 366 days into a new file, creating the folder when missing; false on failure.
bool SaveSchedule(const BUS_LORA& unit, const std::filesystem::path& dataFolder);

// Keeps the files in step with the registry's records: a new record loads its file (on its
// schedule's first use), a
// record about to be destroyed (deleted, cleared, or at program end with the registry) has
// its file written, but only when the schedule differs from what the file holds or there
// is no usable file. Closing the console with ten thousand unchanged units so writes
// nothing.
class ScheduleFiles final : public ScheduleSource,
                            public std::enable_shared_from_this<ScheduleFiles> {
  public:
    using Report = std::function<void(std::string_view line)>;

    // report: told once per file that cannot be used (may be empty).
    ScheduleFiles(std::filesystem::path dataFolder, Report report);

    // A record made reads its file on its schedule's first use, when this is held by a
    // shared pointer (else at once).
    void OnCreated(BUS_LORA& record);
    void OnDestroying(BUS_LORA& record);
    void LoadInto(const DevEui& devEui, UnitSchedule& schedule) override;

    // Files written so far by OnDestroying.
    std::size_t FilesWritten() const { return filesWritten_; }

  private:
    // A file text already read, with the schedule it holds.
    struct KnownText {
        std::string text;
        UnitSchedule schedule;
        std::size_t uses = 0;
    };

    const UnitSchedule* KnownSchedule(std::string_view text);
    void RememberText(std::string text, const UnitSchedule& schedule);

    std::filesystem::path dataFolder_;
    Report report_;
    // The schedule each unit's file holds. It shares the blocks the unit was given, so a
    // schedule unchanged since then is told at close by the blocks alone.
    std::unordered_map<DevEui, UnitSchedule, DevEuiHash> onDisk_;
    std::unordered_set<DevEui, DevEuiHash> reported_;
    // Units whose files hold equal schedules share one copy.
    SchedulePool pool_;
    // Nearly every file of a city holds the same few texts (the built-in schedule above all):
    // comparing a file's bytes with a text read before is a hundred times cheaper than
    // reading its 366 days again.
    std::vector<KnownText> knownTexts_;
    std::string readBuffer_;
    std::size_t filesWritten_ = 0;
};

// Connects the registry's record life cycle to the files through a ScheduleFiles that the
// hooks share; returned so callers may read its figures. It holds only the folder and the
// digests, so it outlives nothing it uses.
std::shared_ptr<const ScheduleFiles> InstallScheduleFiles(BUS_LORA_LIST& registry,
                                                          std::filesystem::path dataFolder,
                                                          ScheduleFiles::Report report = {});

}  // namespace nocturna
