/*
 * Deletes rows older than a cut-off from six row tables, one key of one table at a time, each Step
 * inside its own transaction. Prepare builds four statements per table once and keeps them until
 * Release. Start sets the cut-off and rewinds to the first table and key 0. Each Step opens a
 * transaction, calls PruneNextKey until the row budget is spent or every table is done, and
 * commits. The cursor (table_, key_) persists between Steps, so the next Step resumes where the
 * last one stopped, and any failure rolls back and ends the run.
 */
#include "history/sqlite/SqlitePruner.h"

#include <sqlite3.h>

#include <array>
#include <string>
#include <string_view>

namespace nocturna {
namespace {

// keyColumn is the column of table holding ids of keyTable; all three are pasted into SQL text, so
// they must be fixed identifiers.
struct PrunedTable {
    std::string_view table;
    std::string_view keyColumn;
    std::string_view keyTable;
};

// Every row table with the table of its keys.
constexpr std::array<PrunedTable, 6> kPrunedTables = {{
    {"uplink", "unit", "unit"},
    {"unit_join", "unit", "unit"},
    {"command", "unit", "unit"},
    {"meter_value", "series", "meter_series"},
    {"switch_change", "station", "station"},
    {"station_state", "station", "station"},
}};

SqliteError Ok() {
    return {SQLITE_OK, 0, {}};
}

}  // namespace

SqlitePruner::SqlitePruner(SqliteConnection& db) : db_(db) {}

bool SqlitePruner::Prepare() {
    if (prepared_) {
        return true;
    }
    // tables_ is filled in kPrunedTables' order, which table_ walks by position.
    tables_.clear();
    for (const PrunedTable& pruned : kPrunedTables) {
        const std::string table(pruned.table);
        const std::string key(pruned.keyColumn);
        TableStatements statements;
        statements.nextKey = db_.Prepare("SELECT id FROM " + std::string(pruned.keyTable) +
                                         " WHERE id > ?1 ORDER BY id LIMIT 1");
        statements.nthOldest = db_.Prepare("SELECT t FROM " + table + " WHERE " + key +
                                           " = ?1 AND t < ?2 ORDER BY t LIMIT 1 OFFSET ?3");
        statements.removeUpTo =
            db_.Prepare("DELETE FROM " + table + " WHERE " + key + " = ?1 AND t <= ?2");
        statements.removeOlder =
            db_.Prepare("DELETE FROM " + table + " WHERE " + key + " = ?1 AND t < ?2");
        if (!statements.nextKey.IsPrepared() || !statements.nthOldest.IsPrepared() ||
            !statements.removeUpTo.IsPrepared() || !statements.removeOlder.IsPrepared()) {
            // One unprepared statement drops the whole set, so prepared_ stays false and Step ends
            // the run; a later Start and Step prepare them all again.
            tables_.clear();
            return false;
        }
        tables_.push_back(std::move(statements));
    }
    prepared_ = true;
    return true;
}

void SqlitePruner::Release() {
    tables_.clear();
    prepared_ = false;
    active_ = false;
}

void SqlitePruner::Start(HistoryTimeMs cutoff) {
    cutoff_ = cutoff;
    table_ = 0;
    key_ = 0;
    active_ = true;
}

SqliteError SqlitePruner::Step(std::size_t maxRows, bool& finished) {
    finished = !active_;
    if (!active_) {
        return Ok();
    }
    if (!Prepare() || db_.Exec("BEGIN") != SQLITE_OK) {
        active_ = false;
        finished = true;
        return db_.LastError();
    }
    std::size_t removed = 0;
    int rc = SQLITE_OK;
    // PruneNextKey is only called with at least one row of budget left, so its OFFSET budget - 1
    // is never negative.
    while (rc == SQLITE_OK && removed < maxRows && table_ < tables_.size()) {
        rc = PruneNextKey(maxRows - removed, removed);
    }
    // A failure, COMMIT's included, rolls back the whole step, so the rows counted as removed come
    // back and Start must be called again.
    if (rc != SQLITE_OK || db_.Exec("COMMIT") != SQLITE_OK) {
        SqliteError error = db_.LastError();
        db_.Exec("ROLLBACK");
        active_ = false;
        finished = true;
        return error;
    }
    // Reaching the end of the last table with budget to spare reports finished in the same call.
    active_ = table_ < tables_.size();
    finished = !active_;
    return Ok();
}

int SqlitePruner::PruneNextKey(std::size_t budget, std::size_t& removed) {
    TableStatements& table = tables_[table_];
    table.nextKey.Reset();
    table.nextKey.Bind(1, key_);
    const int rc = table.nextKey.Step();
    const std::int64_t key = rc == SQLITE_ROW ? table.nextKey.Int64(0) : 0;
    table.nextKey.Reset();
    // No key after key_ ends this table: move to the next one and start again from key 0.
    if (rc == SQLITE_DONE) {
        ++table_;
        key_ = 0;
        return SQLITE_OK;
    }
    if (rc != SQLITE_ROW) {
        return rc;
    }
    // The time of the budget-th oldest row tells whether the key has more than the budget:
    // rows of one key have distinct times, so removing up to it removes exactly `budget`.
    table.nthOldest.Bind(1, key);
    table.nthOldest.Bind(2, static_cast<std::int64_t>(cutoff_));
    // Example: budget 3 and old rows at t 10, 20, 30, 40 give OFFSET 2, so 30; removeUpTo deletes
    // 10 to 30, key_ stays, and the next call returns to this key for 40.
    table.nthOldest.Bind(3, static_cast<std::int64_t>(budget - 1));
    const int found = table.nthOldest.Step();
    const std::int64_t last = found == SQLITE_ROW ? table.nthOldest.Int64(0) : 0;
    table.nthOldest.Reset();
    if (found != SQLITE_ROW && found != SQLITE_DONE) {
        return found;
    }
    // No budget-th row means every old row of the key fits in the budget, so all are deleted and
    // the key is recorded as finished.
    const bool keyDone = found == SQLITE_DONE;
    SqliteStatement& remove = keyDone ? table.removeOlder : table.removeUpTo;
    remove.Bind(1, key);
    remove.Bind(2, keyDone ? static_cast<std::int64_t>(cutoff_) : last);
    const int removedRc = remove.Step();
    remove.Reset();
    if (removedRc != SQLITE_DONE) {
        return removedRc;
    }
    // sqlite3_changes gives the number of rows the DELETE just removed.
    removed += static_cast<std::size_t>(sqlite3_changes(db_.Handle()));
    if (keyDone) {
        key_ = key;
    }
    return SQLITE_OK;
}

}  // namespace nocturna
