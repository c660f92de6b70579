#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "schedule/DayRecord.h"
#include "storage/GridExport.h"

namespace nocturna::views {

// The text grid both schedule windows edit: a header row and one row per day of the year
// (rows 1 to 366), each with the day number, five pairs of cells (a time and a value: the
// lamp level of a unit, the on/off state of a relay) and the day's date. The grid is only
// text; a window turns it into day records when the operator writes or closes.

inline constexpr int kScheduleRows = 367;
inline constexpr int kScheduleColumns = 12;
inline constexpr int kHeaderRow = 0;
inline constexpr int kFirstDayRow = 1;
inline constexpr int kLastDayRow = 366;
inline constexpr int kDayNumberColumn = 0;
inline constexpr int kFirstEntryColumn = 1;
inline constexpr int kLastEntryColumn = 10;
inline constexpr int kDateColumn = 11;

inline bool IsDayRow(int row) {
    return row >= kFirstDayRow && row <= kLastDayRow;
}
// The ten cells an operator edits.
inline bool IsEntryColumn(int column) {
    return column >= kFirstEntryColumn && column <= kLastEntryColumn;
}
inline bool IsTimeColumn(int column) {
    return IsEntryColumn(column) && column % 2 == 1;
}
inline int TimeColumnOf(std::size_t entry) {
    return kFirstEntryColumn + 2 * static_cast<int>(entry);
}
inline int ValueColumnOf(std::size_t entry) {
    return TimeColumnOf(entry) + 1;
}
// Grid row r shows day index r - 1 (0 = 1 January).
inline int DayOfRow(int row) {
    return row - kFirstDayRow;
}
inline int RowOfDay(int day) {
    return day + kFirstDayRow;
}

// The date of a day of the year: the day of the month and the month's name in the genitive
// ("1 января"); empty for day index 365 in a year that has only 365 days.
std::string DayDateText(int day, int year);

class ScheduleGrid {
  public:
    // valueHeader names the value columns: "DIMM" gives "DIMM 1" to "DIMM 5".
    ScheduleGrid(std::string_view valueHeader, int year);

    // Empty outside the grid.
    const std::string& Cell(int row, int column) const;
    // Only the entry cells of day rows change; the numbers, dates and headers are fixed.
    void SetCell(int row, int column, std::string text);
    // Every entry cell of every day row.
    void ClearEntries();

    // A day row's five cell pairs, and setting them.
    DayCells Row(int row) const;
    void SetRow(int row, const DayCells& cells);
    // The pairs of rows 1 to 366 in order.
    std::vector<DayCells> DayRows() const;
    // Every row, the header included, as the grid export writes a table.
    GridRows AllRows() const;

    int Year() const { return year_; }

  private:
    std::string& At(int row, int column);

    std::vector<std::string> cells_;
    int year_;
};

}  // namespace nocturna::views
