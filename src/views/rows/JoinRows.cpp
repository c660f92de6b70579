/*
 * Formats the join-messages grid without a window: fixed column descriptions, each cell's text
 * from the shown records, the test for a day's first join, and semicolon-separated clipboard text
 * built from the same cell texts. The functions that take a row index return empty text or false
 * for rows past the end of the shown records.
 */
#include "views/rows/JoinRows.h"

#include <array>
#include <cstdio>

namespace nocturna::views {
namespace {

// The order must follow the JoinColumn enum. Each sample is the widest text its column shows; for
// the serial column that is the largest 32-bit value.
constexpr std::array<GridColumn, kJoinColumnCount> kJoinColumns{{
    {"№пп", 60, false, {}},
    {"S/N", 70, false, "4294967295"},
    {"Дата", 131, false, "00.00.0000"},
    {"Время", 229, false, "00:00:00.0000"},
}};

const GridColumn kNoColumn{};

// Compares only the calendar date, so two joins at different times on the same day count as one
// day.
bool SameDate(const LocalDateTime& a, const LocalDateTime& b) {
    return a.day == b.day && a.month == b.month && a.year == b.year;
}

}  // namespace

const GridColumn& JoinColumnAt(int column) {
    return column >= 0 && column < kJoinColumnCount ? kJoinColumns[static_cast<std::size_t>(column)]
                                                    : kNoColumn;
}

std::string JoinDateText(const LocalDateTime& t) {
    char text[24];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", t.day, t.month, t.year);
    return text;
}

std::string JoinTimeText(const LocalDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%04d", t.hour, t.minute, t.second,
                  t.millisecond);
    return text;
}

std::string JoinCellText(const std::vector<JoinRecord>& shown, std::size_t row, int column) {
    if (row >= shown.size()) {
        return {};
    }
    const JoinRecord& record = shown[row];
    switch (column) {
        case kJoinNumberColumn:
            return std::to_string(row + 1);
        case kJoinSerialColumn:
            return std::to_string(record.serial);
        case kJoinDateColumn:
            return JoinDateText(record.time);
        case kJoinTimeColumn:
            return JoinTimeText(record.time);
        default:
            return {};
    }
}

bool StartsDay(const std::vector<JoinRecord>& shown, std::size_t row) {
    if (row >= shown.size()) {
        return false;
    }
    // Row 0 short-circuits, so shown[row - 1] is read only from row 1 on. For example, dates A, A,
    // B mark rows 0 and 2.
    return row == 0 || !SameDate(shown[row].time, shown[row - 1].time);
}

std::string JoinCopyLine(const std::vector<JoinRecord>& shown, std::size_t row) {
    std::string line;
    for (int column = 0; column < kJoinColumnCount; ++column) {
        // Copying uses the grid's own cell texts, so the number field is the 1-based row position.
        line += JoinCellText(shown, row, column);
        line += ';';
    }
    return line;
}

std::string JoinCopyAll(const std::vector<JoinRecord>& shown) {
    std::string text;
    // An empty record list gives an empty string; each row's line is built again column by column.
    for (std::size_t row = 0; row < shown.size(); ++row) {
        text += JoinCopyLine(shown, row);
        text += "\r\n";
    }
    return text;
}

}  // namespace nocturna::views
