#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "device/BusLora.h"
#include "schedule/DayRecord.h"
#include "views/schedule/ScheduleGrid.h"

namespace nocturna::views {

// The texts of a unit's schedule editor: a stored day as grid cells and back, and the
// window's captions and messages.

inline constexpr std::string_view kLevelHeader = "DIMM";

// Five pairs: the time "%02d:%02d:%02d" and the level in decimal; both empty for an empty
// entry.
DayCells DayCellsOf(const DayRecord& day);

// The day record a row's cells describe, each pair read like an entry text (time, "-",
// level). None when the row is not a valid day, and also when a pair with a time holds a
// level above 255: such a level is an error in the row, never a lamp level of its own.
std::optional<DayRecord> DayFromCells(const DayCells& cells);

// "Расписание БУС 12345 (0102030400003039)".
std::string EditorCaption(const BUS_LORA& unit);

// The message for a row that cannot be written.
std::string WriteRowErrorText(int row);
// The question asked before writing into more than one unit.
std::string ManyUnitsQuestion(std::size_t units);
// The status bar while other units are added to the editor.
std::string SelectedUnitsText(std::size_t units);

inline constexpr std::string_view kAttentionCaption = "Внимание";
inline constexpr std::string_view kErrorCaption = "Ошибка";
inline constexpr std::string_view kLoadDefaultQuestion =
    "Действительно загрузить расписание \"По умолчанию\"?\nТекущее расписание будет утеряно !!!";

}  // namespace nocturna::views
