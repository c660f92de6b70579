/*
 * Writes the schedule grid's day rows as ";"-separated text and reads such text back into the
 * entry cells, with one reader for the unit editor and one for the relay window. The two readers
 * differ in how they treat long lines and a line's last field. Both first clear every entry cell,
 * then split the text with NextLine and SplitLine, so a day row the text never names ends up
 * empty. SetCell ignores any cell outside the entry columns of day rows.
 */
#include "views/schedule/ScheduleCsv.h"

#include "storage/NumberText.h"

namespace nocturna::views {
namespace {

constexpr char kField = ';';
constexpr std::string_view kLineEnd = "\r\n";
// A relay line is cut to this many characters before it is split, so any fields past the cut are
// lost.
constexpr std::size_t kRelayLineLimit = 256;

std::string_view NextLine(std::string_view& text) {
    const auto end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    // A CR LF pair first gives the line and then an empty line; SplitLine turns the empty line
    // down because it has no ";".
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return line;
}

// The day row a line names and the text after its first ";"; none for a line that names
// no day row or has no ";".
bool SplitLine(std::string_view line, int& row, std::string_view& fields) {
    // row is set even when false is returned; callers use it only on true.
    row = ParseLeadingInt(line);
    const auto first = line.find(kField);
    if (!IsDayRow(row) || first == std::string_view::npos) {
        return false;
    }
    fields = line.substr(first + 1);
    return true;
}

}  // namespace

// Writes the day number and the ten entry columns, so 11 fields per line; the date column is not
// written.
std::string ScheduleCsvText(const ScheduleGrid& grid) {
    std::string text;
    for (int row = kFirstDayRow; row <= kLastDayRow; ++row) {
        for (int column = kDayNumberColumn; column <= kLastEntryColumn; ++column) {
            text += grid.Cell(row, column);
            text += kField;
        }
        text += kLineEnd;
    }
    return text;
}

void ReadUnitCsv(ScheduleGrid& grid, std::string_view text) {
    grid.ClearEntries();
    while (!text.empty()) {
        int row = 0;
        std::string_view fields;
        if (!SplitLine(NextLine(text), row, fields)) {
            continue;
        }
        // Stops at the first empty rest of the line, so "5;08:00:00" fills column 1 only. The ";"
        // after the tenth field leaves nothing, so a written line reads back without extra cells.
        for (int column = kFirstEntryColumn; column <= kLastEntryColumn && !fields.empty();
             ++column) {
            const auto end = fields.find(kField);
            grid.SetCell(row, column, std::string(fields.substr(0, end)));
            fields = end == std::string_view::npos ? std::string_view{} : fields.substr(end + 1);
        }
    }
}

void ReadRelayCsv(ScheduleGrid& grid, std::string_view text) {
    grid.ClearEntries();
    while (!text.empty()) {
        int row = 0;
        std::string_view fields;
        if (!SplitLine(NextLine(text).substr(0, kRelayLineLimit), row, fields)) {
            continue;
        }
        // Unlike the unit reader, an empty field between two ";" is written as an empty cell, and
        // reading goes on.
        for (int column = kFirstEntryColumn; column <= kLastEntryColumn; ++column) {
            const auto end = fields.find(kField);
            // "3;08:00:00;1" keeps "1" in the state column 2, but "3;08:00:00" drops the time in
            // column 1 because it has no closing ";".
            if (end == std::string_view::npos) {
                // The line ends inside this field.
                if (!IsTimeColumn(column) && !fields.empty()) {
                    grid.SetCell(row, column, std::string(fields));
                }
                break;
            }
            grid.SetCell(row, column, std::string(fields.substr(0, end)));
            fields.remove_prefix(end + 1);
        }
    }
}

}  // namespace nocturna::views
