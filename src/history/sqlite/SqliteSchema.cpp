#include "history/sqlite/SqliteSchema.h"

#include <sqlite3.h>

#include <array>
#include <string>
#include <string_view>

#include "history/sqlite/SqliteConnection.h"

namespace nocturna {
namespace {

// Migration i takes a file from version i to version i + 1. Never change one that has been
// released: add the next.
constexpr std::array<std::string_view, kHistorySchemaVersion> kMigrations = {
    // 0 -> 1: the first layout.
    R"sql(
CREATE TABLE unit(
    id INTEGER PRIMARY KEY,
    deveui INTEGER NOT NULL UNIQUE,
    serial INTEGER NOT NULL);
CREATE TABLE station(
    id INTEGER PRIMARY KEY,
    gateway INTEGER NOT NULL UNIQUE);
CREATE TABLE meter_series(
    id INTEGER PRIMARY KEY,
    station INTEGER NOT NULL,
    meter TEXT NOT NULL,
    code TEXT NOT NULL,
    UNIQUE(station, meter, code));
CREATE TABLE uplink(
    unit INTEGER NOT NULL,
    t INTEGER NOT NULL,
    lamp INTEGER,
    dimming INTEGER,
    power INTEGER,
    voltage INTEGER,
    temperature INTEGER,
    mode INTEGER,
    clock_error INTEGER,
    station INTEGER,
    rssi INTEGER,
    snr INTEGER,
    stations INTEGER NOT NULL,
    PRIMARY KEY(unit, t)) WITHOUT ROWID;
CREATE TABLE unit_join(
    unit INTEGER NOT NULL,
    t INTEGER NOT NULL,
    PRIMARY KEY(unit, t)) WITHOUT ROWID;
CREATE TABLE command(
    unit INTEGER NOT NULL,
    t INTEGER NOT NULL,
    event INTEGER NOT NULL,
    text TEXT NOT NULL,
    PRIMARY KEY(unit, t)) WITHOUT ROWID;
CREATE TABLE meter_value(
    series INTEGER NOT NULL,
    t INTEGER NOT NULL,
    value REAL,
    PRIMARY KEY(series, t)) WITHOUT ROWID;
CREATE TABLE switch_change(
    station INTEGER NOT NULL,
    t INTEGER NOT NULL,
    kind INTEGER NOT NULL,
    idx INTEGER NOT NULL,
    state INTEGER NOT NULL,
    PRIMARY KEY(station, t)) WITHOUT ROWID;
CREATE TABLE station_state(
    station INTEGER NOT NULL,
    t INTEGER NOT NULL,
    online INTEGER NOT NULL,
    PRIMARY KEY(station, t)) WITHOUT ROWID;
)sql",
};

// Runs migration `from` and sets user_version to from + 1 inside one BEGIN/COMMIT. For example,
// from = 0 runs kMigrations[0] and writes 1. The caller keeps `from` between 0 and
// kHistorySchemaVersion - 1, which keeps the array index in range.
bool Migrate(SqliteConnection& db, std::int64_t from, SqliteError& error) {
    if (db.Exec("BEGIN") != SQLITE_OK) {
        error = db.LastError();
        return false;
    }
    const std::string bump = "PRAGMA user_version = " + std::to_string(from + 1);
    // The || chain stops at the first statement that fails, so COMMIT never runs after a failed
    // script or bump.
    if (db.Exec(kMigrations[static_cast<std::size_t>(from)]) != SQLITE_OK ||
        db.Exec(bump) != SQLITE_OK || db.Exec("COMMIT") != SQLITE_OK) {
        // The error is taken before ROLLBACK, so the rollback's own result cannot replace it.
        error = db.LastError();
        db.Exec("ROLLBACK");
        return false;
    }
    return true;
}

}  // namespace

SchemaOutcome MigrateHistorySchema(SqliteConnection& db, std::int64_t& fileVersion,
                                   SqliteError& error) {
    // A new, empty file reports user_version 0, so it takes every migration from the first.
    if (db.QueryInt("PRAGMA user_version", fileVersion) != SQLITE_OK) {
        error = db.LastError();
        return SchemaOutcome::Failed;
    }
    // Newer leaves `error` unset and fileVersion as it was found.
    if (fileVersion > kHistorySchemaVersion) {
        return SchemaOutcome::Newer;
    }
    // Each step commits on its own. If a later step fails, the file stays at the last committed
    // version, and the next call picks up from there.
    for (std::int64_t version = fileVersion; version < kHistorySchemaVersion; ++version) {
        if (!Migrate(db, version, error)) {
            return SchemaOutcome::Failed;
        }
    }
    return SchemaOutcome::Current;
}

}  // namespace nocturna
