#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alarms/Alarm.h"

namespace nocturna {

// The alarms kept in the data folder between runs, and the list scripts read.
inline constexpr const char* kAlarmFileName = "Alarms.csv";
// Cleared alarms stay in the book, the file and the list this long.
inline constexpr AlarmSeconds kClearedKeptSeconds = 24 * 3600;

// The file: a header line, then one alarm a line, semicolons between fields quoted as
// CSV, UTF-8: id; kind number; object; part; text; began; cleared; acknowledged by;
// acknowledged at (times in PC local seconds).
std::string AlarmFileText(const std::vector<Alarm>& alarms);
// Lines that do not read as an alarm are skipped.
std::vector<Alarm> ParseAlarmFile(std::string_view text);

// Rewritten as a whole through a temporary file, so a crash leaves the old list or the new.
bool SaveAlarmFile(const std::filesystem::path& file, const std::vector<Alarm>& alarms,
                   int* errorCode = nullptr);
// An absent file is an empty list; none when it exists but cannot be read.
std::optional<std::vector<Alarm>> LoadAlarmFile(const std::filesystem::path& file);

// For monitoring scripts: a header row "kind,object,text,began,cleared,acknowledged", then
// the active alarms and those cleared in the last 24 hours before `now`, active first and
// newest first, fields quoted as CSV, times "YYYY-MM-DD hh:mm:ss".
std::string AlarmListCsv(const std::vector<Alarm>& alarms, AlarmSeconds now);
// "YYYY-MM-DD hh:mm:ss" of PC local seconds; empty for 0.
std::string AlarmTimeText(AlarmSeconds when);
// Active first, then the newest first.
void SortAlarmsForShow(std::vector<Alarm>& alarms);

}  // namespace nocturna
