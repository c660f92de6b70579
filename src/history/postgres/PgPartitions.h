#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "history/HistoryRows.h"

namespace nocturna {

class PgConnection;

// A calendar month of UTC as year * 12 + month - 1.
using PgMonth = std::int64_t;

PgMonth MonthOf(HistoryTimeMs time);
HistoryTimeMs MonthStart(PgMonth month);
// "uplink_p202612": the partition of a row table for a month.
std::string PartitionName(const std::string& table, PgMonth month);

// The row tables, each partitioned by month.
const std::vector<std::string>& PgRowTables();

// The monthly partitions of the row tables: made before rows of a month are written,
// dropped whole by retention.
class PgPartitions {
  public:
    // Makes every row table's partition of each month not yet known to exist. Consoles take
    // turns (the advisory lock), so two making the same month do not collide.
    bool Ensure(PgConnection& db, const std::set<PgMonth>& months);
    // Lists the partitions that end at or before the cut-off, the oldest first.
    bool ListOlder(PgConnection& db, HistoryTimeMs cutoff, std::vector<std::string>& names);
    // Drops one partition named by ListOlder.
    bool Drop(PgConnection& db, const std::string& name);
    // Months made or found are remembered; forgotten when the connection is new.
    void Forget() { known_.clear(); }

  private:
    std::set<PgMonth> known_;
};

}  // namespace nocturna
