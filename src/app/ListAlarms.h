#pragma once

#include <cstdio>
#include <filesystem>

#include "storage/Clock.h"

namespace nocturna::app {

// "--list-alarms": the alarm file of the data folder as CSV on `out`, without a window and
// while a console may be running on the same folder (it replaces the file in one step).
// Returns 0 when no alarm is active, 1 when one is, 2 when the file cannot be read.
int ListAlarms(const std::filesystem::path& dataFolder, const Clock& clock, std::FILE* out,
               std::FILE* err);

}  // namespace nocturna::app
