#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "device/LinkSinks.h"
#include "views/rows/GridColumn.h"

namespace nocturna::views {

// The join-messages grid without any window: its columns, each cell's text, the green mark
// of each day's first join and the clipboard texts.

enum JoinColumn : int {
    kJoinNumberColumn = 0,
    kJoinSerialColumn,
    kJoinDateColumn,
    kJoinTimeColumn,
    kJoinColumnCount
};

// Out-of-range columns give an empty description.
const GridColumn& JoinColumnAt(int column);

// "dd.mm.yyyy"
std::string JoinDateText(const LocalDateTime& time);
// "hh:mm:ss.mmmm" (milliseconds in four digits)
std::string JoinTimeText(const LocalDateTime& time);

// The cell of row `row` (0 = the first data row, numbered 1) of the shown records.
std::string JoinCellText(const std::vector<JoinRecord>& shown, std::size_t row, int column);

// The first row and each row whose date differs from the row above: the first join of a
// day, marked green.
bool StartsDay(const std::vector<JoinRecord>& shown, std::size_t row);

// "Копировать строку": the four cells, each followed by ';', no line break.
std::string JoinCopyLine(const std::vector<JoinRecord>& shown, std::size_t row);
// "Копировать всё": every row so, each ended by CR LF.
std::string JoinCopyAll(const std::vector<JoinRecord>& shown);

}  // namespace nocturna::views
