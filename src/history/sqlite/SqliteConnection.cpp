/*
 * Wraps one sqlite3 handle: Open replaces any earlier connection, the calls hand SQLite's result
 * codes straight back, and the error accessors read the handle's last failure, answering out of
 * memory when no handle exists.
 */
#include "history/sqlite/SqliteConnection.h"

#include <sqlite3.h>

namespace nocturna {

SqliteConnection::~SqliteConnection() {
    Close();
}

int SqliteConnection::Open(const std::filesystem::path& file) {
    Close();
    // On failure SQLite usually still returns a handle, which stays in db_ so LastError can tell
    // why.
    const int rc =
        sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        // Extended codes keep the primary code in their low byte.
        sqlite3_extended_result_codes(db_, 1);
    }
    return rc;
}

void SqliteConnection::Close() {
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

int SqliteConnection::Exec(std::string_view sql) {
    const std::string text(sql);
    return sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
}

int SqliteConnection::QueryInt(std::string_view sql, std::int64_t& value) {
    SqliteStatement statement = Prepare(sql);
    if (!statement.IsPrepared()) {
        return statement.PrepareCode();
    }
    const int rc = statement.Step();
    if (rc != SQLITE_ROW) {
        // No row is reported as SQLITE_EMPTY, leaving value untouched.
        return rc == SQLITE_DONE ? SQLITE_EMPTY : rc;
    }
    value = statement.Int64(0);
    return SQLITE_OK;
}

std::string SqliteConnection::ErrorText() const {
    return db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
}

SqliteError SqliteConnection::LastError() const {
    if (db_ == nullptr) {
        return {SQLITE_NOMEM, 0, "out of memory"};
    }
    return {sqlite3_extended_errcode(db_), sqlite3_system_errno(db_), sqlite3_errmsg(db_)};
}

}  // namespace nocturna
