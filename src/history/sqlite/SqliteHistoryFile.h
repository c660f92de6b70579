#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "history/HistoryFault.h"
#include "history/sqlite/SqliteConnection.h"
#include "storage/Clock.h"

namespace nocturna {

struct OpenOutcome {
    bool ready = false;
    std::optional<HistoryFault> fault;
};

// How a failure reads to the operator.
enum class SqliteFailure { Locked, Damaged, DiskFull, Other };
SqliteFailure ClassifySqliteError(const SqliteError& error);

// Opening the history file: the only console that writes it (the file stays locked while
// it is open, so a second console on the same data folder is told so), in WAL mode,
// checked, with its schema brought up to date. A file that is not a database or fails its
// check is kept under another name beside it and a new file is started; nothing the
// operator had is ever deleted.
class SqliteHistoryFile {
  public:
    SqliteHistoryFile(std::filesystem::path file, Clock& clock);

    const std::filesystem::path& File() const { return file_; }
    OpenOutcome Open(SqliteConnection& db);
    // Damage found while writing: the file is closed, kept aside, and a new one opened.
    OpenOutcome Restart(SqliteConnection& db, const SqliteError& why);
    // The texts of faults found while the file is open.
    HistoryFault WriteFault(const SqliteError& error) const;

  private:
    // SQLITE_OK, or the error that stopped it; a check that finds damage gives
    // SQLITE_CORRUPT with the check's first finding.
    SqliteError TryOpen(SqliteConnection& db, std::int64_t& newerVersion);
    OpenOutcome OpenFresh(SqliteConnection& db, const SqliteError& damage);
    // The damaged file's new name, or an empty path when it could not be moved.
    std::filesystem::path KeepAside(std::string& error);
    std::string Quoted() const;

    std::filesystem::path file_;
    Clock& clock_;
};

}  // namespace nocturna
