#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "history/HistoryRows.h"
#include "history/sqlite/SqliteConnection.h"

namespace nocturna {

// Removes rows older than a cut-off in small committed steps, one key (unit, station, meter
// value) at a time through every row table, so the writer can commit batches between them.
class SqlitePruner {
  public:
    explicit SqlitePruner(SqliteConnection& db);

    void Start(HistoryTimeMs cutoff);
    // Removes at most maxRows rows in one transaction. finished: nothing older is left.
    SqliteError Step(std::size_t maxRows, bool& finished);
    // Lets go of the statements, before the connection closes.
    void Release();

  private:
    struct TableStatements {
        SqliteStatement nextKey;      // the next key after ?1 of the table's key table
        SqliteStatement nthOldest;    // the time of the ?3-th oldest row of key ?1 before ?2
        SqliteStatement removeUpTo;   // rows of key ?1 at or before ?2
        SqliteStatement removeOlder;  // rows of key ?1 before ?2
    };

    bool Prepare();
    // Removes at most `budget` old rows of the key after the last one finished, moving on
    // to the next key or table when it has none left. SQLITE_OK or the error.
    int PruneNextKey(std::size_t budget, std::size_t& removed);

    SqliteConnection& db_;
    bool prepared_ = false;
    std::vector<TableStatements> tables_;
    HistoryTimeMs cutoff_ = 0;
    std::size_t table_ = 0;  // the table being pruned
    std::int64_t key_ = 0;   // the last key finished in it
    bool active_ = false;
};

}  // namespace nocturna
