#pragma once

#include <vector>

#include "history/HistoryQuery.h"
#include "history/sqlite/SqliteConnection.h"

namespace nocturna {

// The reads of an open history file. Each returns SQLITE_OK or the error that stopped it.
class SqliteReader {
  public:
    explicit SqliteReader(SqliteConnection& db) : db_(db) {}

    SqliteError ReadRows(const HistoryFilter& filter, const HistoryRowCallback& onRow);
    SqliteError UplinkSeries(const HistoryId& devEui, UplinkField field, const SeriesPeriod& period,
                             std::vector<SeriesBucket>& buckets);
    SqliteError MeterSeries(const HistoryMeterSeries& series, const SeriesPeriod& period,
                            std::vector<SeriesBucket>& buckets);
    SqliteError Units(std::vector<HistoryUnit>& units);
    SqliteError MeterSeriesList(std::vector<HistoryMeterSeries>& series);

  private:
    // Runs the kind's query for one unit or station (all when none), handing each row on;
    // false in `more` once the callback or the limit stopped it.
    SqliteError ReadKind(const HistoryFilter& filter, const HistoryId* only,
                         const HistoryRowCallback& onRow, std::size_t& delivered, bool& more);
    SqliteError Thin(SqliteStatement& query, const SeriesPeriod& period, double scale,
                     std::vector<SeriesBucket>& buckets);

    SqliteConnection& db_;
};

}  // namespace nocturna
