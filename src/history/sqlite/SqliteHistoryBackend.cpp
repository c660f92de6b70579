/*
 * Shares one SQLite connection between the writer thread's open, write and prune steps and the
 * readers, each under the same mutex. After each committed batch or prune step the log is
 * checkpointed; a batch that finds the file damaged moves to a fresh file and is written there
 * once more.
 */
#include "history/sqlite/SqliteHistoryBackend.h"

#include <sqlite3.h>

#include <utility>

namespace nocturna {

SqliteHistoryBackend::SqliteHistoryBackend(std::filesystem::path file, Clock& clock)
    : file_(std::move(file), clock), writer_(db_), pruner_(db_) {}

SqliteHistoryBackend::~SqliteHistoryBackend() {
    Close();
}

bool SqliteHistoryBackend::Open(std::optional<HistoryFault>& fault) {
    std::lock_guard lock(mutex_);
    OpenOutcome outcome = file_.Open(db_);
    fault = std::move(outcome.fault);
    return outcome.ready;
}

BackendWrite SqliteHistoryBackend::Write(std::span<const HistoryRecord> rows) {
    std::lock_guard lock(mutex_);
    if (!db_.IsOpen()) {
        return {rows.size(), std::nullopt, true};
    }
    SqliteError error = writer_.Write(rows);
    if (error.code == SQLITE_OK) {
        const SqliteError copied = writer_.Checkpoint();
        // The rows are committed before the checkpoint, so its failure loses none.
        if (copied.code != SQLITE_OK) {
            return {0, file_.WriteFault(copied), false};
        }
        return {};
    }
    if (ClassifySqliteError(error) != SqliteFailure::Damaged) {
        // A locked, full or otherwise failing file loses the batch but is left in place.
        return {rows.size(), file_.WriteFault(error), false};
    }
    // The file went bad under the console: it is kept aside and the batch goes to a new one.
    writer_.Release();
    pruner_.Release();
    OpenOutcome outcome = file_.Restart(db_, error);
    if (!outcome.ready) {
        return {rows.size(), std::move(outcome.fault), true};
    }
    error = writer_.Write(rows);
    // The fault telling where the damaged file went is kept even when the retry succeeds.
    BackendWrite result{0, std::move(outcome.fault), false};
    if (error.code != SQLITE_OK) {
        result.lost = rows.size();
    }
    return result;
}

void SqliteHistoryBackend::StartPrune(HistoryTimeMs cutoff) {
    std::lock_guard lock(mutex_);
    pruner_.Start(cutoff);
}

BackendPrune SqliteHistoryBackend::PruneStep(std::size_t maxRows) {
    std::lock_guard lock(mutex_);
    BackendPrune result;
    if (!db_.IsOpen()) {
        return result;
    }
    SqliteError error = pruner_.Step(maxRows, result.finished);
    if (error.code == SQLITE_OK) {
        error = writer_.Checkpoint();
    }
    if (error.code != SQLITE_OK) {
        result.fault = file_.WriteFault(error);
    }
    return result;
}

void SqliteHistoryBackend::Close() {
    std::lock_guard lock(mutex_);
    CloseLocked();
}

void SqliteHistoryBackend::CloseLocked() {
    writer_.Release();
    pruner_.Release();
    db_.Close();
}

}  // namespace nocturna
