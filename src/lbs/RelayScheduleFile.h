#pragma once

#include <filesystem>

#include "lbs/LbsSchedule.h"
#include "lbs/LoraBaseStation.h"

namespace nocturna {

// A relay's schedule between runs: "DataLbs/<ID text>_<n>.ini" in the data folder, one
// section per day "0" to "365", keys "R0" to "R4" holding the points as "08:00:00-0" (an
// empty value for an empty point). The name comes from the ID bytes, never from the text a
// station sent, so a topic cannot steer it to another file.

std::filesystem::path RelayScheduleFolder(const std::filesystem::path& dataFolder);
std::filesystem::path RelayScheduleFilePath(const std::filesystem::path& dataFolder,
                                            const StationId& id, int relay);

// Reads the file into the schedule: every point from its key, a missing key or an
// unreadable value giving an empty point. False, with the schedule untouched, when there
// is no such file or it cannot be read.
bool LoadRelaySchedule(const std::filesystem::path& file, RelaySchedule& schedule);

// Writes all 366 days × 5 points into a new file (whatever else the old one held goes),
// creating the folder when missing. The old file is replaced only once the new one is
// complete. False on failure.
bool SaveRelaySchedule(const std::filesystem::path& file, const RelaySchedule& schedule);

}  // namespace nocturna
