/*
 * Holds the fixed layout of a meter's value grid and turns a cell into its caption, its value's
 * name, its formatted value or its time. Row 0 holds the headers and column 0 the captions. Each
 * further row comes from kRows, whose codes go through MeterValueIndex to pick a slot in the
 * meter's values. Every lookup checks its row and column first and returns an empty result outside
 * the value cells.
 */
#include "views/lbs/MeterGrid.h"

#include <array>
#include <cmath>

#include "storage/TextCodecs.h"

namespace nocturna::app {
namespace {

// Column 0 is the caption, so the codes and names arrays have one entry for each remaining column,
// А through Сумма.
constexpr int kValueColumns = kMeterGridColumns - 1;

// One grid row: its caption, the value codes of columns А, B, C and "Сумма" (empty: no
// value), their names when clicked, and the decimal pattern.
struct MeterRow {
    std::string_view caption;
    std::array<std::string_view, kValueColumns> codes;
    std::array<std::string_view, kValueColumns> names;
    std::string_view format;
};

// Column А is the Cyrillic letter; B and C are Latin, as the meters' own labels have them.
constexpr std::array<std::string_view, kMeterGridColumns> kHeaders = {"Параметр", "А", "B", "C",
                                                                      "Сумма"};

constexpr std::string_view kEnergyActiveName = "Энергия активная прямая";
constexpr std::string_view kEnergyReactiveName = "Энергия реактивная прямая";

constexpr std::array<MeterRow, kMeterGridRows - 1> kRows = {{
    {"Напряжения, [В]",
     {"UA", "UB", "UC", ""},
     {"Напряжение А", "Напряжение B", "Напряжение C", ""},
     "0.0"},
    {"Токи, [A]", {"IA", "IB", "IC", ""}, {"Ток А", "Ток B", "Ток C", ""}, "0.00"},
    {"Активная мощность, [Вт]",
     {"PA", "PB", "PC", "PS"},
     {"Акт. мощность А", "Акт. мощность B", "Акт. мощность C", "Акт. мощность сумма"},
     "0.0"},
    // "A" of the phase-A name is Latin in this row only.
    {"Реактивная мощность, [вар]",
     {"QA", "QB", "QC", "QS"},
     {"Реакт. мощность A", "Реакт. мощность B", "Реакт. мощность C", "Реакт. мощность сумма"},
     "0.0"},
    {"Коэффициент мощности",
     {"COSA", "COSB", "COSC", "COSS"},
     {"Коэф. мощности А", "Коэф. мощности B", "Коэф. мощности C", "Коэф. мощности сумма"},
     "0.0##"},
    {"Энергия по сумме тарифов активная прямая, [кВт·ч]",
     {"", "", "", "ESAP"},
     {kEnergyActiveName, kEnergyActiveName, kEnergyActiveName, kEnergyActiveName},
     "0.0"},
    {"Энергия по сумме тарифов рактивная прямая, [квар·ч]",
     {"", "", "", "ESRP"},
     {kEnergyReactiveName, kEnergyReactiveName, kEnergyReactiveName, kEnergyReactiveName},
     "0.0"},
}};

// Grid row 1 is kRows[0], so row 2 is the currents row. Row 0, the headers, and any row past the
// table give null.
const MeterRow* RowAt(int row) {
    return row >= 1 && row < kMeterGridRows ? &kRows[static_cast<std::size_t>(row - 1)] : nullptr;
}

}  // namespace

std::string_view MeterGridFixedText(int row, int column) {
    if (row == 0 && column >= 0 && column < kMeterGridColumns) {
        return kHeaders[static_cast<std::size_t>(column)];
    }
    if (column == 0) {
        if (const MeterRow* meterRow = RowAt(row)) {
            return meterRow->caption;
        }
    }
    return {};
}

bool IsMeterGridValueCell(int row, int column) {
    return RowAt(row) != nullptr && column >= 1 && column < kMeterGridColumns;
}

std::string_view MeterGridWidestCaption() {
    return kRows.back().caption;
}

std::optional<std::size_t> MeterGridValueIndex(int row, int column) {
    if (!IsMeterGridValueCell(row, column)) {
        return std::nullopt;
    }
    const std::string_view code = RowAt(row)->codes[static_cast<std::size_t>(column - 1)];
    // An empty code marks a cell without a value, such as the Сумма cell of the voltage row, so no
    // lookup is made for it.
    if (code.empty()) {
        return std::nullopt;
    }
    return MeterValueIndex(code);
}

std::string_view MeterGridValueName(int row, int column) {
    if (!IsMeterGridValueCell(row, column)) {
        return {};
    }
    return RowAt(row)->names[static_cast<std::size_t>(column - 1)];
}

std::string MeterGridText(const LBS_METER& meter, int row, int column, char decimalSeparator) {
    const std::optional<std::size_t> index = MeterGridValueIndex(row, column);
    if (!index) {
        return {};
    }
    const double value = meter.values[*index].value;
    // NaN or infinity is shown as the no-number text rather than being formatted with the row's
    // pattern.
    if (!std::isfinite(value)) {
        return std::string(kNoNumberText);
    }
    return FormatDecimal(value, RowAt(row)->format, decimalSeparator);
}

std::int32_t MeterGridValueTime(const LBS_METER& meter, int row, int column) {
    // For example, row 6, column 1 has an empty code but the name Энергия активная прямая, so its
    // time comes from column 4, code ESAP. The voltage row's Сумма cell has neither a code nor a
    // name and gives 0.
    std::optional<std::size_t> index = MeterGridValueIndex(row, column);
    // An energy row names its one value in every column.
    if (!index && !MeterGridValueName(row, column).empty()) {
        index = MeterGridValueIndex(row, kMeterGridColumns - 1);
    }
    return index ? meter.values[*index].time : 0;
}

}  // namespace nocturna::app
