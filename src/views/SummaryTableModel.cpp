/*
 * A flat table model over the unit registry whose contents are fixed at each Refresh. Refresh
 * copies every unit's cell texts and its silence age into rows_, in the sort order. Text is the
 * one accessor for cell texts, used by data, RowOfSerial and ExportRows. data adds the column
 * colour or the alarm colours. The alarm period and colouring can change between refreshes; their
 * setters emit dataChanged so views repaint without a reset.
 */
#include "views/SummaryTableModel.h"

#include <algorithm>
#include <array>

#include "device/BusLoraList.h"

namespace nocturna::views {
namespace {

struct ColumnRgb {
    int red;
    int green;
    int blue;
};

// Column 0 is the fixed column of row numbers and keeps the window colour.
constexpr std::array<ColumnRgb, kSummaryColumnCount> kColumnColours{{
    {0, 0, 0},       {217, 255, 217}, {255, 255, 210}, {230, 242, 255}, {255, 232, 232},
    {204, 230, 230}, {255, 234, 213}, {226, 241, 241}, {193, 255, 193}, {196, 255, 255},
    {210, 233, 255}, {255, 225, 255}, {255, 215, 235}, {237, 237, 220}, {247, 247, 247},
    {255, 255, 255}, {255, 242, 242}, {255, 225, 210}, {198, 255, 255},
}};

// The explicit size converts the whole std::string as UTF-8.
QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Column 0 and columns out of range get an invalid QColor.
QColor SummaryTableModel::ColumnColour(int column) {
    if (column <= kRowNumberColumn || column >= kSummaryColumnCount) {
        return {};
    }
    const ColumnRgb& rgb = kColumnColours[static_cast<std::size_t>(column)];
    return QColor(rgb.red, rgb.green, rgb.blue);
}

SummaryTableModel::SummaryTableModel(QObject* parent, BUS_LORA_LIST& registry)
    : QAbstractTableModel(parent), registry_(registry) {}

// A valid parent has no rows, which keeps the model a flat table.
int SummaryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SummaryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kSummaryColumnCount;
}

QVariant SummaryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const int row = index.row();
    const int column = index.column();
    // Only the age column can show the alarm.
    const bool alarm = column == kAgeColumn && IsAlarm(row);
    switch (role) {
        case Qt::DisplayRole:
            return Q(Text(row, column));
        case Qt::BackgroundRole:
            if (alarm) {
                return AlarmColour();
            }
            // Without colouring every data cell takes the window colour, as column 0 does.
            return useColour_ && column != kRowNumberColumn ? QVariant(ColumnColour(column))
                                                            : QVariant();
        case Qt::ForegroundRole:
            return alarm ? QVariant(AlarmTextColour()) : QVariant();
        default:
            return {};
    }
}

// Only horizontal display headers have text; any other orientation or role gets nothing.
QVariant SummaryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return {};
    }
    const std::string_view header = SummaryColumnAt(section).header;
    return QString::fromUtf8(header.data(), static_cast<qsizetype>(header.size()));
}

Qt::ItemFlags SummaryTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // The row numbers are a fixed column: never the current cell.
    return index.column() == kRowNumberColumn ? Qt::ItemIsEnabled
                                              : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// The reset brackets the whole rebuild, so views never see a partly filled rows_. context_.now is
// set before the cell texts are made.
void SummaryTableModel::Refresh(LocalSeconds now) {
    beginResetModel();
    context_.now = now;
    const std::vector<const BUS_LORA*> units = SortedUnits(registry_, sort_, now);
    rows_.clear();
    rows_.reserve(units.size());
    for (const BUS_LORA* unit : units) {
        Row& row = rows_.emplace_back();
        // The age is computed once per unit and used both for the texts and for the alarm test.
        row.age = unit->SecondsSinceLastPacket(now);
        // The loop starts at the serial column, so texts[0] stays empty; Text computes the row
        // number instead.
        for (int column = kSerialColumn; column < kSummaryColumnCount; ++column) {
            row.texts[static_cast<std::size_t>(column)] =
                SummaryCellText(*unit, column, row.age, context_);
        }
    }
    clockErrors_ = CountClockErrors(registry_);
    endResetModel();
}

void SummaryTableModel::Clear() {
    beginResetModel();
    rows_.clear();
    clockErrors_ = 0;
    endResetModel();
}

// Only the age column can change colour. The emission is skipped for an empty table, where
// rowCount() - 1 would be -1.
void SummaryTableModel::SetAlarmPeriod(std::int64_t seconds) {
    alarmPeriod_ = seconds;
    if (!rows_.empty()) {
        emit dataChanged(index(0, kAgeColumn), index(rowCount() - 1, kAgeColumn));
    }
}

void SummaryTableModel::SetUseColour(bool on) {
    useColour_ = on;
    if (!rows_.empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

// Rows out of range give an empty string. A valid row in the row-number column gives row + 1, so
// row 0 shows "1".
std::string SummaryTableModel::Text(int row, int column) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    if (column == kRowNumberColumn) {
        return std::to_string(row + 1);
    }
    if (column < 0 || column >= kSummaryColumnCount) {
        return {};
    }
    return rows_[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)];
}

std::int64_t SummaryTableModel::AgeAt(int row) const {
    return row >= 0 && row < rowCount() ? rows_[static_cast<std::size_t>(row)].age : 0;
}

bool SummaryTableModel::IsAlarm(int row) const {
    return row >= 0 && row < rowCount() && IsSilentTooLong(AgeAt(row), alarmPeriod_);
}

// The search is a linear scan for an exact text match. For example, 42 matches "42" but not "042".
int SummaryTableModel::RowOfSerial(std::uint32_t serial) const {
    const std::string wanted = std::to_string(serial);
    for (int row = 0; row < rowCount(); ++row) {
        if (Text(row, kSerialColumn) == wanted) {
            return row;
        }
    }
    return -1;
}

// The header row comes first, then each row through Text, so the row numbers are exported too.
GridRows SummaryTableModel::ExportRows() const {
    GridRows table;
    table.reserve(rows_.size() + 1);
    std::vector<std::string>& header = table.emplace_back();
    for (int column = 0; column < kSummaryColumnCount; ++column) {
        header.emplace_back(SummaryColumnAt(column).header);
    }
    for (int row = 0; row < rowCount(); ++row) {
        std::vector<std::string>& cells = table.emplace_back();
        for (int column = 0; column < kSummaryColumnCount; ++column) {
            cells.push_back(Text(row, column));
        }
    }
    return table;
}

// The loop skips the row-number column and columns with growMargin 0, so they stay 0.
std::vector<int> SummaryTableModel::WidestTexts(
    const std::function<int(std::string_view)>& measure) const {
    std::vector<int> widest(kSummaryColumnCount, 0);
    for (const Row& row : rows_) {
        for (int column = kSerialColumn; column < kSummaryColumnCount; ++column) {
            if (SummaryColumnAt(column).growMargin == 0) {
                continue;
            }
            int& best = widest[static_cast<std::size_t>(column)];
            best = std::max(best, measure(row.texts[static_cast<std::size_t>(column)]));
        }
    }
    return widest;
}

}  // namespace nocturna::views
