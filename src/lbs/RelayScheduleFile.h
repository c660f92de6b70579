#pragma once

#include <filesystem>
#include <string>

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

// What became of reading a relay's schedule file.
enum class RelayFileState {
    Read,        // the schedule is the file's
    Missing,     // no file: the schedule is left as it was
    Unreadable,  // something is there that cannot be read (a folder, no permission, ...)
    Damaged,     // read, but not a schedule file: it has no day section at all
};

// Reads the file into the schedule: every point from its key, a missing key or an
// unreadable value giving an empty point. The schedule is untouched unless the state is
// Read.
RelayFileState ReadRelayScheduleFile(const std::filesystem::path& file, RelaySchedule& schedule);

// The operator's words for a file that is there but was not read; empty for the others.
std::string RelayFileProblemText(RelayFileState state);

// ReadRelayScheduleFile, true when the file was read.
bool LoadRelaySchedule(const std::filesystem::path& file, RelaySchedule& schedule);

// Writes all 366 days × 5 points into a new file (whatever else the old one held goes),
// creating the folder when missing. The old file is replaced only once the new one is
// complete. False on failure.
bool SaveRelaySchedule(const std::filesystem::path& file, const RelaySchedule& schedule);

}  // namespace nocturna
