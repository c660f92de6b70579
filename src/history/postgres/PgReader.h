#pragma once

#include <vector>

#include "history/HistoryQuery.h"
#include "history/postgres/PgConnection.h"

namespace nocturna {

// The reads of the server's history, the same as those of the history file. Each returns
// false with the connection's error when the server failed them.
class PgReader {
  public:
    explicit PgReader(PgConnection& db) : db_(db) {}

    bool ReadRows(const HistoryFilter& filter, const HistoryRowCallback& onRow);
    bool UplinkSeries(const HistoryId& devEui, UplinkField field, const SeriesPeriod& period,
                      std::vector<SeriesBucket>& buckets);
    bool MeterSeries(const HistoryMeterSeries& series, const SeriesPeriod& period,
                     std::vector<SeriesBucket>& buckets);
    bool Units(std::vector<HistoryUnit>& units);
    bool MeterSeriesList(std::vector<HistoryMeterSeries>& series);
    bool SizeBytes(std::int64_t& bytes);

  private:
    bool ReadKind(const HistoryFilter& filter, const HistoryId* only,
                  const HistoryRowCallback& onRow, std::size_t& delivered, bool& more);
    bool Thin(const std::string& sql, const PgParams& params, double scale,
              std::vector<SeriesBucket>& buckets);

    PgConnection& db_;
};

}  // namespace nocturna
