#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lbs/LoraBaseStation.h"

namespace nocturna::app {

// The parameter grid of one electricity meter: row 0 holds the column headers, column 0 the
// row captions with their units, the other cells the meter's values by phase (А, B, C) and
// their sum. No widgets.

inline constexpr int kMeterGridRows = 8;
inline constexpr int kMeterGridColumns = 5;
// Shown for a value that is not a finite number.
inline constexpr std::string_view kNoNumberText = "—";

// The fixed texts: headers in row 0, captions in column 0; empty elsewhere.
std::string_view MeterGridFixedText(int row, int column);
bool IsMeterGridValueCell(int row, int column);
// The row caption the first column is made wide enough for.
std::string_view MeterGridWidestCaption();

// Where a value cell takes its value from (an index into kMeterValueCodes); none for a cell
// that shows nothing.
std::optional<std::size_t> MeterGridValueIndex(int row, int column);
// The name shown when the operator clicks a value cell; empty when the cell has none.
std::string_view MeterGridValueName(int row, int column);

// A value cell's text for this meter in the row's format, with the given decimal separator;
// kNoNumberText for NaN and infinities; empty for a cell without a value and for every cell
// that is not a value cell.
std::string MeterGridText(const LBS_METER& meter, int row, int column, char decimalSeparator);
// The time of the value the cell's name stands for (the energy rows name theirs in every
// column); 0 when it has none.
std::int32_t MeterGridValueTime(const LBS_METER& meter, int row, int column);

}  // namespace nocturna::app
