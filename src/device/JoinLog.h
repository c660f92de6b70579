#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/LinkSinks.h"
#include "storage/File.h"

namespace nocturna {

// The history of joins, "join.csv" in the data folder: one line per join, appended and
// never rewritten.
inline constexpr std::string_view kJoinFileName = "join.csv";

// "dd.mm.yyyy;hh.mm.ss.mmmm;serial;" (serial as a signed number).
std::string JoinLine(const JoinRecord& record);

// Appends the record's line with CR LF. False when the file cannot be written.
bool AppendJoin(const std::filesystem::path& fileName, const JoinRecord& record);
// The same through a file held open between joins.
bool AppendJoin(HeldAppendFile& file, const JoinRecord& record);

// Lines are read back in chunks of at most this many bytes; the rest of a longer line is
// read as a line of its own.
inline constexpr std::size_t kJoinLineLimit = 255;

// A line read back (without its line break): the day 1..31, after the next '.' the month
// 1..12, after the next '.' the year 2020..2120, after the next ';' the hours 0..23, after
// the next '.' the minutes, after the next '.' the seconds (0..59 each), after the next '.'
// the milliseconds 0..999, after the next ';' the serial. Each number is the leading
// decimal number behind its separator (0 when there is none). Dates that no calendar has
// (31 February) are refused as well. None for a line that fails.
std::optional<JoinRecord> ParseJoinLine(std::string_view line);

struct JoinHistory {
    std::vector<JoinRecord> records;   // in file order
    std::size_t skippedLines = 0;      // lines that were not records
    std::size_t firstSkippedLine = 0;  // its line number from 1; 0 when none
};

// Every record of the file in order. A missing or unreadable file gives no records.
JoinHistory ReadJoinLog(const std::filesystem::path& fileName);

}  // namespace nocturna
