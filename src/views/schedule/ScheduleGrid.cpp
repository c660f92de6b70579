/*
 * Holds the schedule grid as one flat vector of 367 × 12 strings in row order. The constructor
 * writes the header row, the day numbers and the dates once. After that, only SetCell and
 * ClearEntries change cells, and both touch only the entry columns of day rows. Reads go through
 * Cell, which returns an empty string outside the grid, so Row never indexes past the vector.
 * AllRows copies each row out for the export.
 */
#include "views/schedule/ScheduleGrid.h"

#include <array>
#include <chrono>

namespace nocturna::views {
namespace {

// Indexed by month number minus one.
constexpr std::array<std::string_view, 12> kGenitiveMonths = {
    "января", "февраля", "марта",    "апреля",  "мая",    "июня",
    "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
constexpr std::string_view kNumberHeader = "№";
constexpr std::string_view kTimeHeader = "Время ";

// Row-major with no bounds check: Index(2, 3) = 2 × 12 + 3 = 27. Callers here pass only in-grid
// cells, or Index(row + 1, 0) as a row's end.
std::size_t Index(int row, int column) {
    return static_cast<std::size_t>(row) * kScheduleColumns + static_cast<std::size_t>(column);
}

bool InGrid(int row, int column) {
    return row >= 0 && row < kScheduleRows && column >= 0 && column < kScheduleColumns;
}

}  // namespace

// Counts from 1 January of the given year, so day index 59 gives "29 февраля" in a leap year and
// "1 марта" otherwise.
std::string DayDateText(int day, int year) {
    using namespace std::chrono;
    const std::chrono::year y{year};
    // Row 366 (day index 365) gets an empty date in a 365-day year.
    const int daysInYear = y.is_leap() ? 366 : 365;
    if (day < 0 || day >= daysInYear) {
        return {};
    }
    const year_month_day date{sys_days{y / January / 1} + days{day}};
    return std::to_string(static_cast<unsigned>(date.day())) + " " +
           std::string(kGenitiveMonths[static_cast<unsigned>(date.month()) - 1]);
}

// The header row gets "№" in column 0, "Время 1" to "Время 5" in the odd columns 1 to 9, and
// valueHeader plus the number in columns 2 to 10. Its date column stays empty.
ScheduleGrid::ScheduleGrid(std::string_view valueHeader, int year)
    : cells_(static_cast<std::size_t>(kScheduleRows) * kScheduleColumns), year_(year) {
    At(kHeaderRow, kDayNumberColumn) = kNumberHeader;
    for (std::size_t entry = 0; entry < kEntriesPerDay; ++entry) {
        const std::string number = std::to_string(entry + 1);
        At(kHeaderRow, TimeColumnOf(entry)) = std::string(kTimeHeader) + number;
        At(kHeaderRow, ValueColumnOf(entry)) = std::string(valueHeader) + " " + number;
    }
    for (int row = kFirstDayRow; row <= kLastDayRow; ++row) {
        At(row, kDayNumberColumn) = std::to_string(row);
        At(row, kDateColumn) = DayDateText(DayOfRow(row), year);
    }
}

const std::string& ScheduleGrid::Cell(int row, int column) const {
    // Static, so the returned reference stays valid after the call.
    static const std::string kNone;
    return InGrid(row, column) ? cells_[Index(row, column)] : kNone;
}

// Unchecked; only this class's members call it, and only with in-grid cells.
std::string& ScheduleGrid::At(int row, int column) {
    return cells_[Index(row, column)];
}

void ScheduleGrid::SetCell(int row, int column, std::string text) {
    if (IsDayRow(row) && IsEntryColumn(column)) {
        At(row, column) = std::move(text);
    }
}

void ScheduleGrid::ClearEntries() {
    for (int row = kFirstDayRow; row <= kLastDayRow; ++row) {
        for (int column = kFirstEntryColumn; column <= kLastEntryColumn; ++column) {
            At(row, column).clear();
        }
    }
}

DayCells ScheduleGrid::Row(int row) const {
    DayCells cells;
    for (std::size_t entry = 0; entry < kEntriesPerDay; ++entry) {
        cells[entry].time = Cell(row, TimeColumnOf(entry));
        cells[entry].level = Cell(row, ValueColumnOf(entry));
    }
    return cells;
}

void ScheduleGrid::SetRow(int row, const DayCells& cells) {
    for (std::size_t entry = 0; entry < kEntriesPerDay; ++entry) {
        SetCell(row, TimeColumnOf(entry), cells[entry].time);
        SetCell(row, ValueColumnOf(entry), cells[entry].level);
    }
}

std::vector<DayCells> ScheduleGrid::DayRows() const {
    std::vector<DayCells> rows;
    // Exactly 366 day rows, because the day rows run from 1 to kLastDayRow.
    rows.reserve(kLastDayRow);
    for (int row = kFirstDayRow; row <= kLastDayRow; ++row) {
        rows.push_back(Row(row));
    }
    return rows;
}

GridRows ScheduleGrid::AllRows() const {
    GridRows rows(kScheduleRows);
    for (int row = 0; row < kScheduleRows; ++row) {
        // For row 366, Index(367, 0) equals the vector's size, its end.
        rows[static_cast<std::size_t>(row)].assign(
            cells_.begin() + static_cast<std::ptrdiff_t>(Index(row, 0)),
            cells_.begin() + static_cast<std::ptrdiff_t>(Index(row + 1, 0)));
    }
    return rows;
}

}  // namespace nocturna::views
