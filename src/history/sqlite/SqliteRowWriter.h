#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>

#include "history/HistoryRows.h"
#include "history/sqlite/SqliteConnection.h"

namespace nocturna {

// Inserts rows into an open history file, naming units, stations and meter values by the
// integer keys of their small tables (made on first sight and remembered).
class SqliteRowWriter {
  public:
    explicit SqliteRowWriter(SqliteConnection& db);

    // All rows in one transaction: SQLITE_OK, or the error after which it was rolled back.
    SqliteError Write(std::span<const HistoryRecord> rows);
    // Copies the log of changes into the file once it has grown past about 32 MB. Its own
    // error: the rows are committed whatever it gives.
    SqliteError Checkpoint();
    // Lets go of the statements and the keys, before the connection closes.
    void Release();

  private:
    bool Prepare();
    int Insert(const HistoryRecord& record);
    int Insert(const UplinkRow& row);
    int Insert(const JoinRow& row);
    int Insert(const CommandRow& row);
    int Insert(const MeterRow& row);
    int Insert(const SwitchRow& row);
    int Insert(const StationStateRow& row);
    // Runs an insert whose first parameter is the key and second the time. Two rows of one
    // key and millisecond would collide: the later one moves on by a millisecond.
    template <typename BindRest>
    int InsertAt(SqliteStatement& insert, std::int64_t key, HistoryTimeMs time,
                 BindRest&& bindRest);
    int UnitKey(const HistoryId& devEui, std::int64_t& key);
    int StationKey(const HistoryId& gateway, std::int64_t& key);
    int SeriesKey(const MeterRow& row, std::int64_t& key);
    int KeyOf(SqliteStatement& find, SqliteStatement& add, std::int64_t value,
              std::unordered_map<std::int64_t, std::int64_t>& known, std::int64_t& key);
    void Forget();

    SqliteConnection& db_;
    bool prepared_ = false;
    int walFrames_ = 0;  // pages in the log of changes after the last commit
    SqliteStatement begin_, commit_, rollback_;
    SqliteStatement findUnit_, addUnit_, findStation_, addStation_, findSeries_, addSeries_;
    SqliteStatement uplink_, join_, command_, meter_, switch_, stationState_;
    std::unordered_map<std::int64_t, std::int64_t> units_;
    std::unordered_map<std::int64_t, std::int64_t> stations_;
    std::map<std::tuple<std::int64_t, std::string, std::string>, std::int64_t> series_;
};

// An 8-byte ID as the integer it is kept as: its bytes read most significant first, less
// 2^63, so the integers sort as the IDs do.
std::int64_t IdValue(const HistoryId& id);
HistoryId IdFromValue(std::int64_t value);

}  // namespace nocturna
