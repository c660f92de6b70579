/*
 * Puts a HistoryStore over a SQLite file: the constructor starts a writer thread over the backend,
 * added rows go through that writer, and each read first checks the writer's state and then runs
 * on the backend under its lock. The size reported is the database plus its write-ahead log.
 */
#include "history/sqlite/SqliteHistory.h"

#include <array>
#include <string_view>
#include <system_error>
#include <utility>

namespace nocturna {

SqliteHistory::SqliteHistory(std::filesystem::path file, Clock& clock, HistoryWriterOptions options)
    : file_(std::move(file)), backend_(file_, clock), writer_(backend_, clock, options) {
    writer_.Start();
}

SqliteHistory::~SqliteHistory() {
    // Stopping in the body ends the writer thread while backend_, destroyed afterwards, is still
    // alive.
    writer_.Stop();
}

std::int64_t SqliteHistory::SizeBytes() const {
    // The database and its log of changes not yet copied into it.
    std::int64_t bytes = 0;
    // The empty suffix stands for the database itself.
    for (const std::string_view suffix : {std::string_view(), std::string_view("-wal")}) {
        std::filesystem::path part = file_;
        part += suffix;
        std::error_code error;
        const auto size = std::filesystem::file_size(part, error);
        // A part that is missing, such as a log not yet made, adds nothing.
        if (!error) {
            bytes += static_cast<std::int64_t>(size);
        }
    }
    return bytes;
}

bool SqliteHistory::Readable(std::string& error) const {
    return ReadableState(writer_.State(), error);
}

bool SqliteHistory::ReadRows(const HistoryFilter& filter, const HistoryRowCallback& onRow,
                             std::string& error) {
    // The state check comes first, so a file not ready to read never takes the backend's lock.
    return Readable(error) &&
           backend_.WithReader([&](SqliteReader& reader) { return reader.ReadRows(filter, onRow); },
                               error);
}

bool SqliteHistory::ReadUplinkSeries(const HistoryId& devEui, UplinkField field,
                                     const SeriesPeriod& period, std::vector<SeriesBucket>& buckets,
                                     std::string& error) {
    return Readable(error) && backend_.WithReader(
                                  [&](SqliteReader& reader) {
                                      return reader.UplinkSeries(devEui, field, period, buckets);
                                  },
                                  error);
}

bool SqliteHistory::ReadMeterSeries(const HistoryMeterSeries& series, const SeriesPeriod& period,
                                    std::vector<SeriesBucket>& buckets, std::string& error) {
    return Readable(error) &&
           backend_.WithReader(
               [&](SqliteReader& reader) { return reader.MeterSeries(series, period, buckets); },
               error);
}

bool SqliteHistory::ListUnits(std::vector<HistoryUnit>& units, std::string& error) {
    return Readable(error) &&
           backend_.WithReader([&](SqliteReader& reader) { return reader.Units(units); }, error);
}

bool SqliteHistory::ListMeterSeries(std::vector<HistoryMeterSeries>& series, std::string& error) {
    return Readable(error) &&
           backend_.WithReader([&](SqliteReader& reader) { return reader.MeterSeriesList(series); },
                               error);
}

}  // namespace nocturna
