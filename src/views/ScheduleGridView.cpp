/*
 * Paints and drives the schedule table. A delegate fills each cell flat with the model's colour.
 * The view sizes its columns to its own width, and it passes Enter, Delete, select-all and double
 * clicks to the window's callbacks instead of editing in place. It reports the current and
 * selected grid rows, converted through the model, and can move to a row or select every day.
 */
#include "views/ScheduleGridView.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "views/GridPainting.h"
#include "views/ScheduleGridModel.h"

namespace nocturna::views {
namespace {

// The day-number column is as wide as this text.
constexpr const char* kNumberColumnSample = "0036600";
constexpr int kMinColumnWidth = 20;

}  // namespace

QColor ScheduleCellDelegate::SelectionColour() {
    return QColor(0, 0, 255);
}

void ScheduleCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // A cell without a model colour is painted white.
    const QVariant colour = index.data(Qt::BackgroundRole);
    const QColor cell = colour.isValid() ? colour.value<QColor>() : QColor(Qt::white);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // save and restore keep this cell's pen and font from reaching the next cell painted.
    painter->save();
    painter->fillRect(option.rect, selected ? SelectionColour() : cell);
    painter->setPen(selected ? cell : QColor(Qt::black));
    painter->setFont(option.font);
    painter->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

ScheduleGridView::ScheduleGridView(QWidget* parent, ScheduleGridModel& model, int reservedWidth)
    : QTableView(parent), model_(model), reservedWidth_(reservedWidth) {
    setModel(&model_);
    setItemDelegate(new ScheduleCellDelegate(this));
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // With no edit triggers, cells change only through onEdit, onEnter and onDelete.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The columns are sized to fit the viewport, so no horizontal bar is needed; the vertical bar
    // is always shown, so the viewport width does not change when the rows start to overflow.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalHeader()->hide();
    const int rowHeight = GridRowHeight(font());
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setFixedHeight(rowHeight + 2);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    // The header row is one of the grid's fixed cells.
    horizontalHeader()->setStyleSheet(
        "QHeaderView::section { background-color: rgb(239, 239, 239); color: black;"
        " border: none; border-right: 1px solid rgb(200, 200, 200);"
        " border-bottom: 1px solid rgb(200, 200, 200); }");
}

void ScheduleGridView::ResizeColumns() {
    const int first = QFontMetrics(font()).horizontalAdvance(kNumberColumnSample);
    // Example: an 800 px viewport, a 60 px first column and 40 px reserved leave 700 px, and with
    // ten other columns each gets 70. The remainder of the division stays unused, and a narrow
    // view still gives each column 20 px.
    const int rest = viewport()->width() - first - reservedWidth_;
    const int each = std::max(rest / (kScheduleColumns - 1), kMinColumnWidth);
    horizontalHeader()->resizeSection(kDayNumberColumn, first);
    for (int column = 1; column < kScheduleColumns; ++column) {
        horizontalHeader()->resizeSection(column, each);
    }
}

void ScheduleGridView::resizeEvent(QResizeEvent* event) {
    // The base class runs first so the viewport already has its new width.
    QTableView::resizeEvent(event);
    ResizeColumns();
}

std::optional<RowRange> ScheduleGridView::SelectedRows() const {
    const QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty()) {
        const auto row = CurrentGridRow();
        return row ? std::optional<RowRange>(RowRange{*row, *row}) : std::nullopt;
    }
    // The range starts inverted, first at the last day row and last at the first, so the first
    // cell sets both ends; cells on grid rows 5 to 9 give {5, 9}.
    RowRange rows{kLastDayRow, kFirstDayRow};
    for (const QModelIndex& cell : cells) {
        rows.first = std::min(rows.first, ScheduleGridModel::GridRow(cell));
        rows.last = std::max(rows.last, ScheduleGridModel::GridRow(cell));
    }
    return rows;
}

std::optional<int> ScheduleGridView::CurrentGridRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? std::optional<int>(ScheduleGridModel::GridRow(current))
                             : std::nullopt;
}

int ScheduleGridView::CurrentColumn() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : -1;
}

void ScheduleGridView::GoToRow(int gridRow) {
    if (!IsDayRow(gridRow)) {
        return;
    }
    // The current column is kept when it is an entry column; otherwise, including when there is no
    // current cell (-1), the first entry column is used.
    const int column = IsEntryColumn(CurrentColumn()) ? CurrentColumn() : kFirstEntryColumn;
    const QModelIndex cell = model_.IndexOf(gridRow, column);
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    scrollTo(cell, QAbstractItemView::PositionAtCenter);
}

void ScheduleGridView::SelectAllDays() {
    const QItemSelection all(model_.IndexOf(kFirstDayRow, kDayNumberColumn),
                             model_.IndexOf(kLastDayRow, kLastEntryColumn));
    selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
}

void ScheduleGridView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Each key is taken only when its callback is set; otherwise the table's own handling runs.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && onEnter) {
        onEnter();
        return;
    }
    if (key == Qt::Key_Delete && onDelete) {
        onDelete();
        return;
    }
    // The grid's own select-all would take the date column too.
    if (event->matches(QKeySequence::SelectAll) && onSelectAll) {
        onSelectAll();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ScheduleGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex cell = indexAt(event->position().toPoint());
    if (cell.isValid() && onEdit) {
        // The double-clicked cell becomes current first, so commands that read the current cell
        // agree with the one being edited.
        setCurrentIndex(cell);
        onEdit(cell);
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

}  // namespace nocturna::views
