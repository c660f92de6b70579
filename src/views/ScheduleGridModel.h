#pragma once

#include <functional>

#include <QAbstractTableModel>
#include <QColor>

#include "views/schedule/ScheduleGrid.h"

namespace nocturna::views {

// A schedule grid shown in a table view: view row r is grid row r + 1 (the grid's header
// row is the view's header). The model reads the grid the window keeps; the window tells it
// when the texts changed. The colours come from the window: one for a row's cells, one for
// its fixed day-number cell.
class ScheduleGridModel final : public QAbstractTableModel {
  public:
    struct Look {
        std::function<QColor(int gridRow)> rowColour;
        std::function<QColor(int gridRow)> fixedColour;
    };

    ScheduleGridModel(QObject* parent, const ScheduleGrid& grid, Look look);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static int GridRow(const QModelIndex& index) { return index.row() + kFirstDayRow; }
    QModelIndex IndexOf(int gridRow, int column) const {
        return index(gridRow - kFirstDayRow, column);
    }

    // Everything changed (texts or colours), or one row.
    void AllChanged();
    void RowChanged(int gridRow);

  private:
    const ScheduleGrid& grid_;
    Look look_;
};

}  // namespace nocturna::views
