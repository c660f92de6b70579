/*
 * Adapts the meter parameter grid to Qt's table model. Header and caption texts come from
 * MeterGridFixedText, and value-cell texts come from MeterGridText over the record that meter_
 * points to, using the separator fixed at construction. The model only holds a pointer to the
 * record, so SetMeter and Refresh are how attached views learn that the shown values changed.
 */
#include "views/lbs/MeterGridModel.h"

#include <QApplication>
#include <QPalette>

#include "ui/QtText.h"
#include "views/lbs/MeterGrid.h"

namespace nocturna::app {

MeterGridModel::MeterGridModel(QObject* parent, char decimalSeparator)
    : QAbstractTableModel(parent), decimalSeparator_(decimalSeparator) {}

void MeterGridModel::SetMeter(const LBS_METER* meter) {
    meter_ = meter;
    Refresh();
}

// Row 0 and column 0 hold fixed texts that never depend on the meter, so only the value area from
// (1,1) to (7,4) is reported as changed.
void MeterGridModel::Refresh() {
    emit dataChanged(index(1, 1), index(kMeterGridRows - 1, kMeterGridColumns - 1));
}

QString MeterGridModel::Text(int row, int column) const {
    if (!IsMeterGridValueCell(row, column)) {
        return Q(MeterGridFixedText(row, column));
    }
    // Without a meter every value cell is blank, while the headers and captions stay visible.
    return meter_ != nullptr ? Q(MeterGridText(*meter_, row, column, decimalSeparator_))
                             : QString();
}

int MeterGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kMeterGridRows;
}

int MeterGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kMeterGridColumns;
}

QVariant MeterGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const bool value = IsMeterGridValueCell(index.row(), index.column());
    switch (role) {
        case Qt::DisplayRole:
            return Text(index.row(), index.column());
        case Qt::TextAlignmentRole:
            // Row captions start near the left edge; everything else is centred.
            return index.column() == 0 && index.row() > 0 ? QVariant(Qt::AlignLeft)
                                                          : QVariant(Qt::AlignCenter);
        case Qt::BackgroundRole:
            // Value cells take the grid colour of the theme, fixed cells the window's.
            return value ? QVariant(QApplication::palette().color(QPalette::Base)) : QVariant();
        case Qt::ForegroundRole:
            return value ? QVariant(QApplication::palette().color(QPalette::Text)) : QVariant();
        default:
            return {};
    }
}

// Fixed cells are enabled but not selectable, so only value cells can be selected and clicked.
Qt::ItemFlags MeterGridModel::flags(const QModelIndex& index) const {
    if (IsMeterGridValueCell(index.row(), index.column())) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    return Qt::ItemIsEnabled;
}

}  // namespace nocturna::app
