/*
 * A chart view that turns wheel turns and left-button drags into changes of its chart's first
 * horizontal axis, which must be a date-time axis. It reports each finished change through the
 * range callback. Mouse moves update the referenced readout label with the time and value under
 * the cursor, mapped through the chart's first series. A double click reports the pair 0, 0
 * instead of a range.
 */
#include "views/history/HistoryChartView.h"

#include <algorithm>
#include <cmath>

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLabel>
#include <QMouseEvent>
#include <QValueAxis>
#include <QWheelEvent>

#include "storage/TextCodecs.h"

namespace nocturna::views {
namespace {

constexpr double kZoomPerNotch = 1.25;
constexpr int kWheelNotch = 120;

// Null when the chart has no horizontal axis or its first one is not a date-time axis. The
// readout, zoom and range reports then do nothing.
QDateTimeAxis* TimeAxis(QChart* chart) {
    const auto axes = chart->axes(Qt::Horizontal);
    return axes.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis*>(axes.first());
}

}  // namespace

HistoryChartView::HistoryChartView(QLabel& readout, QWidget* parent)
    : QChartView(parent), readout_(readout) {
    setRenderHint(QPainter::Antialiasing, false);
    setMouseTracking(true);
    setRubberBand(QChartView::NoRubberBand);
}

QString HistoryChartView::ReadoutAt(const QPointF& viewPoint) const {
    QChart* plot = chart();
    if (plot == nullptr || TimeAxis(plot) == nullptr || plot->series().isEmpty()) {
        return {};
    }
    // View pixels go to scene coordinates, then to chart coordinates. Outside the plot area no
    // readout is shown.
    const QPointF scenePoint = mapToScene(viewPoint.toPoint());
    const QPointF chartPoint = plot->mapFromScene(scenePoint);
    if (!plot->plotArea().contains(chartPoint)) {
        return {};
    }
    const QPointF value = plot->mapToValue(chartPoint, plot->series().first());
    // The x value is milliseconds since the epoch, shown in local time.
    const QDateTime time =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(value.x())).toLocalTime();
    const std::string number = FormatDecimal(value.y(), "0.0#", SystemDecimalSeparator());
    return time.toString("dd.MM.yyyy HH:mm:ss") + " · " + QString::fromStdString(number);
}

void HistoryChartView::wheelEvent(QWheelEvent* event) {
    QChart* plot = chart();
    QDateTimeAxis* axis = plot != nullptr ? TimeAxis(plot) : nullptr;
    if (axis == nullptr || event->angleDelta().y() == 0) {
        return;
    }
    // One notch is 120 units, and the factor is 1.25 to the power of minus the notches. One notch
    // forward gives 0.8 and narrows the span to 80 percent; one notch back widens it by 1.25.
    const double notches = event->angleDelta().y() / static_cast<double>(kWheelNotch);
    const double factor = std::pow(kZoomPerNotch, -notches);
    const QPointF at = plot->mapFromScene(mapToScene(event->position().toPoint()));
    const double from = static_cast<double>(axis->min().toMSecsSinceEpoch());
    const double to = static_cast<double>(axis->max().toMSecsSinceEpoch());
    // Beside the plot (over the legend or an axis) the nearer end stays where it is.
    const double centre = std::clamp(
        plot->mapToValue(at, plot->series().isEmpty() ? nullptr : plot->series().first()).x(), from,
        to);
    // Both ends move by the same factor about the centre, so the time under the mouse stays put.
    // For example, from 0, to 10000, centre 2000 and factor 0.8 give 400 and 8400.
    const double newFrom = centre - (centre - from) * factor;
    const double newTo = centre + (to - centre) * factor;
    if (newTo - newFrom < 1000.0) {
        return;  // no closer than a second across
    }
    axis->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(newFrom)),
                   QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(newTo)));
    TellRange();
    event->accept();
}

void HistoryChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        lastDrag_ = event->position();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void HistoryChartView::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && chart() != nullptr) {
        const QPointF delta = event->position() - lastDrag_;
        lastDrag_ = event->position();
        // Dragging to the right scrolls by minus the pixels moved, which brings earlier times into
        // view. The range is reported only on release.
        chart()->scroll(-delta.x(), 0);
    }
    readout_.setText(ReadoutAt(event->position()));
    QChartView::mouseMoveEvent(event);
}

void HistoryChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        TellRange();
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void HistoryChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (onRangeChanged_) {
        onRangeChanged_(0, 0);  // the whole period
    }
    event->accept();
}

void HistoryChartView::TellRange() {
    QChart* plot = chart();
    QDateTimeAxis* axis = plot != nullptr ? TimeAxis(plot) : nullptr;
    if (axis != nullptr && onRangeChanged_) {
        onRangeChanged_(axis->min().toMSecsSinceEpoch(), axis->max().toMSecsSinceEpoch());
    }
}

}  // namespace nocturna::views
