#pragma once

#include <optional>
#include <string>
#include <vector>

#include "history/HistoryQuery.h"
#include "history/HistoryStore.h"

namespace nocturna::views {

// What the history window can plot: a unit's value, or a meter value of a base station.
struct HistoryPlotField {
    std::string name;  // "Мощность, Вт"
    bool meter = false;
    UplinkField unitField = UplinkField::Power;
    std::string meterCode;  // "ESAP", "PS"
};

// The fields in the order the window offers them.
const std::vector<HistoryPlotField>& HistoryPlotFields();

// One source the operator can pick: a unit or a station's meter.
struct HistorySource {
    std::optional<HistoryUnit> unit;
    std::optional<HistoryMeterSeries> meter;  // the code is left empty: any of its values

    bool IsMeter() const { return meter.has_value(); }
    // "1001" for a unit; "БС 0A1B2 · 12345678" for a meter.
    std::string Label() const;
};

// Every unit, then every meter (one source per station and meter, whatever its codes).
std::vector<HistorySource> ListHistorySources(HistoryStore& store, std::string& error);

// The period the window shows, [from, to) in UTC milliseconds.
enum class HistoryPeriodKind { Day, Week, Month, Custom };
struct HistoryPeriod {
    HistoryTimeMs from = 0;
    HistoryTimeMs to = 0;
};
// The day, week or month that ends at `now`.
HistoryPeriod PeriodEndingAt(HistoryPeriodKind kind, HistoryTimeMs now);

// "12,3 МБ", "640 КБ": the size of the database for the window's status line.
std::string HistorySizeText(std::int64_t bytes, char decimalSeparator);
// How far a server's history is behind what the console saw: empty when nothing waits and
// the server answers; otherwise the rows waiting in the spool and the age of the oldest.
std::string HistoryBacklogText(const HistoryBacklog& backlog, HistoryTimeMs now);

}  // namespace nocturna::views
