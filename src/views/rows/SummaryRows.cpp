/*
 * Turns each unit of the registry into the summary table's cell texts and sort keys, and orders
 * the registry for display. A fixed table of column descriptions gives the window each header, a
 * sample text for its starting width and a margin for growing it. SortedUnits orders the units by
 * one column at the refresh time, and SummaryCellText gives the text of each cell. Both take a
 * unit's first listed reception as its RSSI, SNR and gateway. CountClockErrors uses the same clock
 * difference that the clock column sorts by.
 */
#include "views/rows/SummaryRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "device/BusLoraList.h"
#include "views/rows/TextNoCase.h"

namespace nocturna::views {
namespace {

// Grown columns get this much room beside their widest text; the age column less.
constexpr int kGrowMargin = 16;
constexpr int kAgeGrowMargin = 8;

// One entry per SummaryColumn value, in the same order, so a column number indexes it directly.
// The array's size is kSummaryColumnCount, so the compiler refuses a longer list. A margin of 0
// keeps the column at its sample width.
constexpr std::array<SummaryColumnInfo, kSummaryColumnCount> kColumns{{
    {"  №пп  ", "  99999  ", 0},
    {"S/N", "  99999  ", 0},
    // The first letter is the Latin capital T, as the operators know the header.
    {"Tип", "  Тип  ", 0},
    {"ПО", "  0000  ", 0},
    {"Посл.", "  0000  ", kAgeGrowMargin},
    {"Время", "  0000  ", kGrowMargin},
    {"Пак.", " 00000 ", kGrowMargin},
    {"Срв.", "999999999", kGrowMargin},
    {"Период", "  Период  ", kGrowMargin},
    {"Режим", "   Расписание   ", kGrowMargin},
    {"Димм", "  Димм  ", kGrowMargin},
    {"U", "  000  ", kGrowMargin},
    {"I", "  000  ", kGrowMargin},
    {"P", "  000  ", kGrowMargin},
    {"SRV", "  SRV  ", kGrowMargin},
    {"LBS", "                      ", kGrowMargin},
    {"Ур.", "  -999   ", kGrowMargin},
    {"SNR", "  +9.9   ", kGrowMargin},
    {"DR", " DR ", 0},
}};
// Returned for columns out of range: empty header and width sample, and a margin of 0.
constexpr SummaryColumnInfo kNoColumn{};

// A unit clock more than this many seconds off counts as a time error in the status bar.
constexpr std::int64_t kClockErrorLimit = 9;
// The SNR sorts by hundredths of a dB.
constexpr double kSnrKeyScale = 100.0;
// Power is counted in tenths of a watt, so dividing by 10 splits it into whole watts and the
// tenth.
constexpr std::uint16_t kTenths = 10;
// A unit whose clock has never been reported sorts below every clock difference.
constexpr std::int64_t kNoClock = std::numeric_limits<std::int64_t>::min();

template <typename T>
std::string Received(const Reported<T>& value) {
    // An unreported value shows as an empty cell, whatever its stored value is.
    return value.received ? std::to_string(value.value) : std::string{};
}

template <typename T>
std::int64_t ReceivedOrZero(const Reported<T>& value) {
    // For sorting, an unreported value ranks together with a reported 0.
    return value.received ? static_cast<std::int64_t>(value.value) : 0;
}

// The base station listed first for the unit's last packet, or none.
const Reception* FirstReception(const BUS_LORA& unit) {
    // With no reception there is no RSSI, SNR or gateway; callers check for null and fall back to
    // 0 or to empty text.
    return unit.receptionCount > 0 ? &unit.receptions.front() : nullptr;
}

std::int64_t ClockDifference(const BUS_LORA& unit) {
    // The unit's reported time minus pcTimeAtReport, in seconds. A unit at 1010 against 1000 gives
    // 10, which is above kClockErrorLimit, so CountClockErrors counts it; 1009 gives 9 and does
    // not count.
    return static_cast<std::int64_t>(unit.unitTime.value) - unit.pcTimeAtReport;
}

std::int64_t SnrKey(double snr) {
    // Truncated toward zero; a value no number can hold counts as none.
    if (!std::isfinite(snr)) {
        return 0;
    }
    constexpr double kLimit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    // Scaled by 100 and cast: 7.259 dB gives 725 and -3.5 gives -350. Clamping to the int32 range
    // first keeps a huge SNR within what the cast to int64 can hold.
    return static_cast<std::int64_t>(std::clamp(snr * kSnrKeyScale, -kLimit, kLimit));
}

// Gives the numeric key for every column except mode and gateway, which SummarySortKey compares as
// text; those columns and columns out of range give 0 here. The row-number column has no value of
// its own and sorts like the serial column.
std::int64_t NumberKey(const BUS_LORA& unit, int column, LocalSeconds now) {
    const Reception* first = FirstReception(unit);
    switch (column) {
        case kRowNumberColumn:
        case kSerialColumn:
            return unit.SerialNumber();
        case kTypeColumn:
            return ReceivedOrZero(unit.type);
        case kVersionColumn:
            return ReceivedOrZero(unit.version);
        case kAgeColumn:
            return unit.SecondsSinceLastPacket(now);
        case kClockColumn:
            // kNoClock keeps a clock that was never reported apart from an exact clock, whose
            // difference is 0.
            return unit.unitTime.received ? ClockDifference(unit) : kNoClock;
        case kPacketsColumn:
            return unit.packetCount;
        case kFrameCounterColumn:
            return unit.frameCounter;
        case kPeriodColumn:
            return unit.clockReportInterval;
        case kDimmingColumn:
            return ReceivedOrZero(unit.dimming);
        case kVoltageColumn:
            return ReceivedOrZero(unit.voltage);
        case kCurrentColumn:
            return ReceivedOrZero(unit.current);
        case kPowerColumn:
            return ReceivedOrZero(unit.power);
        case kStationsColumn:
            return unit.receptionCount;
        case kRssiColumn:
            return first != nullptr ? first->rssi : 0;
        case kSnrColumn:
            return first != nullptr ? SnrKey(first->snr) : 0;
        case kDataRateColumn:
            return unit.dataRate;
        default:
            return 0;
    }
}

std::string GatewayOf(const BUS_LORA& unit) {
    const Reception* first = FirstReception(unit);
    return first != nullptr ? GatewayText(first->gateway) : std::string{};
}

}  // namespace

const SummaryColumnInfo& SummaryColumnAt(int column) {
    if (column < 0 || column >= kSummaryColumnCount) {
        return kNoColumn;
    }
    return kColumns[static_cast<std::size_t>(column)];
}

// Splits the tenths into whole watts and one digit: 125 gives "12", the separator, then "5"; 7
// gives "0.7"; 65535 gives "6553.5".
std::string PowerText(std::uint16_t tenths, char decimalSeparator) {
    // Whole tenths are exact in integers: no rounding of 0.1 steps can creep in.
    return std::to_string(tenths / kTenths) + decimalSeparator + std::to_string(tenths % kTenths);
}

// Each case formats the same field that NumberKey sorts by, so a column's text and its order
// agree. Absent values and a missing reception give empty text, although they sort as 0.
std::string SummaryCellText(const BUS_LORA& unit, int column, std::int64_t age,
                            const SummaryTextContext& context) {
    const Reception* first = FirstReception(unit);
    switch (column) {
        case kSerialColumn:
            return std::to_string(unit.SerialNumber());
        case kTypeColumn:
            return Received(unit.type);
        case kVersionColumn:
            return unit.VersionText();
        case kAgeColumn:
            // AgeText gets the moment `age` seconds after the last packet, which is the refresh
            // time at which the age was measured: a last packet at 1000 and an age of 30 pass
            // 1030.
            return unit.AgeText(unit.lastPacketTime + age);
        case kClockColumn:
            return unit.ClockErrorText(context.now);
        case kPacketsColumn:
            return std::to_string(unit.packetCount);
        case kFrameCounterColumn:
            return std::to_string(unit.frameCounter);
        case kPeriodColumn:
            // A period of 0 is shown blank, not as "0".
            return unit.clockReportInterval != 0 ? std::to_string(unit.clockReportInterval)
                                                 : std::string{};
        case kModeColumn:
            return unit.ModeText();
        case kDimmingColumn:
            return Received(unit.dimming);
        case kVoltageColumn:
            return Received(unit.voltage);
        case kCurrentColumn:
            return Received(unit.current);
        case kPowerColumn:
            // For example, 125 tenths with ',' as separator shows "12,5".
            return unit.power.received ? PowerText(unit.power.value, context.decimalSeparator)
                                       : std::string{};
        case kStationsColumn:
            return std::to_string(unit.receptionCount);
        case kGatewayColumn:
            return GatewayOf(unit);
        case kRssiColumn:
            return first != nullptr ? RssiText(first->rssi) : std::string{};
        case kSnrColumn:
            return first != nullptr ? SnrText(first->snr, context.decimalSeparator) : std::string{};
        case kDataRateColumn:
            return std::to_string(unit.dataRate);
        default:
            return {};
    }
}

bool IsTextSortColumn(int column) {
    return column == kModeColumn || column == kGatewayColumn;
}

// Fills only one field: folded text for the mode and gateway columns, so that case does not change
// the order, and the number for every other column. The unused field keeps its default.
SummaryKey SummarySortKey(const BUS_LORA& unit, int column, LocalSeconds now) {
    SummaryKey key;
    if (column == kModeColumn) {
        key.text = FoldCase(unit.ModeText());
    } else if (column == kGatewayColumn) {
        key.text = FoldCase(GatewayOf(unit));
    } else {
        key.number = NumberKey(unit, column, now);
    }
    return key;
}

std::vector<const BUS_LORA*> SortedUnits(const BUS_LORA_LIST& registry, const SummarySort& sort,
                                         LocalSeconds now) {
    const std::size_t count = registry.Count();
    std::vector<const BUS_LORA*> units(count);
    for (std::size_t i = 0; i < count; ++i) {
        units[i] = registry.Item(i);
    }
    // For a column out of range no keys are built, and the registry order is returned as it is.
    if (sort.column < 0 || sort.column >= kSummaryColumnCount) {
        return units;
    }
    // Keys are taken once per unit, not once per comparison.
    std::vector<SummaryKey> keys(count);
    for (std::size_t i = 0; i < count; ++i) {
        keys[i] = SummarySortKey(*units[i], sort.column, now);
    }
    // The sort moves indices into keys and units, so each key stays matched to its unit without
    // copying strings during the sort.
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    const bool text = IsTextSortColumn(sort.column);
    const auto less = [&keys, text](std::size_t a, std::size_t b) {
        return text ? keys[a].text < keys[b].text : keys[a].number < keys[b].number;
    };
    // For descending order the comparator's arguments are swapped rather than the ascending result
    // being reversed, so equal keys still keep registry order. Units A, B and C with 2, 7 and 2
    // packets sort descending as B, A, C.
    if (sort.ascending) {
        std::stable_sort(order.begin(), order.end(), less);
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [&less](std::size_t a, std::size_t b) { return less(b, a); });
    }
    std::vector<const BUS_LORA*> sorted(count);
    for (std::size_t i = 0; i < count; ++i) {
        sorted[i] = units[order[i]];
    }
    return sorted;
}

// Every unit in the registry is checked on each call, whatever the table's sort. A difference of
// exactly 9 s either way is not an error; 10 s is.
std::size_t CountClockErrors(const BUS_LORA_LIST& registry) {
    std::size_t errors = 0;
    for (std::size_t i = 0; i < registry.Count(); ++i) {
        // A clock never reported has both times at 0 and does not count.
        if (std::abs(ClockDifference(*registry.Item(i))) > kClockErrorLimit) {
            ++errors;
        }
    }
    return errors;
}

}  // namespace nocturna::views
