#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "history/HistoryQuery.h"
#include "history/HistoryStore.h"

namespace nocturna {

// The history's CSV: UTF-8 with a byte-order mark (spreadsheets then read the Russian
// header), a header row, ';' between cells, times in ISO 8601 UTC, numbers with the given
// decimal separator (the system's, as the grid exports use), each line ending in CR LF.
// A cell holding ';', '"' or a line break is quoted, its quotes doubled.

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::vector<std::string> HistoryCsvHeader(HistoryKind kind);
// A row's cells in the header's order; values not reported are empty cells.
std::vector<std::string> HistoryCsvCells(const HistoryRecord& record, char decimalSeparator);
std::string HistoryCsvLine(const std::vector<std::string>& cells);

// Writes the rows of the filter: the mark, the header and the rows. False with the reason
// in error when the store cannot be read or `stop` was set meanwhile; the output then holds
// what was written so far.
bool ExportHistoryCsv(HistoryStore& store, const HistoryFilter& filter, char decimalSeparator,
                      std::ostream& out, std::string& error,
                      const std::atomic<bool>* stop = nullptr);

}  // namespace nocturna
