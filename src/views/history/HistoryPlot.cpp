/*
 * Rebuilds a chart from the history store for one plot request. It drops the old series and axes,
 * makes a date-time axis over the period and a value axis titled with the field, then reads each
 * matching source thinned to the request's columns. Each source becomes one line series of its
 * buckets' extremes, and every bucket's spread widens the value axis. A read failure stops the
 * loop and keeps the lines read so far.
 */
#include "views/history/HistoryPlot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>

namespace nocturna::views {
namespace {

constexpr HistoryTimeMs kHourMs = 60LL * 60 * 1000;
constexpr HistoryTimeMs kDayMs = 24 * kHourMs;
constexpr double kValueMargin = 0.05;  // of the span, above and below the values
constexpr int kTimeTicks = 7;

struct ValueRange {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

    void Take(double value) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    // Stays empty, with low at infinity and high at minus infinity, until the first Take.
    bool Empty() const { return low > high; }
};

// Each bucket as its least value at its first time and its greatest at its last, so the
// line spans every value of the column and the plot keeps the spikes a thinning hides.
void AddBuckets(QLineSeries& line, const std::vector<SeriesBucket>& buckets, ValueRange& range) {
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(buckets.size() * 2));
    for (const SeriesBucket& bucket : buckets) {
        points.append(QPointF(static_cast<double>(bucket.first), bucket.min));
        // A bucket of one sample with equal extremes adds a single point. The later point's time
        // is never before the first's, so the line does not step backwards.
        if (bucket.count > 1 || bucket.max != bucket.min) {
            points.append(
                QPointF(static_cast<double>(std::max(bucket.last, bucket.first)), bucket.max));
        }
        range.Take(bucket.min);
        range.Take(bucket.max);
    }
    line.replace(points);  // one change, one repaint
}

bool ReadSource(HistoryStore& store, const HistoryPlotRequest& request, const HistorySource& source,
                std::vector<SeriesBucket>& buckets, std::string& error) {
    // A zero or negative width is raised to one column.
    const SeriesPeriod period{request.from, request.to, std::max(request.columns, 1)};
    if (source.meter) {
        HistoryMeterSeries series = *source.meter;
        // The copy takes the field's code, since listed meter sources carry an empty one.
        series.code = request.field.meterCode;
        return store.ReadMeterSeries(series, period, buckets, error);
    }
    return store.ReadUplinkSeries(source.unit->devEui, request.field.unitField, period, buckets,
                                  error);
}

// Seconds once the ticks lie less than a minute or so apart.
QString TimeFormat(HistoryTimeMs span) {
    if (span <= kHourMs) {
        return "HH:mm:ss";
    }
    return span <= kDayMs ? "HH:mm" : "dd.MM HH:mm";
}

}  // namespace

bool FillHistoryChart(QChart& chart, HistoryStore& store, const HistoryPlotRequest& request,
                      int& points, std::string& error) {
    chart.removeAllSeries();
    for (QAbstractAxis* axis : chart.axes()) {
        chart.removeAxis(axis);
        // The chart gives back removed axes without deleting them, so they are deleted here.
        delete axis;
    }
    points = 0;
    auto* timeAxis = new QDateTimeAxis;
    timeAxis->setFormat(TimeFormat(request.to - request.from));
    timeAxis->setTickCount(kTimeTicks);
    timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(request.from),
                       QDateTime::fromMSecsSinceEpoch(request.to));
    auto* valueAxis = new QValueAxis;
    valueAxis->setTitleText(QString::fromStdString(request.field.name));
    chart.addAxis(timeAxis, Qt::AlignBottom);
    chart.addAxis(valueAxis, Qt::AlignLeft);

    ValueRange range;
    bool readable = true;
    std::vector<SeriesBucket> buckets;
    for (const HistorySource& source : request.sources) {
        // Only sources of the field's kind are read: a meter field skips units, and a unit field
        // skips meters.
        if (source.IsMeter() != request.field.meter) {
            continue;
        }
        buckets.clear();
        if (!ReadSource(store, request, source, buckets, error)) {
            readable = false;
            break;
        }
        auto* line = new QLineSeries;
        line->setName(QString::fromStdString(source.Label()));
        AddBuckets(*line, buckets, range);
        points += static_cast<int>(line->count());
        chart.addSeries(line);
        line->attachAxis(timeAxis);
        line->attachAxis(valueAxis);
    }
    if (range.Empty()) {
        // With no values at all, the axis still gets a range of 0 to 1.
        valueAxis->setRange(0.0, 1.0);
    } else {
        // The margin is 5 percent of the spread but at least 0.5. A flat line at 20 gets 19.5 to
        // 20.5 before nice numbers widen it.
        const double margin = std::max((range.high - range.low) * kValueMargin, 0.5);
        valueAxis->setRange(range.low - margin, range.high + margin);
        valueAxis->applyNiceNumbers();
    }
    return readable;
}

}  // namespace nocturna::views
