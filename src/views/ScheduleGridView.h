#pragma once

#include <functional>
#include <optional>

#include <QStyledItemDelegate>
#include <QTableView>

#include "views/schedule/UnitScheduleEditing.h"

namespace nocturna::views {

class ScheduleGridModel;

// The schedule grids' cells: each filled flat with its colour, the text centred; a selected
// cell is blue with its text in the cell's own colour, so the row's mark stays readable.
class ScheduleCellDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The blue of selected cells.
    static QColor SelectionColour();

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The table of a schedule window: one line per day, the day-number column as wide as
// "0036600" and the other columns sharing the rest of the width. Cells are never edited in
// place: a double click (and, where the window wants it, Enter) asks the window to edit the
// cell, Delete to clear it.
class ScheduleGridView final : public QTableView {
  public:
    // reservedWidth: pixels of the width the columns leave free.
    ScheduleGridView(QWidget* parent, ScheduleGridModel& model, int reservedWidth);

    // The window's answers to the operator's keys and clicks on a cell; empty: ignored.
    std::function<void(const QModelIndex& cell)> onEdit;
    std::function<void()> onEnter;
    std::function<void()> onDelete;
    std::function<void()> onSelectAll;

    // The grid rows of the selection (of the current cell without one); none without either.
    std::optional<RowRange> SelectedRows() const;
    // The current cell's grid row and column; none without a current cell.
    std::optional<int> CurrentGridRow() const;
    int CurrentColumn() const;
    // Makes the row current (in the current column, else the first time column) and shows it.
    void GoToRow(int gridRow);
    // Columns 0 to 10 of every day row.
    void SelectAllDays();
    // The width of column 0 and of each other column for the view's current width.
    void ResizeColumns();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    ScheduleGridModel& model_;
    int reservedWidth_;
};

}  // namespace nocturna::views
