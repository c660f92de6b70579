#pragma once

#include <string>
#include <string_view>

#include "views/schedule/ScheduleGrid.h"

namespace nocturna::views {

// The schedule windows' CSV files. Both write the same lines; they read them by rules of
// their own. The texts here are the program's UTF-8; the files hold code page 1251.

// A line per day row: the day number and the ten entry cells, each field followed by ";",
// each line ending in CR LF ("1;08:00:00;0;20:00:00;1;;;;;;;").
std::string ScheduleCsvText(const ScheduleGrid& grid);

// The unit editor's reading. Clears the entry cells, then fills them from the lines: a
// line's leading number picks the day row (lines naming no day row are skipped) and the
// fields after its first ";" fill the entry columns in order. Lines end at CR, LF or the
// end of the text.
void ReadUnitCsv(ScheduleGrid& grid, std::string_view text);

// The relay window's reading. Clears the entry cells, then fills them from the lines (each
// at most 256 characters): a line's leading number picks the day row (1 to 366) and needs a
// ";" after it; the fields after the first ";" fill the entry columns in order, each ending
// at the next ";". At the end of a line a time field without its ";" is dropped, a state
// field is kept when it is not empty.
void ReadRelayCsv(ScheduleGrid& grid, std::string_view text);

}  // namespace nocturna::views
