#pragma once

#include <filesystem>

#include "device/BusLora.h"
#include "device/BusLoraList.h"

namespace nocturna {

// Each unit's schedule copy between runs: "Data/<DevEUI text>.ini" in the data folder, one
// section per day "0" to "365" with the entry texts in R0 to R4 and the day state in T.

std::filesystem::path ScheduleFolder(const std::filesystem::path& dataFolder);
std::filesystem::path ScheduleFilePath(const std::filesystem::path& dataFolder,
                                       const DevEui& devEui);

// Reads the unit's file into its schedule; false (and the schedule untouched) when there
// is no file or it cannot be read. Keys missing from the file read as empty entries and
// state 0.
bool LoadSchedule(BUS_LORA& unit, const std::filesystem::path& dataFolder);
// Writes all 366 days into a new file, creating the folder when missing; false on failure.
bool SaveSchedule(const BUS_LORA& unit, const std::filesystem::path& dataFolder);

// Connects the registry's record life cycle to the files: a new record loads its file, a
// record about to be destroyed (deleted, cleared, or at program end with the registry)
// saves it. The hooks hold only the folder, so they outlive nothing they use.
void InstallScheduleFiles(BUS_LORA_LIST& registry, std::filesystem::path dataFolder);

}  // namespace nocturna
