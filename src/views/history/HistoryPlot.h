#pragma once

#include <string>
#include <vector>

#include "history/HistoryStore.h"
#include "views/history/HistorySources.h"

class QChart;

namespace nocturna::views {

// What a plot is asked to show: the sources that have the field, over [from, to) at the
// plot's width in pixel columns (the store thins to the least and greatest value of each).
struct HistoryPlotRequest {
    std::vector<HistorySource> sources;
    HistoryPlotField field;
    HistoryTimeMs from = 0;
    HistoryTimeMs to = 0;
    int columns = 1000;
};

// Replaces the chart's series and axes: one line per source, a time axis across the
// period in local time and a value axis around the values. Returns the number of points
// drawn; false with the reason in error when the store cannot be read.
bool FillHistoryChart(QChart& chart, HistoryStore& store, const HistoryPlotRequest& request,
                      int& points, std::string& error);

}  // namespace nocturna::views
