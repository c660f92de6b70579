/*
 * Stores history records, one transaction per batch, and maps IDs to signed integers and back.
 * Prepare registers a WAL hook and prepares every statement once; Write begins a transaction,
 * inserts each record through the Insert overload for its variant type, and commits or rolls back.
 * Each insert first resolves its unit, station or meter series to an integer key, looking in a map
 * cache before the database and adding the key row when it is missing; the caches are cleared
 * whenever a transaction is rolled back. Checkpoint copies the log into the file only once the
 * hook has counted enough pages, and Release undoes Prepare before the connection closes.
 */
#include "history/sqlite/SqliteRowWriter.h"

#include <sqlite3.h>

#include <variant>

#include "history/sqlite/SqliteSchema.h"

namespace nocturna {
namespace {

// Far more rows of one key in one millisecond than any unit or station sends.
constexpr int kMaxTimeShifts = 1000;
// IDs are kept less 2^63, so SQLite's signed order of the integers is the order of the IDs.
constexpr std::uint64_t kIdBias = 0x8000'0000'0000'0000;
// Pages in the log of changes before they are copied into the file (about 32 MB). The
// newest pages of every unit change with each batch; copying seldom copies each of them
// once for many batches, and the log stays small enough to replay quickly after a crash.
constexpr int kCheckpointFrames = 8000;

// SQLite's automatic copy would report its failure as the failure of the COMMIT that
// triggered it, though the rows were committed; the writer copies after the commit instead.
int NoteWalFrames(void* frames, sqlite3*, const char*, int count) {
    *static_cast<int*>(frames) = count;
    // count is the log's current page total, so it is stored rather than added.
    return SQLITE_OK;
}

// Widens an optional int so it binds as a 64-bit integer, keeping an empty value empty.
std::optional<std::int64_t> Whole(std::optional<int> value) {
    if (!value) {
        return std::nullopt;
    }
    return *value;
}

}  // namespace

// Folds the bytes with the first as most significant, then flips the top bit: a first byte of 0x80
// or more lands at zero or above, one below 0x80 lands below zero, so signed order follows the
// bytes' unsigned order.
std::int64_t IdValue(const HistoryId& id) {
    std::uint64_t value = 0;
    for (const std::uint8_t byte : id) {
        value = (value << 8) | byte;
    }
    return static_cast<std::int64_t>(value ^ kIdBias);
}

// Inverse of IdValue: removes the bias, then fills bytes from the last one backwards, taking the
// lowest 8 bits each time.
HistoryId IdFromValue(std::int64_t value) {
    HistoryId id{};
    auto bits = static_cast<std::uint64_t>(value) ^ kIdBias;
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
        *byte = static_cast<std::uint8_t>(bits & 0xFF);
        bits >>= 8;
    }
    return id;
}

SqliteRowWriter::SqliteRowWriter(SqliteConnection& db) : db_(db) {}

// The hook is registered before preparing, so every commit on the connection reports its log size;
// if any statement fails, prepared_ stays false and the next Write prepares them all again.
bool SqliteRowWriter::Prepare() {
    if (prepared_) {
        return true;
    }
    sqlite3_wal_hook(db_.Handle(), NoteWalFrames, &walFrames_);
    begin_ = db_.Prepare("BEGIN");
    commit_ = db_.Prepare("COMMIT");
    rollback_ = db_.Prepare("ROLLBACK");
    findUnit_ = db_.Prepare("SELECT id FROM unit WHERE deveui = ?1");
    addUnit_ = db_.Prepare("INSERT INTO unit(deveui, serial) VALUES(?1, ?2)");
    findStation_ = db_.Prepare("SELECT id FROM station WHERE gateway = ?1");
    addStation_ = db_.Prepare("INSERT INTO station(gateway) VALUES(?1)");
    findSeries_ =
        db_.Prepare("SELECT id FROM meter_series WHERE station = ?1 AND meter = ?2 AND code = ?3");
    addSeries_ = db_.Prepare("INSERT INTO meter_series(station, meter, code) VALUES(?1, ?2, ?3)");
    uplink_ = db_.Prepare(
        "INSERT INTO uplink(unit, t, lamp, dimming, power, voltage, temperature, mode, "
        "clock_error, station, rssi, snr, stations) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    join_ = db_.Prepare("INSERT INTO unit_join(unit, t) VALUES(?1, ?2)");
    command_ = db_.Prepare("INSERT INTO command(unit, t, event, text) VALUES(?1, ?2, ?3, ?4)");
    meter_ = db_.Prepare("INSERT INTO meter_value(series, t, value) VALUES(?1, ?2, ?3)");
    switch_ = db_.Prepare(
        "INSERT INTO switch_change(station, t, kind, idx, state) VALUES(?1, ?2, ?3, ?4, ?5)");
    stationState_ = db_.Prepare("INSERT INTO station_state(station, t, online) VALUES(?1, ?2, ?3)");
    for (const SqliteStatement* statement :
         {&begin_, &commit_, &rollback_, &findUnit_, &addUnit_, &findStation_, &addStation_,
          &findSeries_, &addSeries_, &uplink_, &join_, &command_, &meter_, &switch_,
          &stationState_}) {
        if (!statement->IsPrepared()) {
            return false;
        }
    }
    prepared_ = true;
    return true;
}

SqliteError SqliteRowWriter::Write(std::span<const HistoryRecord> rows) {
    if (!Prepare()) {
        return db_.LastError();
    }
    begin_.Reset();
    // If BEGIN fails no transaction was opened, so nothing is rolled back.
    if (begin_.Step() != SQLITE_DONE) {
        return db_.LastError();
    }
    for (const HistoryRecord& record : rows) {
        // The first failed row rolls back the whole batch; Forget drops keys cached during it,
        // because their rows are gone.
        if (Insert(record) != SQLITE_DONE) {
            SqliteError error = db_.LastError();
            rollback_.Reset();
            rollback_.Step();
            Forget();
            return error;
        }
    }
    commit_.Reset();
    // A failed COMMIT is rolled back as well, so the next Write can begin afresh.
    if (commit_.Step() != SQLITE_DONE) {
        SqliteError error = db_.LastError();
        rollback_.Reset();
        rollback_.Step();
        Forget();
        return error;
    }
    return {SQLITE_OK, 0, {}};
}

SqliteError SqliteRowWriter::Checkpoint() {
    // The count is zeroed before copying and the hook sets it again at the next commit, so a
    // failed copy is retried after that commit.
    if (walFrames_ < kCheckpointFrames) {
        return {SQLITE_OK, 0, {}};
    }
    walFrames_ = 0;
    // PASSIVE copies what it can without waiting for readers or writers, so part of the log may
    // stay uncopied.
    if (sqlite3_wal_checkpoint_v2(db_.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                  nullptr) != SQLITE_OK) {
        return db_.LastError();
    }
    return {SQLITE_OK, 0, {}};
}

void SqliteRowWriter::Release() {
    // The hook is removed only while the connection is still open.
    if (db_.IsOpen()) {
        sqlite3_wal_hook(db_.Handle(), nullptr, nullptr);
    }
    for (SqliteStatement* statement :
         {&begin_, &commit_, &rollback_, &findUnit_, &addUnit_, &findStation_, &addStation_,
          &findSeries_, &addSeries_, &uplink_, &join_, &command_, &meter_, &switch_,
          &stationState_}) {
        *statement = SqliteStatement();
    }
    // Forget also runs here, since cached keys are not rebuilt by Prepare.
    prepared_ = false;
    Forget();
}

void SqliteRowWriter::Forget() {
    // Keys made in a transaction that was rolled back no longer exist.
    units_.clear();
    stations_.clear();
    series_.clear();
}

int SqliteRowWriter::Insert(const HistoryRecord& record) {
    // Dispatches to the Insert overload for the variant's alternative; SQLITE_DONE on success,
    // otherwise the failing code.
    return std::visit([this](const auto& row) { return Insert(row); }, record);
}

template <typename BindRest>
int SqliteRowWriter::InsertAt(SqliteStatement& insert, std::int64_t key, HistoryTimeMs time,
                              BindRest&& bindRest) {
    int rc = SQLITE_DONE;
    // While the primary key rejects the time, retries at up to 1000 ms later, so rows of one key
    // sharing a millisecond are all kept: a second uplink at t = 5000 is stored at 5001. Any other
    // result ends the loop; after 1001 conflicts the conflict code is returned.
    for (int shift = 0; shift <= kMaxTimeShifts; ++shift) {
        insert.Bind(1, key);
        insert.Bind(2, static_cast<std::int64_t>(time + shift));
        // bindRest binds the remaining columns again on every attempt.
        bindRest(insert);
        rc = insert.Step();
        insert.Reset();
        if (rc != SQLITE_CONSTRAINT_PRIMARYKEY) {
            break;
        }
    }
    return rc;
}

int SqliteRowWriter::Insert(const UplinkRow& row) {
    std::int64_t unit = 0;
    if (const int rc = UnitKey(row.devEui, unit); rc != SQLITE_OK) {
        return rc;
    }
    std::optional<std::int64_t> station;
    // The best station is optional; without one, station stays empty for column 10.
    if (row.bestStation) {
        std::int64_t key = 0;
        if (const int rc = StationKey(*row.bestStation, key); rc != SQLITE_OK) {
            return rc;
        }
        station = key;
    }
    return InsertAt(uplink_, unit, row.time, [&](SqliteStatement& insert) {
        // lampOn is three-valued: unknown, 0 or 1.
        insert.Bind(3,
                    row.lampOn ? std::optional<std::int64_t>(*row.lampOn ? 1 : 0) : std::nullopt);
        insert.Bind(4, Whole(row.dimming));
        // Fixed-point with the same scales the reader divides by.
        insert.Bind(5, ToFixed(row.power, kPowerScale));
        insert.Bind(6, ToFixed(row.voltage, kVoltageScale));
        insert.Bind(7, ToFixed(row.temperature, kTemperatureScale));
        insert.Bind(8, Whole(row.mode));
        insert.Bind(9, row.clockError);
        insert.Bind(10, station);
        insert.Bind(11, Whole(row.rssi));
        insert.Bind(12, ToFixed(row.snr, kSnrScale));
        insert.Bind(13, static_cast<std::int64_t>(row.stations));
    });
}

int SqliteRowWriter::Insert(const JoinRow& row) {
    std::int64_t unit = 0;
    if (const int rc = UnitKey(row.devEui, unit); rc != SQLITE_OK) {
        return rc;
    }
    return InsertAt(join_, unit, row.time, [](SqliteStatement&) {});
}

int SqliteRowWriter::Insert(const CommandRow& row) {
    std::int64_t unit = 0;
    if (const int rc = UnitKey(row.devEui, unit); rc != SQLITE_OK) {
        return rc;
    }
    return InsertAt(command_, unit, row.time, [&](SqliteStatement& insert) {
        insert.Bind(3, static_cast<std::int64_t>(row.event));
        insert.Bind(4, std::string_view(row.text));
    });
}

int SqliteRowWriter::Insert(const MeterRow& row) {
    std::int64_t series = 0;
    if (const int rc = SeriesKey(row, series); rc != SQLITE_OK) {
        return rc;
    }
    return InsertAt(meter_, series, row.time, [&](SqliteStatement& insert) {
        // Non-finite values, NaN or infinity, are stored as NULL, which the reader returns as NaN.
        if (std::isfinite(row.value)) {
            insert.Bind(3, row.value);
        } else {
            insert.BindNull(3);
        }
    });
}

int SqliteRowWriter::Insert(const SwitchRow& row) {
    std::int64_t station = 0;
    if (const int rc = StationKey(row.station, station); rc != SQLITE_OK) {
        return rc;
    }
    return InsertAt(switch_, station, row.time, [&](SqliteStatement& insert) {
        insert.Bind(3, static_cast<std::int64_t>(row.kind));
        insert.Bind(4, static_cast<std::int64_t>(row.index));
        insert.Bind(5, static_cast<std::int64_t>(row.state));
    });
}

int SqliteRowWriter::Insert(const StationStateRow& row) {
    std::int64_t station = 0;
    if (const int rc = StationKey(row.station, station); rc != SQLITE_OK) {
        return rc;
    }
    return InsertAt(stationState_, station, row.time, [&](SqliteStatement& insert) {
        insert.Bind(3, static_cast<std::int64_t>(row.onLine ? 1 : 0));
    });
}

// Cache first; otherwise finds the value in its table or runs add, which the caller must already
// have bound, taking the new row's id as the key. The key is cached only on success, so a failed
// add leaves the cache unchanged.
int SqliteRowWriter::KeyOf(SqliteStatement& find, SqliteStatement& add, std::int64_t value,
                           std::unordered_map<std::int64_t, std::int64_t>& known,
                           std::int64_t& key) {
    if (const auto found = known.find(value); found != known.end()) {
        key = found->second;
        return SQLITE_OK;
    }
    find.Reset();
    find.Bind(1, value);
    int rc = find.Step();
    if (rc == SQLITE_ROW) {
        key = find.Int64(0);
    } else if (rc == SQLITE_DONE) {
        rc = add.Step();
        if (rc != SQLITE_DONE) {
            find.Reset();
            add.Reset();
            return rc;
        }
        // last_insert_rowid is the id the INSERT just gave the new row.
        key = sqlite3_last_insert_rowid(db_.Handle());
    } else {
        find.Reset();
        return rc;
    }
    find.Reset();
    add.Reset();
    known.emplace(value, key);
    return SQLITE_OK;
}

int SqliteRowWriter::UnitKey(const HistoryId& devEui, std::int64_t& key) {
    const std::int64_t value = IdValue(devEui);
    // add is bound only when KeyOf can reach it, since a cached value returns before add runs.
    if (units_.find(value) == units_.end()) {
        addUnit_.Reset();
        addUnit_.Bind(1, value);
        // The unit's serial is derived from its devEui by HistorySerial.
        addUnit_.Bind(2, static_cast<std::int64_t>(HistorySerial(devEui)));
    }
    return KeyOf(findUnit_, addUnit_, value, units_, key);
}

int SqliteRowWriter::StationKey(const HistoryId& gateway, std::int64_t& key) {
    const std::int64_t value = IdValue(gateway);
    if (stations_.find(value) == stations_.end()) {
        addStation_.Reset();
        addStation_.Bind(1, value);
    }
    return KeyOf(findStation_, addStation_, value, stations_, key);
}

int SqliteRowWriter::SeriesKey(const MeterRow& row, std::int64_t& key) {
    std::int64_t station = 0;
    // The station is resolved first, since the series is named by the station's key.
    if (const int rc = StationKey(row.station, station); rc != SQLITE_OK) {
        return rc;
    }
    // Cached by station key, meter and code together, so one meter name under two stations gives
    // two series.
    auto name = std::make_tuple(station, row.meter, row.code);
    if (const auto found = series_.find(name); found != series_.end()) {
        key = found->second;
        return SQLITE_OK;
    }
    findSeries_.Reset();
    findSeries_.Bind(1, station);
    findSeries_.Bind(2, std::string_view(row.meter));
    findSeries_.Bind(3, std::string_view(row.code));
    int rc = findSeries_.Step();
    if (rc == SQLITE_ROW) {
        key = findSeries_.Int64(0);
    } else if (rc == SQLITE_DONE) {
        addSeries_.Reset();
        addSeries_.Bind(1, station);
        addSeries_.Bind(2, std::string_view(row.meter));
        addSeries_.Bind(3, std::string_view(row.code));
        rc = addSeries_.Step();
        addSeries_.Reset();
        if (rc != SQLITE_DONE) {
            findSeries_.Reset();
            return rc;
        }
        // The new series' id becomes its key.
        key = sqlite3_last_insert_rowid(db_.Handle());
    } else {
        findSeries_.Reset();
        return rc;
    }
    findSeries_.Reset();
    series_.emplace(std::move(name), key);
    return SQLITE_OK;
}

}  // namespace nocturna
