#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history/HistoryRows.h"

namespace nocturna {

// The spool's name in the data folder.
inline constexpr std::string_view kHistorySpoolName = "HistorySpool.bin";
// Bytes the spool may grow to (some 2,500,000 uplinks): beyond it rows are lost.
inline constexpr std::uint64_t kDefaultSpoolBytes = 256ULL << 20;

// Rows waiting for the server, in a file of the data folder that only grows until it has
// been sent: a header, then records of [length, CRC-32, row], each appended and synced as
// a batch. How far it has been sent is kept beside it ("<name>.pos", replaced whole), so
// after a crash sending starts again at the first record not known to be on the server
// (what was sent twice is left out there by the rows' identity). A record cut short by a
// crash, or failing its check, ends the file: the records before it are read, the rest is
// cut off before anything is added.
class PgSpool {
  public:
    PgSpool(std::filesystem::path file, std::uint64_t maxBytes = kDefaultSpoolBytes);
    ~PgSpool();
    PgSpool(const PgSpool&) = delete;
    PgSpool& operator=(const PgSpool&) = delete;

    // Opens or makes the file and counts what waits. False with the reason: rows cannot
    // wait then. A file that is not a spool is kept under another name and a new one made.
    bool Open(std::string& error);
    bool IsOpen() const { return fd_ >= 0; }

    enum class AppendResult { Written, Full, Failed };
    AppendResult Append(std::span<const HistoryRecord> rows, std::string& error);

    // Reads up to maxRows of the oldest unsent rows; `end` is where they end, to be passed
    // to Sent once they are on the server.
    bool Read(std::size_t maxRows, std::vector<HistoryRecord>& rows, std::uint64_t& end,
              std::string& error);
    bool Sent(std::uint64_t end, std::size_t rows, std::string& error);

    std::uint64_t Pending() const { return pending_; }
    // The time of the oldest unsent row.
    std::optional<HistoryTimeMs> Oldest() const { return oldest_; }
    // Records skipped at opening past a torn or damaged end.
    std::uint64_t CutBytes() const { return cutBytes_; }
    const std::filesystem::path& File() const { return file_; }

  private:
    bool Scan(std::string& error);
    void ReadPosition();
    bool WritePosition(std::string& error);
    // The record at `offset`: its row and where the next starts; none past the good end.
    std::optional<HistoryRecord> RecordAt(std::uint64_t offset, std::uint64_t& next) const;
    void PeekOldest();
    bool Fail(std::string& error, const std::string& what);

    std::filesystem::path file_;
    std::filesystem::path positionFile_;
    std::uint64_t maxBytes_;
    int fd_ = -1;
    std::uint64_t readAt_ = 0;  // the first unsent record
    std::uint64_t end_ = 0;     // the end of the last good record
    std::uint64_t pending_ = 0;
    std::uint64_t cutBytes_ = 0;
    std::optional<HistoryTimeMs> oldest_;
};

}  // namespace nocturna
