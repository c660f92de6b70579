/*
 * Wraps one sqlite3_stmt. It is prepared once with SQLITE_PREPARE_PERSISTENT for repeated use,
 * then bound, stepped and read through thin calls that pass SQLite's own codes back unchanged. It
 * is finalized when the object dies or another statement is moved over it. A failed preparation
 * leaves no statement but keeps its result code for PrepareCode.
 */
#include "history/sqlite/SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

namespace nocturna {

// Both the pointer and the length of `sql` are passed, so the view need not end in a NUL. On
// failure the handle is finalized and set to null, so IsPrepared returns false.
SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) {
    prepareCode_ = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    if (prepareCode_ != SQLITE_OK) {
        Finalize();
    }
}

SqliteStatement::~SqliteStatement() {
    Finalize();
}

// The moved-from object keeps a null handle and code 0, so its destructor finalizes nothing and
// each statement is finalized once.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      prepareCode_(std::exchange(other.prepareCode_, 0)) {}

// Finalizes the handle held before taking the other's. The self check stops a self-move from
// finalizing the very handle it would keep.
SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        Finalize();
        statement_ = std::exchange(other.statement_, nullptr);
        prepareCode_ = std::exchange(other.prepareCode_, 0);
    }
    return *this;
}

void SqliteStatement::Finalize() {
    if (statement_ != nullptr) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

void SqliteStatement::Reset() {
    sqlite3_reset(statement_);
}

void SqliteStatement::Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
}

void SqliteStatement::Bind(int index, double value) {
    sqlite3_bind_double(statement_, index, value);
}

void SqliteStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the viewed buffer may end before Step runs.
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteStatement::BindNull(int index) {
    sqlite3_bind_null(statement_, index);
}

int SqliteStatement::Step() {
    return sqlite3_step(statement_);
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::Int64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::Double(int column) const {
    return sqlite3_column_double(statement_, column);
}

// A NULL column gives an empty view. Any view returned is valid only until the next Step, Reset or
// finalization of this statement.
std::string_view SqliteStatement::Text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) {
        return {};
    }
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

}  // namespace nocturna
