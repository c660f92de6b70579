#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/HistoryFault.h"
#include "history/HistoryQuery.h"
#include "history/HistoryRows.h"
#include "storage/SettingsCatalogue.h"

namespace nocturna {

// Days of history kept when the setup names none ("SETUP/HistoryDays"); 0 keeps all.
inline constexpr int kDefaultHistoryDays = settings::kHistoryDays.defaultValue;

enum class HistoryState : int {
    Opening,      // rows are queued; reads fail until the store is ready
    Ready,        // rows are written and read
    Unavailable,  // no history this session: rows are discarded, reads fail
};

// Whether a store in `state` can be read; if not, `error` says why in the operator's words.
inline bool ReadableState(HistoryState state, std::string& error) {
    switch (state) {
        case HistoryState::Ready:
            return true;
        case HistoryState::Opening:
            error = "История ещё открывается.";
            return false;
        case HistoryState::Unavailable:
            break;
    }
    error = "История не ведётся.";
    return false;
}

// Counts since the store was made.
struct HistoryCounters {
    std::uint64_t accepted = 0;   // rows taken into the queue
    std::uint64_t committed = 0;  // rows in the database
    std::uint64_t dropped = 0;    // rows lost: the queue was full or a write failed
    std::size_t queued = 0;       // rows waiting for the writer now
};

// Rows that wait for a database server that cannot be reached now (always none for a
// history the console keeps itself).
struct HistoryBacklog {
    std::uint64_t rows = 0;
    std::optional<HistoryTimeMs> oldest;  // the time of the oldest waiting row
    bool serverReachable = true;
};

// Where the console keeps what units and stations reported. Rows are handed over from any
// thread and never wait for the database: a writer thread of the store commits them in
// batches. Reads may be made from any thread; they wait while a batch is being committed.
// Implemented over an embedded SQLite file and, for a site's shared history, over a
// database server.
class HistoryStore {
  public:
    virtual ~HistoryStore() = default;

    // Never blocks; when the queue is full the row is counted as dropped.
    virtual void Add(HistoryRecord record) = 0;

    virtual HistoryState State() const = 0;
    // Each fault once, the oldest first; none when there is nothing new to say.
    virtual std::optional<HistoryFault> TakeFault() = 0;
    // Rows dropped since the last call (the app reports them once a minute).
    virtual std::uint64_t TakeDroppedCount() = 0;
    virtual HistoryCounters Counters() const = 0;
    // Bytes the history takes on disk now.
    virtual std::int64_t SizeBytes() const = 0;
    // How far the history is behind what the console has seen.
    virtual HistoryBacklog Backlog() const { return {}; }

    // Rows older than this many days are removed in small steps in the background, now and
    // once a day; 0 keeps everything.
    virtual void SetRetentionDays(int days) = 0;
    // Waits until every row added before the call is committed or counted as dropped and no
    // removal of old rows is under way.
    virtual void Flush() = 0;

    // Reads. False, with the reason in error, when the history cannot be read now. onRow is
    // called while the store holds its database: it must not read from the store itself.
    virtual bool ReadRows(const HistoryFilter& filter, const HistoryRowCallback& onRow,
                          std::string& error) = 0;
    // One unit's value over a period, thinned to the least and greatest value per column.
    virtual bool ReadUplinkSeries(const HistoryId& devEui, UplinkField field,
                                  const SeriesPeriod& period, std::vector<SeriesBucket>& buckets,
                                  std::string& error) = 0;
    // One meter value over a period, thinned the same way.
    virtual bool ReadMeterSeries(const HistoryMeterSeries& series, const SeriesPeriod& period,
                                 std::vector<SeriesBucket>& buckets, std::string& error) = 0;
    virtual bool ListUnits(std::vector<HistoryUnit>& units, std::string& error) = 0;
    virtual bool ListMeterSeries(std::vector<HistoryMeterSeries>& series, std::string& error) = 0;
};

}  // namespace nocturna
