#pragma once

#include <array>

#include <QTableView>

namespace nocturna::views {

// The table of a log window. A full log drops its oldest row for every new one, and after
// each such change Qt lays the table's frame out again: it sets the viewport margins, which
// raises the two scroll bars' containers one above the other in turn, so both scroll bars,
// the frame and the window behind them are repainted every frame though nothing there has
// changed. This table lays its frame out only when something that decides the layout has
// changed: the row or column count, its own size, the headers' lengths and visibility.
class LogTableView final : public QTableView {
  public:
    using QTableView::QTableView;

  protected:
    void updateGeometries() override;

  private:
    static constexpr std::size_t kLayoutInputs = 11;
    using LayoutInputs = std::array<int, kLayoutInputs>;
    LayoutInputs Inputs() const;

    LayoutInputs laidOutFor_{};
    bool laidOut_ = false;
};

}  // namespace nocturna::views
