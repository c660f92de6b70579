#pragma once

#include <functional>

#include <QChartView>

class QLabel;

namespace nocturna::views {

// The plot of the history window: the wheel zooms the time axis around the mouse, dragging
// with the left button moves it, a double click shows the whole period again, and the
// value under the mouse is told in a label. When the shown span changes, the window is
// asked (once the operator pauses) to read the span again at the plot's resolution.
class HistoryChartView final : public QChartView {
  public:
    using RangeChanged = std::function<void(qint64 fromMs, qint64 toMs)>;

    HistoryChartView(QLabel& readout, QWidget* parent = nullptr);

    void SetOnRangeChanged(RangeChanged callback) { onRangeChanged_ = std::move(callback); }
    // The readout's text for a point of the plot: "17.12 14:05 · 35,4".
    QString ReadoutAt(const QPointF& viewPoint) const;

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void TellRange();

    QLabel& readout_;
    RangeChanged onRangeChanged_;
    bool dragging_ = false;
    QPointF lastDrag_;
};

}  // namespace nocturna::views
