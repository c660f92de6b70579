/*
 * Lets a log table skip Qt's relayout when nothing that decides the layout has changed. Inputs
 * records 13 values; updateGeometries compares them with those of the last layout and returns,
 * sets only the vertical range, or lays out in full. Scroll-bar range changes are handled through
 * a queued connection by FollowRange, which asks for a layout only when a bar must appear or go,
 * or when the policy or style needs one every time.
 */
#include "views/LogTableView.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include "views/LogScrollBar.h"

namespace nocturna::views {

LogTableView::LogTableView(QWidget* parent) : QTableView(parent) {
    setVerticalScrollBar(new LogScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new LogScrollBar(Qt::Horizontal, this));
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        // Qt's own answer to a range change: lay the scroll bars out again, which raises
        // both, one above the other, and so repaints them and everything behind them. Should
        // a later Qt name it differently, the disconnection finds nothing and Qt's answer
        // stays, costly but right.
        disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()));
        // Because the connection is queued, FollowRange runs later from the event loop and reads
        // the bar's range as it stands then.
        connect(
            bar, &QScrollBar::rangeChanged, this, [this, bar] { FollowRange(*bar); },
            Qt::QueuedConnection);
    }
}

void LogTableView::FollowRange(QScrollBar& bar) {
    const Qt::ScrollBarPolicy policy =
        bar.orientation() == Qt::Vertical ? verticalScrollBarPolicy() : horizontalScrollBarPolicy();
    const bool transient = bar.style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, &bar);
    const bool needed = bar.minimum() < bar.maximum();
    const bool shown = bar.parentWidget() != nullptr && bar.parentWidget()->isVisibleTo(this);
    // For example, a range of 0..0 while the bar's container is visible gives needed false and
    // shown true, so the layout is redone to hide it.
    if (policy != Qt::ScrollBarAsNeeded || transient || needed != shown) {
        QEvent layout(QEvent::LayoutRequest);
        // The event is sent at once, not posted, so the layout runs before this call returns.
        QCoreApplication::sendEvent(this, &layout);
    }
}

namespace {

// Where the row count and the vertical header's length stand among the layout inputs.
constexpr std::size_t kRowCountInput = 0;
// These indices must match the order in Inputs: the row count is first, and the vertical header's
// length is ninth.
constexpr std::size_t kRowsLengthInput = 8;

}  // namespace

LogTableView::LayoutInputs LogTableView::Inputs() const {
    const QAbstractItemModel* rows = model();
    const QHeaderView* top = horizontalHeader();
    const QHeaderView* side = verticalHeader();
    // -1 marks a missing model or a hidden header, so changing from none to zero still counts as a
    // change.
    return {rows != nullptr ? rows->rowCount(rootIndex()) : -1,
            rows != nullptr ? rows->columnCount(rootIndex()) : -1,
            width(),
            height(),
            viewport()->width(),
            viewport()->height(),
            top->length(),
            top->isHidden() ? -1 : top->sizeHint().height(),
            side->length(),
            side->isHidden() ? -1 : side->sizeHint().width(),
            static_cast<int>(verticalScrollMode()),
            static_cast<int>(horizontalScrollMode()),
            static_cast<int>(layoutDirection())};
}

bool LogTableView::RowsOverflow() const {
    // The largest viewport, without scroll bars, is compared with the headers' full lengths, so
    // overflow in either direction counts.
    const QSize most = maximumViewportSize();
    return most.width() < horizontalHeader()->length() ||
           most.height() < verticalHeader()->length();
}

bool LogTableView::OnlyRowsChanged(const LayoutInputs& inputs) const {
    for (std::size_t i = 0; i < kLayoutInputs; ++i) {
        if (i != kRowCountInput && i != kRowsLengthInput && inputs[i] != laidOutFor_[i]) {
            return false;
        }
    }
    return true;
}

void LogTableView::SetRowRange() {
    const QHeaderView& rows = *verticalHeader();
    const int rowCount = rows.count();
    const int viewportHeight = viewport()->height();
    int rowsInViewport = 0;
    // This counts, from the last row upward, how many whole rows fit. For a viewport 100 high with
    // 22-pixel rows, 22, 44, 66 and 88 fit, and 110 stops the count at 4.
    for (int height = 0, row = rowCount - 1; row >= 0; --row) {
        const int logical = rows.logicalIndex(row);
        if (!rows.isSectionHidden(logical)) {
            height += rows.sectionSize(logical);
            if (height > viewportHeight) {
                break;
            }
            ++rowsInViewport;
        }
    }
    // This is at least 1, so the page step is never zero.
    rowsInViewport = std::max(rowsInViewport, 1);
    QScrollBar& bar = *verticalScrollBar();
    if (verticalScrollMode() == ScrollPerItem) {
        const int visibleRows = rowCount - rows.hiddenSectionCount();
        // In per-item mode, 50 visible rows with 4 fitting give a range of 0..46 and a page step
        // of 4.
        bar.setRange(0, visibleRows - rowsInViewport);
        bar.setPageStep(rowsInViewport);
        if (rowsInViewport >= visibleRows) {
            verticalHeader()->setOffset(0);
        }
        bar.setSingleStep(1);
    } else {
        bar.setPageStep(viewportHeight);
        bar.setRange(0, rows.length() - viewportHeight);
        // In per-pixel mode, a 100-pixel viewport with 4 rows fitting gives a single step of 100/5
        // = 20, never less than 2.
        bar.setSingleStep(std::max(viewportHeight / (rowsInViewport + 1), 2));
    }
}

void LogTableView::updateGeometries() {
    const LayoutInputs inputs = Inputs();
    if (laidOut_ && inputs == laidOutFor_) {
        return;
    }
    // Rows that overflowed the viewport before and still do leave the frame as it is; only
    // the vertical scroll range follows them.
    if (laidOut_ && overflowed_ && OnlyRowsChanged(inputs) && RowsOverflow()) {
        // The inputs are stored so that an identical next call returns at the first check.
        laidOutFor_ = inputs;
        SetRowRange();
        // This skips QTableView's own step, which sets the viewport margins and header geometry,
        // and runs only the item view's base step.
        QAbstractItemView::updateGeometries();
        return;
    }
    laidOut_ = true;
    laidOutFor_ = inputs;
    QTableView::updateGeometries();
    // This is recorded after each full layout, because the next call's shortcut depends on it.
    overflowed_ = RowsOverflow();
}

}  // namespace nocturna::views
