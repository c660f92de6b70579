#pragma once

#include <array>

#include <QTableView>

class QScrollBar;

namespace nocturna::views {

// The table of a log window, laid out as rarely as a log's traffic allows.
// - Qt lays a table's frame out again after every change of its rows: it sets the viewport
//   margins, which raises the two scroll bars' containers one above the other in turn, so
//   both scroll bars, the frame and the window behind them are repainted though nothing
//   there has changed. This table lays its frame out only when something that decides the
//   layout has changed: the column count, its own and its viewport's size (a scroll bar
//   came or went), the headers' lengths and visibility, or the row count while the rows
//   decide the viewport's size. A full log
//   (a row dropped for every new one) is not laid out at all; a filling one, whose rows
//   overflow the viewport, only has its vertical scroll range set.
// - Qt lays the frame out for every range change of a scroll bar too; this table does only
//   when a bar is to appear or to go.
// - Its scroll bars repaint only when they look different (LogScrollBar).
class LogTableView final : public QTableView {
  public:
    explicit LogTableView(QWidget* parent);

  protected:
    void updateGeometries() override;

  private:
    static constexpr std::size_t kLayoutInputs = 13;
    using LayoutInputs = std::array<int, kLayoutInputs>;
    LayoutInputs Inputs() const;
    // Whether the viewport's size is decided by the scroll bars alone, not by the rows:
    // the rows or the columns do not fit, so Qt keeps the viewport as laid out.
    bool RowsOverflow() const;
    // Only the number of rows differs from the inputs of the last layout.
    bool OnlyRowsChanged(const LayoutInputs& inputs) const;
    // The vertical scroll range for the rows, as Qt's layout sets it.
    void SetRowRange();
    void FollowRange(QScrollBar& bar);

    LayoutInputs laidOutFor_{};
    bool laidOut_ = false;
    bool overflowed_ = false;
};

}  // namespace nocturna::views
