#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/BusLora.h"

namespace nocturna {
class BUS_LORA_LIST;
}

namespace nocturna::views {

// The summary table's rows without any window: the column list, each cell's text and each
// column's sort key. The table window reads the registry through these, so what it shows
// and how it sorts can be checked without a screen.

enum SummaryColumn : int {
    kRowNumberColumn = 0,
    kSerialColumn,
    kTypeColumn,
    kVersionColumn,
    kAgeColumn,
    kClockColumn,
    kPacketsColumn,
    kFrameCounterColumn,
    kPeriodColumn,
    kModeColumn,
    kDimmingColumn,
    kVoltageColumn,
    kCurrentColumn,
    kPowerColumn,
    kStationsColumn,
    kGatewayColumn,
    kRssiColumn,
    kSnrColumn,
    kDataRateColumn,
    kSummaryColumnCount
};

struct SummaryColumnInfo {
    std::string_view header;
    // The text whose width in the window's font is the column's first width.
    std::string_view widthSample;
    // Pixels added to the widest text when the column grows after a refresh; 0: fixed width.
    int growMargin;
};

// Out-of-range columns give an empty description.
const SummaryColumnInfo& SummaryColumnAt(int column);

struct SummaryTextContext {
    LocalSeconds now = 0;  // PC local seconds of the refresh
    char decimalSeparator = '.';
};

// The text of one cell. The age is the unit's silence in seconds as of the refresh, so the
// age column agrees with the alarm colour even after a later uplink. The row-number column
// and columns out of range give an empty text.
std::string SummaryCellText(const BUS_LORA& unit, int column, std::int64_t age,
                            const SummaryTextContext& context);

// Power in tenths of a watt as the table shows it: "12.5" with the given separator.
std::string PowerText(std::uint16_t tenths, char decimalSeparator);

struct SummarySort {
    int column = kSerialColumn;
    bool ascending = true;
};

// The sort key of one unit in one column: a number, or for the mode and base-station
// columns a text compared without regard to case. Absent values count as 0 (text: empty);
// a unit whose clock has never been reported sorts below every clock difference.
struct SummaryKey {
    std::int64_t number = 0;
    std::string text;  // folded for comparison; used only by the text columns
};

bool IsTextSortColumn(int column);
SummaryKey SummarySortKey(const BUS_LORA& unit, int column, LocalSeconds now);

// The registry's units in the order of the sort. Units with equal keys keep their registry
// order; a column out of range compares every pair as equal.
std::vector<const BUS_LORA*> SortedUnits(const BUS_LORA_LIST& registry, const SummarySort& sort,
                                         LocalSeconds now);

// Units whose clock was more than 9 s off the PC's when they last reported it.
std::size_t CountClockErrors(const BUS_LORA_LIST& registry);

// A unit silent for at least the alarm period is shown in the alarm colour.
constexpr bool IsSilentTooLong(std::int64_t age, std::int64_t alarmPeriod) {
    return age >= alarmPeriod;
}

}  // namespace nocturna::views
