#pragma once

#include <array>
#include <set>
#include <span>
#include <unordered_set>
#include <vector>

#include "history/HistoryRows.h"
#include "history/postgres/PgConnection.h"
#include "history/postgres/PgCopyRows.h"
#include "history/postgres/PgPartitions.h"

namespace nocturna {

// A stretch of a batch's times, first and last inclusive, with no pause longer than
// kPgRunGapMs inside.
struct PgTimeRun {
    HistoryTimeMs from = 0;
    HistoryTimeMs to = 0;
};

// Longer than twice the dedup window, so no copy spans two runs.
inline constexpr HistoryTimeMs kPgRunGapMs = 3'600'000;
// A batch of scattered times is cut at its longest pauses into this many runs at most.
inline constexpr std::size_t kPgMaxRuns = 16;

// The runs of a batch's times, in time order.
std::vector<PgTimeRun> PgTimeRuns(std::vector<HistoryTimeMs> times);

// Writes batches of rows to the server: the month's partitions made first, then every row
// sent with COPY into a staging table of the session and moved into its table by one
// INSERT ... SELECT per table and run of times that leaves out copies: rows whose identity
// a stored row, or an earlier row of the batch, has within the dedup window. Consoles take
// turns per batch (the advisory lock), so two copies of one message sent at once are also
// kept once; the unique key (t, ident) is the last guard.
class PgRowWriter {
  public:
    explicit PgRowWriter(PgConnection& db) : db_(db) {}

    // All rows in one transaction; false with the connection's error after a rollback.
    bool Write(std::span<const HistoryRecord> rows);
    // Forgets the session's staging tables and known months (a new connection).
    void Reset();
    PgPartitions& Partitions() { return partitions_; }

  private:
    bool Prepare();
    bool Stage(std::span<const HistoryRecord> rows);
    bool WriteOnce(std::span<const HistoryRecord> rows, const std::vector<PgTimeRun>& runs,
                   bool guarded, bool& conflicted);
    bool Number(std::size_t count, std::int64_t& first);
    bool AddUnits();
    // `conflicted` when the unique key refused a row.
    bool Move(const std::vector<PgTimeRun>& runs, std::int64_t firstSeq, bool guarded,
              bool& conflicted);

    PgConnection& db_;
    PgPartitions partitions_;
    bool prepared_ = false;
    // Kept between batches, so their memory is taken once and not page by page each time.
    std::array<PgCopyRows, kHistoryKindCount> copies_;
    std::array<bool, kHistoryKindCount> staged_{};  // kinds the batch has rows of
    std::array<bool, kHistoryKindCount> repeats_{};
    std::unordered_set<std::int64_t> knownUnits_;  // in the unit table, as this connection saw
    std::set<std::int64_t>
        newUnits_;  // of the batch, not known yet  // kinds with an identity twice in the batch
};

}  // namespace nocturna
