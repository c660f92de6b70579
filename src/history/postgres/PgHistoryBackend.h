#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "history/HistoryBackend.h"
#include "history/HistoryStore.h"
#include "history/postgres/PgConnection.h"
#include "history/postgres/PgReader.h"
#include "history/postgres/PgRowWriter.h"
#include "history/postgres/PgSpool.h"

namespace nocturna {

struct PgHistoryOptions {
    std::string conninfo;  // a libpq connection string
    std::string password;  // used when the string names none; kept out of every message
    std::filesystem::path spoolFile;
    std::uint64_t spoolBytes = kDefaultSpoolBytes;
    // How often a server that could not be reached is tried again.
    std::chrono::milliseconds retryEvery{5000};
    // Spooled rows sent per transaction while catching up.
    std::size_t drainRows = 20000;
    // How long catching up may hold the writer before new rows are taken again.
    std::chrono::milliseconds drainSlice{500};
};

// The server behind a store's writer thread, with the spool for when it is gone. Rows go
// to the server while it answers and nothing waits; otherwise they are added to the spool,
// and the spool is sent first, in order, once the server is back, so rows reach it in the
// order they came. Reads use a connection of their own.
class PgHistoryBackend final : public HistoryBackend {
  public:
    explicit PgHistoryBackend(PgHistoryOptions options);
    ~PgHistoryBackend() override;

    bool Open(std::optional<HistoryFault>& fault) override;
    BackendWrite Write(std::span<const HistoryRecord> rows) override;
    void StartPrune(HistoryTimeMs cutoff) override;
    BackendPrune PruneStep(std::size_t maxRows) override;
    void Close() override;
    void Idle() override;

    HistoryBacklog Backlog() const;
    // Spooled rows wait and the server answers: the writer lets Idle send them at once.
    bool CatchingUp() const override { return connected_ && spool_.Pending() > 0; }
    std::int64_t SizeBytes() const;

    // Runs a read on the reading connection; false with the reason otherwise.
    template <typename Read>
    bool WithReader(Read&& read, std::string& error) {
        std::lock_guard lock(readMutex_);
        if (!Reachable()) {
            error = "Сервер истории недоступен.";
            return false;
        }
        if (!reader_.IsOpen() && !reader_.Open(options_.conninfo, options_.password)) {
            error = "Сервер истории недоступен (" + reader_.LastError() + ").";
            return false;
        }
        PgReader reads(reader_);
        if (!read(reads)) {
            error = "Не удалось прочитать историю (" + reader_.LastError() + ").";
            if (!reader_.IsOpen()) {
                reader_.Close();
            }
            return false;
        }
        return true;
    }

  private:
    bool Connect(std::optional<HistoryFault>& fault);
    void Disconnect(PgFailure why);
    void Retry(std::optional<HistoryFault>& fault);
    // Sends spooled rows for at most the drain slice; a fault when it had to stop.
    void Drain(std::optional<HistoryFault>& fault);
    BackendWrite Spool(std::span<const HistoryRecord> rows);
    HistoryFault ServerFault(PgFailure failure, const std::string& detail) const;
    bool Reachable() const;
    void Publish();
    void MeasureSize();

    const PgHistoryOptions options_;
    PgConnection db_;
    PgRowWriter writer_{db_};
    PgSpool spool_;
    bool spoolOpen_ = false;
    bool connected_ = false;
    PgFailure lastFailure_ = PgFailure::None;  // told once until the server is back
    bool spoolFullTold_ = false;
    std::chrono::steady_clock::time_point nextTry_{};
    std::chrono::steady_clock::time_point nextSize_{};
    std::vector<std::string> oldPartitions_;

    mutable std::mutex stateMutex_;  // what other threads read
    HistoryBacklog backlog_;
    std::int64_t sizeBytes_ = 0;

    std::mutex readMutex_;
    PgConnection reader_;
};

}  // namespace nocturna
