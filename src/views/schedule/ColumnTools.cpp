/*
 * Edits whole columns of a schedule grid, one day row at a time from kFirstDayRow to kLastDayRow.
 * Time cells are parsed, moved within a 24-hour day and written back. Value cells are read by
 * their leading digits, moved and kept within 0 to 255. HoldsValues stops a value shift from
 * writing numbers over a column whose first day holds a time. Every command changes the grid in
 * place and reports whether it changed anything, or how many cells it changed.
 */
#include "views/schedule/ColumnTools.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "schedule/DayRecord.h"
#include "storage/NumberText.h"

namespace nocturna::views {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kSecondsPerMinute = 60;
// The largest number a value cell may hold after a shift.
constexpr std::int64_t kHighestValue = 255;
constexpr std::string_view kBlanks = " \t";

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(kBlanks) == std::string_view::npos;
}

// Leading blanks, then digits only; saturating so no typed run of digits can overflow.
std::int64_t LeadingDigits(std::string_view text) {
    const auto start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos || text[start] < '0' || text[start] > '9') {
        return 0;
    }
    return ParseLeadingInt64(text.substr(start)).value_or(0);
}

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // Only the sign of b decides the direction of an overflow: a positive b can only push the
        // sum past the maximum, a negative one past the minimum.
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

}  // namespace

std::optional<std::string> ShiftedTimeText(std::string_view cell, std::int64_t seconds) {
    const std::optional<std::int64_t> time = ParseTimeText(cell);
    if (!time) {
        return std::nullopt;
    }
    // Whole days are taken off both before adding, so nothing can overflow and any shift
    // ends within the day.
    std::int64_t moved = *time % kSecondsPerDay + seconds % kSecondsPerDay;
    // Adding one day before the final modulo makes a negative sum positive. 23:30 (84600) plus one
    // hour is 88200, left as 1800, written "0:30". 0:15 (900) minus one hour is -2700, which
    // becomes 83700, written "23:15".
    moved = (moved % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
    const auto hours = static_cast<int>(moved / kSecondsPerHour);
    const auto minutes = static_cast<int>(moved / kSecondsPerMinute % kSecondsPerMinute);
    const auto secs = static_cast<int>(moved % kSecondsPerMinute);
    // Hours stay within 0 to 23, so the longest text, "23:59:59", fits in 16 bytes.
    char text[16];
    if (secs != 0) {
        std::snprintf(text, sizeof text, "%d:%02d:%02d", hours, minutes, secs);
    } else {
        std::snprintf(text, sizeof text, "%d:%02d", hours, minutes);
    }
    return text;
}

std::string ShiftedValueText(std::string_view cell, std::int64_t delta) {
    if (IsBlank(cell)) {
        return std::string(cell);
    }
    // "200" plus 100 gives 300, which is written "255"; "abc" minus 5 reads as 0 and is written
    // "0". Any text after the digits is dropped.
    const std::int64_t value = SaturatingAdd(LeadingDigits(cell), delta);
    return std::to_string(std::clamp<std::int64_t>(value, 0, kHighestValue));
}

std::int64_t TypedAmount(std::string_view text) {
    return ParseLeadingInt64(text).value_or(0);
}

bool HoldsValues(const ScheduleGrid& grid, int column) {
    // The odd columns hold times even where the first day has none (the default leaves
    // them empty): a value shift there would overwrite the times typed on other days.
    return IsEntryColumn(column) && !IsTimeColumn(column) &&
           grid.Cell(kFirstDayRow, column).find(':') == std::string::npos;
}

bool FillColumn(ScheduleGrid& grid, int column, std::string_view text) {
    if (!IsEntryColumn(column)) {
        return false;
    }
    for (int row = kFirstDayRow; row <= kLastDayRow; ++row) {
        grid.SetCell(row, column, std::string(text));
    }
    return true;
}

bool PasteColumn(ScheduleGrid& grid, int from, int to) {
    // Copying a column onto itself is refused and reported as false.
    if (!IsEntryColumn(from) || !IsEntryColumn(to) || from == to) {
        return false;
    }
    for (int row = kFirstDayRow; row <= kLastDayRow; ++row) {
        grid.SetCell(row, to, grid.Cell(row, from));
    }
    return true;
}

int ShiftTimeColumn(ScheduleGrid& grid, int column, std::int64_t seconds) {
    if (!IsEntryColumn(column)) {
        return 0;
    }
    int changed = 0;
    for (int row = kFirstDayRow; row <= kLastDayRow; ++row) {
        // Cells that do not hold a time text are left unchanged and are not counted.
        if (auto moved = ShiftedTimeText(grid.Cell(row, column), seconds)) {
            grid.SetCell(row, column, std::move(*moved));
            ++changed;
        }
    }
    return changed;
}

bool ShiftValueColumn(ScheduleGrid& grid, int column, std::int64_t delta) {
    if (!IsEntryColumn(column) || !HoldsValues(grid, column)) {
        return false;
    }
    for (int row = kFirstDayRow; row <= kLastDayRow; ++row) {
        // Blank cells come back unchanged, so the empty entries of a value column stay empty.
        grid.SetCell(row, column, ShiftedValueText(grid.Cell(row, column), delta));
    }
    return true;
}

}  // namespace nocturna::views
