/*
 * Holds the ordered migrations of the server's layout and applies those a database lacks.
 * MigratePgSchema takes a session-level advisory lock, creates the version table, and reads the
 * highest recorded version, which is 0 when none is recorded. It leaves alone a database newer
 * than the list and otherwise runs each later migration through Step. Step wraps the migration and
 * the version update in one transaction. The lock is released whatever the outcome, so a console
 * waiting on it can go on.
 */
#include "history/postgres/PgSchema.h"

#include <array>
#include <string>

#include "history/postgres/PgConnection.h"

namespace nocturna {
namespace {

// Index i holds the step from version i to i + 1. The seq defaults are there for inserts that omit
// seq; the row writer supplies seq itself.
constexpr std::array<std::string_view, kPgSchemaVersion> kMigrations = {
    // 0 -> 1: the first layout.
    R"sql(
CREATE TABLE unit(
    deveui bigint PRIMARY KEY,
    serial bigint NOT NULL);
CREATE TABLE meter_series(
    id serial PRIMARY KEY,
    station bigint NOT NULL,
    meter text NOT NULL,
    code text NOT NULL,
    UNIQUE(station, meter, code));
CREATE SEQUENCE row_seq;
CREATE TABLE uplink(
    t bigint NOT NULL,
    deveui bigint NOT NULL,
    ident bigint NOT NULL,
    seq bigint NOT NULL DEFAULT nextval('row_seq'),
    station bigint,
    fcnt bigint,
    power integer,
    voltage integer,
    temperature integer,
    snr integer,
    clock_error integer,
    dimming smallint,
    mode smallint,
    rssi smallint,
    stations smallint NOT NULL,
    lamp boolean) PARTITION BY RANGE (t);
CREATE TABLE unit_join(
    t bigint NOT NULL,
    deveui bigint NOT NULL,
    ident bigint NOT NULL,
    seq bigint NOT NULL DEFAULT nextval('row_seq')) PARTITION BY RANGE (t);
CREATE TABLE command(
    t bigint NOT NULL,
    deveui bigint NOT NULL,
    ident bigint NOT NULL,
    seq bigint NOT NULL DEFAULT nextval('row_seq'),
    event smallint NOT NULL,
    text text NOT NULL) PARTITION BY RANGE (t);
CREATE TABLE meter_value(
    t bigint NOT NULL,
    ident bigint NOT NULL,
    seq bigint NOT NULL DEFAULT nextval('row_seq'),
    value double precision,
    series integer NOT NULL) PARTITION BY RANGE (t);
CREATE TABLE switch_change(
    t bigint NOT NULL,
    station bigint NOT NULL,
    ident bigint NOT NULL,
    seq bigint NOT NULL DEFAULT nextval('row_seq'),
    kind smallint NOT NULL,
    idx smallint NOT NULL,
    state integer NOT NULL) PARTITION BY RANGE (t);
CREATE TABLE station_state(
    t bigint NOT NULL,
    station bigint NOT NULL,
    ident bigint NOT NULL,
    seq bigint NOT NULL DEFAULT nextval('row_seq'),
    online boolean NOT NULL) PARTITION BY RANGE (t);
CREATE UNIQUE INDEX uplink_ident ON uplink(t, ident);
CREATE INDEX uplink_unit ON uplink(deveui, t);
CREATE UNIQUE INDEX unit_join_ident ON unit_join(t, ident);
CREATE INDEX unit_join_unit ON unit_join(deveui, t);
CREATE UNIQUE INDEX command_ident ON command(t, ident);
CREATE INDEX command_unit ON command(deveui, t);
CREATE UNIQUE INDEX meter_value_ident ON meter_value(t, ident);
CREATE INDEX meter_value_series ON meter_value(series, t);
CREATE UNIQUE INDEX switch_change_ident ON switch_change(t, ident);
CREATE INDEX switch_change_station ON switch_change(station, t);
CREATE UNIQUE INDEX station_state_ident ON station_state(t, ident);
CREATE INDEX station_state_station ON station_state(station, t);
)sql",
};

constexpr std::string_view kVersionTable =
    "CREATE TABLE IF NOT EXISTS history_schema(version integer NOT NULL)";

bool ReadVersion(PgConnection& db, int& version) {
    // max over an empty table yields NULL, which is read as version 0.
    const PgResult result = db.Query("SELECT max(version) FROM history_schema");
    if (!result.Ok()) {
        return false;
    }
    version = result.IsNull(0, 0) ? 0 : static_cast<int>(result.Int64(0, 0));
    return true;
}

// Deleting before inserting leaves exactly one version row. A failure rolls back the migration and
// the version together, so the next start retries from the same version.
bool Step(PgConnection& db, std::string_view migration, int to) {
    if (!db.Exec("BEGIN")) {
        return false;
    }
    const bool done =
        db.Exec(migration) && db.Query("DELETE FROM history_schema").Ok() &&
        db.Query("INSERT INTO history_schema(version) VALUES($1)", PgParams().Add(to)).Ok() &&
        db.Exec("COMMIT");
    if (!done) {
        // A successful statement leaves the connection's last error as it was.
        db.Exec("ROLLBACK");
    }
    return done;
}

}  // namespace

std::span<const std::string_view> PgMigrations() {
    return kMigrations;
}

PgSchemaOutcome MigratePgSchema(PgConnection& db, std::span<const std::string_view> migrations,
                                int& found) {
    found = 0;
    // Session-level, not transaction-level, because Step commits several transactions while the
    // lock is held.
    const std::string lock = "SELECT pg_advisory_lock(" + std::to_string(kPgHistoryLock) + ")";
    const std::string unlock = "SELECT pg_advisory_unlock(" + std::to_string(kPgHistoryLock) + ")";
    if (!db.Exec(lock)) {
        return PgSchemaOutcome::Failed;
    }
    PgSchemaOutcome outcome = PgSchemaOutcome::Current;
    if (!db.Exec(kVersionTable) || !ReadVersion(db, found)) {
        outcome = PgSchemaOutcome::Failed;
    } else if (found > static_cast<int>(migrations.size())) {
        outcome = PgSchemaOutcome::Newer;
    } else {
        // When found equals the number of migrations, the loop does nothing and the outcome stays
        // Current.
        for (int version = found; version < static_cast<int>(migrations.size()); ++version) {
            if (!Step(db, migrations[static_cast<std::size_t>(version)], version + 1)) {
                outcome = PgSchemaOutcome::Failed;
                break;
            }
        }
    }
    // Runs on every path after the lock was taken; its result is ignored.
    db.Exec(unlock);
    return outcome;
}

}  // namespace nocturna
