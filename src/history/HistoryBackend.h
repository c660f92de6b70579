#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "history/HistoryFault.h"
#include "history/HistoryRows.h"

namespace nocturna {

// What a batch came to.
struct BackendWrite {
    std::size_t lost = 0;  // rows not written
    std::optional<HistoryFault> fault;
    bool unavailable = false;  // the history cannot go on this session
};

struct BackendPrune {
    bool finished = true;  // nothing older than the cut-off is left
    std::optional<HistoryFault> fault;
};

// The database side of a store, driven by its writer thread: every call but the
// constructor and destructor comes from that thread.
class HistoryBackend {
  public:
    virtual ~HistoryBackend() = default;

    // Opens the database, making or migrating its schema. False: no history this session.
    // A fault to tell the operator either way (a damaged file kept aside, for one).
    virtual bool Open(std::optional<HistoryFault>& fault) = 0;
    // Writes the rows in one transaction.
    virtual BackendWrite Write(std::span<const HistoryRecord> rows) = 0;
    // Starts removing the rows older than the cut-off; PruneStep then removes at most
    // maxRows of them per call, each step committed on its own.
    virtual void StartPrune(HistoryTimeMs cutoff) = 0;
    virtual BackendPrune PruneStep(std::size_t maxRows) = 0;
    virtual void Close() = 0;
    // Called between batches, about once a batch interval when no rows come: a backend
    // catches up with work of its own (rows waiting for a server).
    virtual void Idle() {}
    // True while Idle has work waiting that it can do now: the writer then calls it again
    // at once instead of sleeping.
    virtual bool CatchingUp() const { return false; }
};

}  // namespace nocturna
