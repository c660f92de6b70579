/*
 * Table model over string rows shaped like the CSV export. The column headers come from the CSV
 * header of the current kind. SetRows swaps kind, header and rows inside one model reset, so views
 * never see them out of step.
 */
#include "views/history/HistoryTableModel.h"

#include "history/HistoryCsv.h"

namespace nocturna::views {

HistoryTableModel::HistoryTableModel(QObject* parent)
    : QAbstractTableModel(parent), header_(HistoryCsvHeader(kind_)) {}

void HistoryTableModel::SetRows(HistoryKind kind, std::vector<std::vector<std::string>> rows) {
    beginResetModel();
    kind_ = kind;
    header_ = HistoryCsvHeader(kind);
    rows_ = std::move(rows);
    endResetModel();
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invalid root index has rows or columns.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(header_.size());
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    // A row shorter than the header shows empty cells rather than reading past its end.
    return column < row.size() ? QString::fromStdString(row[column]) : QString();
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        static_cast<std::size_t>(section) >= header_.size()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return QString::fromStdString(header_[static_cast<std::size_t>(section)]);
}

}  // namespace nocturna::views
