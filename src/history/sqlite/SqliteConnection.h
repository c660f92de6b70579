#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "history/sqlite/SqliteStatement.h"

struct sqlite3;

namespace nocturna {

// A failure as SQLite told it: its extended result code, the system's error number behind
// it and its text.
struct SqliteError {
    int code = 0;
    int systemError = 0;
    std::string text;
};

// One SQLite connection, closed with the object. Calls return SQLite's result codes.
class SqliteConnection {
  public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens (creating when missing) the file, read-write. The connection does no locking of
    // its own: its owner lets one thread at a time use it.
    int Open(const std::filesystem::path& file);
    // Closes; every statement must have been finalized.
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    sqlite3* Handle() const { return db_; }

    // Runs SQL text of one or more statements without results.
    int Exec(std::string_view sql);
    SqliteStatement Prepare(std::string_view sql) const { return SqliteStatement(db_, sql); }
    // The single integer that a statement gives, e.g. a PRAGMA; none when it fails.
    int QueryInt(std::string_view sql, std::int64_t& value);

    // SQLite's text for the last failure, and the system's error number behind it.
    std::string ErrorText() const;
    SqliteError LastError() const;

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace nocturna
