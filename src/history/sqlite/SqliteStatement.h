#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace nocturna {

// One prepared SQLite statement, finalized with the object. Parameters and columns are
// counted from 1 and 0, as SQLite counts them.
class SqliteStatement {
  public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool IsPrepared() const { return statement_ != nullptr; }
    // SQLite's result code of the preparation.
    int PrepareCode() const { return prepareCode_; }

    // Ready to run again; the parameters keep their values until bound anew.
    void Reset();
    void Bind(int index, std::int64_t value);
    void Bind(int index, double value);
    void Bind(int index, std::string_view text);
    void BindNull(int index);
    template <typename T>
    void Bind(int index, const std::optional<T>& value) {
        if (value) {
            Bind(index, *value);
        } else {
            BindNull(index);
        }
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();

    bool IsNull(int column) const;
    std::int64_t Int64(int column) const;
    double Double(int column) const;
    std::string_view Text(int column) const;

  private:
    void Finalize();

    sqlite3_stmt* statement_ = nullptr;
    int prepareCode_ = 0;
};

}  // namespace nocturna
