#include "history/sqlite/SqliteHistoryFile.h"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

#include "history/sqlite/SqliteSchema.h"

namespace nocturna {
namespace {

// Long enough to ride out a moment's lock, short enough not to keep the writer waiting on a
// console that holds the file.
constexpr int kBusyTimeoutMs = 500;
// The writer's page cache (KiB): a large site's newest pages of every unit stay in memory.
constexpr std::string_view kPragmas =
    "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -32768; PRAGMA temp_store = MEMORY;";
// The suffixes SQLite gives the files that belong to a database.
constexpr std::array<std::string_view, 3> kCompanions = {"-wal", "-shm", "-journal"};

SqliteError Ok() {
    return {SQLITE_OK, 0, {}};
}

SqliteError Corrupt(std::string text) {
    return {SQLITE_CORRUPT, 0, std::move(text)};
}

// Gives YYYYMMDD-HHMMSS in UTC: 0 seconds gives 19700101-000000.
std::string UtcStamp(std::int64_t utcSeconds) {
    const std::time_t seconds = static_cast<std::time_t>(utcSeconds);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// The database's answer to a quick check of every page and row: "ok" or the first finding.
SqliteError QuickCheck(SqliteConnection& db) {
    // quick_check(1) stops at the first finding, so one row answers; failing to run it returns
    // SQLite's own error.
    SqliteStatement check = db.Prepare("PRAGMA quick_check(1)");
    if (!check.IsPrepared()) {
        return db.LastError();
    }
    const int rc = check.Step();
    if (rc != SQLITE_ROW) {
        return db.LastError();
    }
    const std::string finding(check.Text(0));
    // Any finding is reported as SQLITE_CORRUPT so that it classifies as damaged.
    return finding == "ok" ? Ok() : Corrupt(finding);
}

}  // namespace

SqliteFailure ClassifySqliteError(const SqliteError& error) {
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xFF = 5,
    // SQLITE_BUSY, so it counts as locked.
    const int primary = error.code & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        return SqliteFailure::Locked;
    }
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        return SqliteFailure::Damaged;
    }
    // The system error number also counts, so an I/O failure from ENOSPC or EDQUOT is disk full.
    if (primary == SQLITE_FULL || error.systemError == ENOSPC || error.systemError == EDQUOT) {
        return SqliteFailure::DiskFull;
    }
    return SqliteFailure::Other;
}

SqliteHistoryFile::SqliteHistoryFile(std::filesystem::path file, Clock& clock)
    : file_(std::move(file)), clock_(clock) {}

std::string SqliteHistoryFile::Quoted() const {
    return "«" + file_.string() + "»";
}

OpenOutcome SqliteHistoryFile::Open(SqliteConnection& db) {
    std::int64_t newerVersion = 0;
    const SqliteError error = TryOpen(db, newerVersion);
    if (error.code == SQLITE_OK) {
        return {true, std::nullopt};
    }
    // Whatever TryOpen left half set up is closed before reporting or starting afresh.
    db.Close();
    // Checked first: TryOpen reports a newer schema as plain SQLITE_ERROR, which would otherwise
    // fall to CannotOpen.
    if (newerVersion > 0) {
        return {false, HistoryFault{HistoryFaultCode::NewerSchema,
                                    "История не ведётся: файл истории " + Quoted() +
                                        " записан более новой версией консоли (версия " +
                                        std::to_string(newerVersion) + ")."}};
    }
    switch (ClassifySqliteError(error)) {
        case SqliteFailure::Locked:
            return {false, HistoryFault{HistoryFaultCode::Locked,
                                        "История не ведётся: файл истории " + Quoted() +
                                            " занят другой консолью."}};
        case SqliteFailure::Damaged:
            // Only damage moves the file aside; a lock or a full disk leaves it untouched.
            return OpenFresh(db, error);
        case SqliteFailure::DiskFull:
            return {false, HistoryFault{HistoryFaultCode::DiskFull,
                                        "История не ведётся: диск заполнен, файл истории " +
                                            Quoted() + " не открыт (" + error.text + ")."}};
        case SqliteFailure::Other:
            break;
    }
    return {false, HistoryFault{HistoryFaultCode::CannotOpen,
                                "История не ведётся: не удалось открыть файл истории " + Quoted() +
                                    " (" + error.text + ")."}};
}

OpenOutcome SqliteHistoryFile::Restart(SqliteConnection& db, const SqliteError& why) {
    // Closing first lets the damaged file be renamed and a new one opened.
    db.Close();
    return OpenFresh(db, why);
}

HistoryFault SqliteHistoryFile::WriteFault(const SqliteError& error) const {
    // Only a full disk gets its own code; every other failure is WriteFailed.
    if (ClassifySqliteError(error) == SqliteFailure::DiskFull) {
        return {HistoryFaultCode::DiskFull, "История не записывается: диск заполнен (" +
                                                error.text + "), файл " + Quoted() +
                                                ". Записи теряются, пока место не освободится."};
    }
    return {HistoryFaultCode::WriteFailed,
            "Не удалось записать историю в файл " + Quoted() + " (" + error.text + ")."};
}

SqliteError SqliteHistoryFile::TryOpen(SqliteConnection& db, std::int64_t& newerVersion) {
    if (db.Open(file_) != SQLITE_OK) {
        return db.LastError();
    }
    // A lock held elsewhere is retried for up to kBusyTimeoutMs before SQLITE_BUSY is returned.
    sqlite3_busy_timeout(db.Handle(), kBusyTimeoutMs);
    // Exclusive before WAL: the lock is then held from the first write until the file is
    // closed, and no shared-memory file is used.
    if (db.Exec("PRAGMA locking_mode = EXCLUSIVE") != SQLITE_OK) {
        return db.LastError();
    }
    SqliteStatement wal = db.Prepare("PRAGMA journal_mode = WAL");
    if (!wal.IsPrepared() || wal.Step() != SQLITE_ROW) {
        return db.LastError();
    }
    if (wal.Text(0) != "wal") {
        return {SQLITE_CANTOPEN, 0, "journal mode " + std::string(wal.Text(0))};
    }
    wal = SqliteStatement();
    // Takes the lock now rather than at the first batch.
    if (db.Exec("BEGIN IMMEDIATE; COMMIT") != SQLITE_OK) {
        return db.LastError();
    }
    // Damage found here comes back as SQLITE_CORRUPT, so Open moves the file aside.
    if (SqliteError check = QuickCheck(db); check.code != SQLITE_OK) {
        return check;
    }
    std::int64_t version = 0;
    SqliteError error;
    switch (MigrateHistorySchema(db, version, error)) {
        case SchemaOutcome::Current:
            break;
        case SchemaOutcome::Newer:
            newerVersion = version;
            // The version goes out through newerVersion; Open checks it before classifying this
            // code.
            return {SQLITE_ERROR, 0, "newer schema"};
        case SchemaOutcome::Failed:
            return error;
    }
    // Tuning comes last, once the file is known good and current.
    if (db.Exec(kPragmas) != SQLITE_OK) {
        return db.LastError();
    }
    return Ok();
}

OpenOutcome SqliteHistoryFile::OpenFresh(SqliteConnection& db, const SqliteError& damage) {
    std::string moveError;
    // An empty path means the damaged file could not be renamed, so nothing is opened.
    const std::filesystem::path aside = KeepAside(moveError);
    if (aside.empty()) {
        return {false,
                HistoryFault{HistoryFaultCode::CannotOpen,
                             "История не ведётся: файл истории " + Quoted() + " повреждён (" +
                                 damage.text + ") и не переименован (" + moveError + ")."}};
    }
    std::int64_t newerVersion = 0;
    // The old name is free now, so the open creates a new file there.
    const SqliteError error = TryOpen(db, newerVersion);
    const std::string told = "Файл истории " + Quoted() + " повреждён (" + damage.text +
                             "), он сохранён как «" + aside.string() + "»";
    if (error.code != SQLITE_OK) {
        db.Close();
        return {false,
                HistoryFault{HistoryFaultCode::Damaged, told + "; новый файл не открыт (" +
                                                            error.text + "), история не ведётся."}};
    }
    // Ready, yet with a Damaged fault so the user learns where the old file went.
    return {true,
            HistoryFault{HistoryFaultCode::Damaged, told + "; история ведётся в новом файле."}};
}

std::filesystem::path SqliteHistoryFile::KeepAside(std::string& error) {
    const std::filesystem::path folder = file_.parent_path();
    // E.g. History.sqlite at 0 seconds becomes History.damaged-19700101-000000.sqlite, then
    // History.damaged-19700101-000000-2.sqlite if that one exists.
    const std::string base = file_.stem().string() + ".damaged-" + UtcStamp(clock_.UtcSeconds());
    const std::string extension = file_.extension().string();
    std::filesystem::path aside;
    // Tries the plain name, then -2, -3 and so on until none exists.
    for (int attempt = 1;; ++attempt) {
        const std::string suffix = attempt == 1 ? "" : "-" + std::to_string(attempt);
        aside = folder / (base + suffix + extension);
        std::error_code ignored;
        if (!std::filesystem::exists(aside, ignored)) {
            break;
        }
    }
    std::error_code moved;
    std::filesystem::rename(file_, aside, moved);
    // If the main file cannot move, its companions stay too.
    if (moved) {
        error = moved.message();
        return {};
    }
    // The log of changes belongs to the damaged file: it goes along, so the two still open
    // together in a database tool.
    for (const std::string_view companion : kCompanions) {
        std::filesystem::path from = file_;
        from += companion;
        std::filesystem::path to = aside;
        to += companion;
        std::error_code ignored;
        // Companions are moved where present; a failed move is ignored.
        if (std::filesystem::exists(from, ignored)) {
            std::filesystem::rename(from, to, ignored);
        }
    }
    return aside;
}

}  // namespace nocturna
