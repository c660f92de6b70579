/*
 * Serves the rows the join window shows as a flat table: the cell text comes from JoinCellText,
 * and a green background comes from StartsDay. Rows arrive one at a time through Append, with
 * insert notifications, or are replaced wholesale through Reset; Clear is an empty Reset.
 * ExportRows produces a header row followed by one row per record, using the same cell text the
 * grid shows.
 */
#include "views/JoinModel.h"

#include "views/PacketModels.h"
#include "views/rows/JoinRows.h"

namespace nocturna::views {

JoinModel::JoinModel(QObject* parent) : QAbstractTableModel(parent) {}

int JoinModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent has no child rows.
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int JoinModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kJoinColumnCount;
}

QVariant JoinModel::data(const QModelIndex& index, int role) const {
    // A row past the end returns an empty variant instead of indexing records_.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return QtText(JoinCellText(records_, row, index.column()));
        case Qt::BackgroundRole: {
            const QColor colour = RowColour(index);
            // An invalid colour becomes an empty variant, so the view paints its own background.
            return colour.isValid() ? QVariant(colour) : QVariant();
        }
        case Qt::ForegroundRole:
            return ForegroundOn(RowColour(index));
        default:
            return {};
    }
}

QVariant JoinModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The vertical header gets no text from the model.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return {};
    }
    return QtText(std::string(JoinColumnAt(section).header));
}

Qt::ItemFlags JoinModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // The number column is enabled but not selectable, so a selected row leaves its number
    // unhighlighted.
    return index.column() == kJoinNumberColumn ? Qt::ItemIsEnabled
                                               : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QColor JoinModel::RowColour(const QModelIndex& index) const {
    // The row numbers keep the window colour, like the header.
    return index.column() != kJoinNumberColumn &&
                   StartsDay(records_, static_cast<std::size_t>(index.row()))
               ? DayStartColour()
               : QColor();
}

void JoinModel::Append(const JoinRecord& record) {
    const int row = rowCount();
    // The new row is inserted at the old count, so for 5 records, row 5 is inserted, as the last
    // row.
    beginInsertRows({}, row, row);
    records_.push_back(record);
    endInsertRows();
}

void JoinModel::Reset(std::vector<JoinRecord> records) {
    beginResetModel();
    records_ = std::move(records);
    endResetModel();
}

void JoinModel::Clear() {
    Reset({});
}

std::string JoinModel::Text(int row, int column) const {
    // A negative row gives an empty string rather than wrapping to a huge index.
    return row < 0 ? std::string() : JoinCellText(records_, static_cast<std::size_t>(row), column);
}

GridRows JoinModel::ExportRows() const {
    GridRows table;
    // The first row of the exported table holds the column headers.
    std::vector<std::string>& header = table.emplace_back();
    for (int column = 0; column < kJoinColumnCount; ++column) {
        header.emplace_back(JoinColumnAt(column).header);
    }
    for (int row = 0; row < rowCount(); ++row) {
        std::vector<std::string>& cells = table.emplace_back();
        for (int column = 0; column < kJoinColumnCount; ++column) {
            cells.push_back(Text(row, column));
        }
    }
    return table;
}

}  // namespace nocturna::views
