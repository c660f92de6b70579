#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "views/schedule/ScheduleGrid.h"

namespace nocturna::views {

// The column commands both schedule windows share: fill, copy and paste a column, move the
// times of a column, raise or lower the values of a column. Each acts on rows 1 to 366 of
// one entry column.

// A time cell moved by `seconds` (negative: earlier), within the day: past midnight it
// continues from 0:00, before midnight from the previous evening. Written "H:MM:SS", or
// "H:MM" when the seconds are 0 (hours without a leading zero). None when the cell does
// not hold a time text ("H:M" or "H:M:S"), which leaves it as it is.
std::optional<std::string> ShiftedTimeText(std::string_view cell, std::int64_t seconds);

// A value cell's number (its leading digits, 0 when none) moved by `delta` and kept within
// 0 to 255. A blank cell stands for an empty entry and stays blank.
std::string ShiftedValueText(std::string_view cell, std::int64_t delta);

// A number the operator typed into a column prompt: its leading integer with an optional
// sign, 0 when there is none.
std::int64_t TypedAmount(std::string_view text);

// A column holds values when it is a value column (even) and its first day's cell has no
// ':'. A time column (odd) never does, whatever its first day holds.
bool HoldsValues(const ScheduleGrid& grid, int column);

// Every day row's cell of an entry column gets the text; false for other columns.
bool FillColumn(ScheduleGrid& grid, int column, std::string_view text);
// The cells of one entry column copied into another; false when either is not an entry
// column or both are the same.
bool PasteColumn(ScheduleGrid& grid, int from, int to);
// Every cell of the column that holds a time is moved; the number of cells changed.
int ShiftTimeColumn(ScheduleGrid& grid, int column, std::int64_t seconds);
// Every cell of a value column is moved and limited to 0..255; false (nothing changed) for a
// column that holds times or is not an entry column.
bool ShiftValueColumn(ScheduleGrid& grid, int column, std::int64_t delta);

}  // namespace nocturna::views
