/*
 * Sends history rows to a PostgreSQL server and, while the server cannot be reached or rows are
 * already waiting, appends them to a local spool file instead, so rows reach the server in the
 * order they came. Open opens the spool and connects; every Write and Idle first runs Retry, which
 * reconnects once the retry time has passed and then drains the spool in time-limited slices
 * before new rows go straight through. The connection flag, the last failure kind and the
 * spool-full flag decide which faults are told, so a lasting outage is reported once and not with
 * every batch. Publish copies backlog and reachability under stateMutex_ for other threads, and
 * reads use their own connection behind readMutex_.
 */
#include "history/postgres/PgHistoryBackend.h"

#include <utility>

#include "history/postgres/PgConnInfo.h"
#include "history/postgres/PgSchema.h"

namespace nocturna {
namespace {

// The size is asked of the server at most this often, because MeasureSize is called after every
// written batch and on every idle tick.
constexpr auto kSizeEvery = std::chrono::minutes(1);

}  // namespace

// The spool is built from options_, not from the moved-from parameter; this works because options_
// is declared before spool_ in the class.
PgHistoryBackend::PgHistoryBackend(PgHistoryOptions options)
    : options_(std::move(options)), spool_(options_.spoolFile, options_.spoolBytes) {}

PgHistoryBackend::~PgHistoryBackend() {
    // Drops the writing connection and, under the read lock, the reading one, so no read is cut
    // off halfway.
    Close();
}

// The connection string is masked before it enters the text, and the spool file is named because
// rows wait there. A refused login gets its own code so the user is pointed at the credentials;
// every other failure is told as unreachable.
HistoryFault PgHistoryBackend::ServerFault(PgFailure failure, const std::string& detail) const {
    const std::string server = MaskConnInfo(options_.conninfo);
    if (failure == PgFailure::LoginRefused) {
        return {HistoryFaultCode::LoginRefused,
                "Сервер истории (" + server + ") отказал во входе: " + detail +
                    ". Проверьте пользователя и пароль; строки ждут в файле " +
                    options_.spoolFile.filename().string() + "."};
    }
    return {HistoryFaultCode::ServerUnreachable,
            "Сервер истории (" + server + ") недоступен: " + detail + ". Строки ждут в файле " +
                options_.spoolFile.filename().string() + " и будут отправлены позже."};
}

bool PgHistoryBackend::Open(std::optional<HistoryFault>& fault) {
    std::string error;
    // A spool that will not open does not stop the connect attempt; rows can still go straight to
    // the server.
    spoolOpen_ = spool_.Open(error);
    if (!spoolOpen_) {
        fault = HistoryFault{HistoryFaultCode::SpoolFull,
                             "Файл ожидания истории недоступен: " + error + "."};
    }
    // Rows left from an earlier run are sent right away, for at most one drain slice.
    if (Connect(fault)) {
        Drain(fault);
    }
    // Other is set for a newer schema, a schema that could not be prepared, or rows the server
    // rejected; retrying cannot mend these, so Open fails instead of spooling.
    if (!connected_ && lastFailure_ == PgFailure::Other) {
        return false;  // a later layout, or one the console cannot make
    }
    Publish();
    // Without the server the history goes on only if rows can wait.
    return connected_ || spoolOpen_;
}

bool PgHistoryBackend::Connect(std::optional<HistoryFault>& fault) {
    // Set before the attempt, so a failure waits a full interval: with 5000 ms, an attempt failing
    // at time t is next tried no sooner than t + 5 s.
    nextTry_ = std::chrono::steady_clock::now() + options_.retryEvery;
    if (!db_.Open(options_.conninfo, options_.password)) {
        // A fault is told only when the kind of failure changes: the first Unreachable is
        // reported, repeats on each retry are silent until a success resets lastFailure_ to None.
        if (db_.LastFailure() != lastFailure_) {
            fault = ServerFault(db_.LastFailure(), db_.LastError());
        }
        lastFailure_ = db_.LastFailure();
        return false;
    }
    int found = 0;
    // Brings the server schema up to this build's migrations; found receives the version on the
    // server for the Newer message.
    const PgSchemaOutcome outcome = MigratePgSchema(db_, PgMigrations(), found);
    if (outcome == PgSchemaOutcome::Newer) {
        fault = HistoryFault{HistoryFaultCode::NewerSchema,
                             "История на сервере (" + MaskConnInfo(options_.conninfo) +
                                 ") ведётся более новой версией программы (версия " +
                                 std::to_string(found) + "). История не ведётся."};
        lastFailure_ = PgFailure::Other;
        db_.Close();
        return false;
    }
    if (outcome == PgSchemaOutcome::Failed) {
        const PgFailure failure = db_.LastFailure();
        // A connection lost during migration counts as unreachable, so retries go on; any other
        // schema failure stops the history.
        if (failure == PgFailure::Unreachable) {
            fault = ServerFault(failure, db_.LastError());
            lastFailure_ = failure;
        } else {
            fault = HistoryFault{HistoryFaultCode::CannotOpen,
                                 "Не удалось подготовить историю на сервере (" +
                                     MaskConnInfo(options_.conninfo) + "): " + db_.LastError() +
                                     ". История не ведётся."};
            lastFailure_ = PgFailure::Other;
        }
        db_.Close();
        return false;
    }
    writer_.Reset();
    connected_ = true;
    lastFailure_ = PgFailure::None;
    // Cleared so a spool overflow after this reconnect is told again; the zeroed nextSize_ makes
    // the next MeasureSize query the size at once.
    spoolFullTold_ = false;
    nextSize_ = {};
    return true;
}

void PgHistoryBackend::Disconnect(PgFailure why) {
    db_.Close();
    connected_ = false;
    lastFailure_ = why;
    // Schedules the next Connect attempt for Retry.
    nextTry_ = std::chrono::steady_clock::now() + options_.retryEvery;
}

void PgHistoryBackend::Retry(std::optional<HistoryFault>& fault) {
    // Reconnects only when due, and then drains whenever rows wait, including right after a
    // reconnect.
    if (!connected_ && std::chrono::steady_clock::now() >= nextTry_) {
        Connect(fault);
    }
    if (connected_ && spool_.Pending() > 0) {
        Drain(fault);
    }
}

BackendWrite PgHistoryBackend::Write(std::span<const HistoryRecord> rows) {
    BackendWrite result;
    Retry(result.fault);
    // New rows skip the spool only when nothing waits in it; otherwise they are appended behind
    // the waiting rows to keep the order.
    if (connected_ && spool_.Pending() == 0) {
        if (writer_.Write(rows)) {
            MeasureSize();
            Publish();
            return result;
        }
        // Any failure but Unreachable keeps the connection and drops the batch.
        if (db_.LastFailure() != PgFailure::Unreachable) {
            // The server refused the rows themselves: sending them again would not help.
            result.lost = rows.size();
            result.fault =
                HistoryFault{HistoryFaultCode::WriteFailed,
                             "Не удалось записать историю на сервер: " + db_.LastError() + "."};
            return result;
        }
        result.fault = ServerFault(PgFailure::Unreachable, db_.LastError());
        // Falls through below so this same batch is spooled.
        Disconnect(PgFailure::Unreachable);
    }
    BackendWrite spooled = Spool(rows);
    // A server fault from this call outranks a spool fault.
    if (!result.fault) {
        result.fault = std::move(spooled.fault);
    }
    result.lost = spooled.lost;
    Publish();
    return result;
}

BackendWrite PgHistoryBackend::Spool(std::span<const HistoryRecord> rows) {
    BackendWrite result;
    std::string error;
    const PgSpool::AppendResult appended =
        spoolOpen_ ? spool_.Append(rows, error) : PgSpool::AppendResult::Failed;
    if (appended == PgSpool::AppendResult::Written) {
        return result;
    }
    result.lost = rows.size();
    // A full or failed spool is told once; Connect clears the flag after the server returns. Rows
    // are counted as lost every time.
    if (!spoolFullTold_) {
        spoolFullTold_ = true;
        result.fault =
            HistoryFault{HistoryFaultCode::SpoolFull,
                         appended == PgSpool::AppendResult::Full
                             ? "Файл ожидания истории " + spool_.File().filename().string() +
                                   " заполнен: строки теряются, пока сервер истории недоступен."
                             : "Не удалось сохранить строки истории: " + error + "."};
    }
    return result;
}

// Each batch of up to drainRows is marked sent only after the server took it, so a failed write
// leaves it at the head of the spool to be sent again after a reconnect. The time check runs
// between batches, so a batch begun near the end of the slice is still finished.
void PgHistoryBackend::Drain(std::optional<HistoryFault>& fault) {
    const auto until = std::chrono::steady_clock::now() + options_.drainSlice;
    std::vector<HistoryRecord> rows;
    while (connected_ && spool_.Pending() > 0 && std::chrono::steady_clock::now() < until) {
        std::uint64_t end = 0;
        std::string error;
        if (!spool_.Read(options_.drainRows, rows, end, error)) {
            fault = HistoryFault{HistoryFaultCode::SpoolFull,
                                 "Файл ожидания истории повреждён: " + error + "."};
            return;
        }
        if (!writer_.Write(rows)) {
            if (db_.LastFailure() == PgFailure::Unreachable) {
                fault = ServerFault(PgFailure::Unreachable, db_.LastError());
                Disconnect(PgFailure::Unreachable);
            } else {
                fault = HistoryFault{
                    HistoryFaultCode::WriteFailed,
                    "Не удалось отправить ждущие строки истории: " + db_.LastError() + "."};
                nextTry_ = std::chrono::steady_clock::now() + options_.retryEvery;
                // Disconnecting with Other holds new rows in the spool behind the rejected ones
                // until Retry reconnects.
                Disconnect(PgFailure::Other);
            }
            return;
        }
        if (!spool_.Sent(end, rows.size(), error)) {
            fault = HistoryFault{HistoryFaultCode::SpoolFull,
                                 "Не удалось отметить отправленные строки: " + error + "."};
            return;
        }
        // Published after each batch so readers see the backlog shrink.
        Publish();
    }
}

void PgHistoryBackend::Idle() {
    std::optional<HistoryFault> ignored;
    // Faults of a retry were told when the server went; the writer hears of new ones
    // with the next batch.
    Retry(ignored);
    // Size and backlog are refreshed even when no rows arrive.
    MeasureSize();
    Publish();
}

void PgHistoryBackend::StartPrune(HistoryTimeMs cutoff) {
    oldPartitions_.clear();
    // If not connected or the listing fails the list stays empty, and the first PruneStep reports
    // finished.
    if (connected_ && !writer_.Partitions().ListOlder(db_, cutoff, oldPartitions_)) {
        oldPartitions_.clear();
    }
}

// The row budget is not used: each call drops one whole partition, oldest first.
BackendPrune PgHistoryBackend::PruneStep(std::size_t) {
    BackendPrune result;
    if (!connected_ || oldPartitions_.empty()) {
        return result;
    }
    const std::string name = oldPartitions_.front();
    oldPartitions_.erase(oldPartitions_.begin());
    if (!writer_.Partitions().Drop(db_, name)) {
        result.fault =
            HistoryFault{HistoryFaultCode::WriteFailed, "Не удалось удалить старую историю (" +
                                                            name + "): " + db_.LastError() + "."};
        // One failed drop ends this prune run; the rest wait for the next StartPrune.
        oldPartitions_.clear();
    }
    result.finished = oldPartitions_.empty();
    return result;
}

void PgHistoryBackend::Close() {
    db_.Close();
    connected_ = false;
    std::lock_guard lock(readMutex_);
    reader_.Close();
}

bool PgHistoryBackend::Reachable() const {
    // Reads the value Publish last stored; any thread may call this.
    std::lock_guard lock(stateMutex_);
    return backlog_.serverReachable;
}

HistoryBacklog PgHistoryBackend::Backlog() const {
    std::lock_guard lock(stateMutex_);
    return backlog_;
}

std::int64_t PgHistoryBackend::SizeBytes() const {
    std::lock_guard lock(stateMutex_);
    return sizeBytes_;
}

void PgHistoryBackend::Publish() {
    std::lock_guard lock(stateMutex_);
    // A snapshot for other threads; the writer thread alone changes the spool and the connection
    // flag.
    backlog_.rows = spool_.Pending();
    backlog_.oldest = spool_.Oldest();
    backlog_.serverReachable = connected_;
}

void PgHistoryBackend::MeasureSize() {
    const auto now = std::chrono::steady_clock::now();
    if (!connected_ || now < nextSize_) {
        return;
    }
    nextSize_ = now + kSizeEvery;
    std::int64_t bytes = 0;
    // The size query runs on the writing connection; on failure the last known size is kept.
    PgReader reads(db_);
    if (reads.SizeBytes(bytes)) {
        std::lock_guard lock(stateMutex_);
        sizeBytes_ = bytes;
    }
}

}  // namespace nocturna
