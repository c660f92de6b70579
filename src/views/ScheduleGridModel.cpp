/*
 * Shows a ScheduleGrid as a flat Qt table without copying it. Each call reads the grid's texts and
 * asks the window's colour callbacks afresh, so a change shows only after AllChanged or RowChanged
 * signals it.
 */
#include "views/ScheduleGridModel.h"

#include "ui/QtText.h"

namespace nocturna::views {

ScheduleGridModel::ScheduleGridModel(QObject* parent, const ScheduleGrid& grid, Look look)
    : QAbstractTableModel(parent), grid_(grid), look_(std::move(look)) {}

int ScheduleGridModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a child index, which a flat table never has.
    return parent.isValid() ? 0 : kLastDayRow;
}

int ScheduleGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kScheduleColumns;
}

QVariant ScheduleGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const int row = GridRow(index);
    switch (role) {
        case Qt::DisplayRole:
            return app::Q(grid_.Cell(row, index.column()));
        case Qt::TextAlignmentRole:
            return Qt::AlignCenter;
        case Qt::BackgroundRole:
            if (index.column() == kDayNumberColumn) {
                // The day-number column takes the fixed colour and the other columns the row
                // colour; a missing callback gives no colour, which the delegate paints white.
                return look_.fixedColour ? look_.fixedColour(row) : QVariant();
            }
            return look_.rowColour ? look_.rowColour(row) : QVariant();
        default:
            return {};
    }
}

QVariant ScheduleGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return app::Q(grid_.Cell(kHeaderRow, section));
    }
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) {
        // Vertical headers number grid rows, so the first view row reads kFirstDayRow.
        return section + kFirstDayRow;
    }
    return {};
}

void ScheduleGridModel::AllChanged() {
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void ScheduleGridModel::RowChanged(int gridRow) {
    // Rows that are not day rows, such as the header row, have no view index and are ignored.
    if (IsDayRow(gridRow)) {
        emit dataChanged(IndexOf(gridRow, 0), IndexOf(gridRow, kScheduleColumns - 1));
    }
}

}  // namespace nocturna::views
