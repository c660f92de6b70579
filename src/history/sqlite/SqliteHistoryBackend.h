#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "history/HistoryBackend.h"
#include "history/sqlite/SqliteConnection.h"
#include "history/sqlite/SqliteHistoryFile.h"
#include "history/sqlite/SqlitePruner.h"
#include "history/sqlite/SqliteReader.h"
#include "history/sqlite/SqliteRowWriter.h"

namespace nocturna {

// The history file behind a store's writer thread, and the reads of it. One connection
// serves both (the file is locked to this console); a mutex lets one of them at a time.
class SqliteHistoryBackend final : public HistoryBackend {
  public:
    SqliteHistoryBackend(std::filesystem::path file, Clock& clock);
    ~SqliteHistoryBackend() override;

    bool Open(std::optional<HistoryFault>& fault) override;
    BackendWrite Write(std::span<const HistoryRecord> rows) override;
    void StartPrune(HistoryTimeMs cutoff) override;
    BackendPrune PruneStep(std::size_t maxRows) override;
    void Close() override;

    // Runs a read while the file is open; false with the reason in error otherwise.
    template <typename Read>
    bool WithReader(Read&& read, std::string& error) {
        std::lock_guard lock(mutex_);
        if (!db_.IsOpen()) {
            error = "История недоступна.";
            return false;
        }
        SqliteReader reader(db_);
        const SqliteError failure = read(reader);
        if (failure.code != 0) {
            error = "Не удалось прочитать историю (" + failure.text + ").";
            return false;
        }
        return true;
    }

    const std::filesystem::path& File() const { return file_.File(); }

  private:
    // Lets go of the statements and closes the connection.
    void CloseLocked();

    std::mutex mutex_;
    SqliteHistoryFile file_;
    SqliteConnection db_;
    SqliteRowWriter writer_;
    SqlitePruner pruner_;
};

}  // namespace nocturna
