/*
 * Puts the HistoryStore interface over a PgHistoryBackend and a HistoryWriter. Writes, state and
 * counters go to the writer, which runs its own thread. Each read first checks the writer's state,
 * then runs on the PgReader that the backend hands over through WithReader.
 */
#include "history/postgres/PgHistory.h"

#include <utility>

namespace nocturna {

PgHistory::PgHistory(PgHistoryOptions options, Clock& clock, HistoryWriterOptions writer)
    : backend_(std::move(options)), writer_(backend_, clock, writer) {
    writer_.Start();
}

PgHistory::~PgHistory() {
    // Stopping first means the writer thread is no longer running when the members are destroyed.
    writer_.Stop();
}

bool PgHistory::Readable(std::string& error) const {
    return ReadableState(writer_.State(), error);
}

bool PgHistory::ReadRows(const HistoryFilter& filter, const HistoryRowCallback& onRow,
                         std::string& error) {
    // The && skips the reader entirely when Readable returns false, and error then carries its
    // reason.
    return Readable(error) &&
           backend_.WithReader([&](PgReader& reader) { return reader.ReadRows(filter, onRow); },
                               error);
}

bool PgHistory::ReadUplinkSeries(const HistoryId& devEui, UplinkField field,
                                 const SeriesPeriod& period, std::vector<SeriesBucket>& buckets,
                                 std::string& error) {
    return Readable(error) && backend_.WithReader(
                                  [&](PgReader& reader) {
                                      return reader.UplinkSeries(devEui, field, period, buckets);
                                  },
                                  error);
}

bool PgHistory::ReadMeterSeries(const HistoryMeterSeries& series, const SeriesPeriod& period,
                                std::vector<SeriesBucket>& buckets, std::string& error) {
    return Readable(error) &&
           backend_.WithReader(
               [&](PgReader& reader) { return reader.MeterSeries(series, period, buckets); },
               error);
}

bool PgHistory::ListUnits(std::vector<HistoryUnit>& units, std::string& error) {
    return Readable(error) &&
           backend_.WithReader([&](PgReader& reader) { return reader.Units(units); }, error);
}

bool PgHistory::ListMeterSeries(std::vector<HistoryMeterSeries>& series, std::string& error) {
    return Readable(error) &&
           backend_.WithReader([&](PgReader& reader) { return reader.MeterSeriesList(series); },
                               error);
}

}  // namespace nocturna
