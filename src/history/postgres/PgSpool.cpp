/*
 * Keeps an on-disk queue of encoded history records awaiting the server, plus a side file holding
 * the offset delivery has reached. Open checks or replaces the header, then Scan walks the framed
 * records (length, CRC-32, payload). Scan finds the last good record's end, counts the records
 * from the position on, and cuts any torn tail. Append adds records and syncs; Read returns
 * records from the position without moving it. Sent then advances and saves the position, or
 * empties the file once everything is sent. end_, readAt_, pending_ and oldest_ are kept in step
 * across these calls.
 */
#include "history/postgres/PgSpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <variant>

#include "history/postgres/HistoryRecordCodec.h"

namespace nocturna {
namespace {

constexpr std::string_view kHeader = "NOCTURNA-SPOOL1\n";
constexpr std::uint64_t kRecordHead = 8;  // length and CRC-32, 4 bytes each
// A record longer than this is damage, not a row.
constexpr std::uint32_t kMaxRecord = 1 << 20;

// Little-endian; GetU32 reads the same order back.
void PutU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i, value >>= 8) {
        out += static_cast<char>(value & 0xFF);
    }
}

std::uint32_t GetU32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    }
    return value;
}

// pread leaves the file offset alone, so later appends still land at the end. A read of zero bytes
// at end of file returns false, so a cut-short record reads as the end.
bool ReadExactly(int fd, std::uint64_t offset, char* into, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, into, size, static_cast<off_t>(offset));
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        into += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

HistoryTimeMs TimeOf(const HistoryRecord& record) {
    return std::visit([](const auto& row) { return row.time; }, record);
}

}  // namespace

PgSpool::PgSpool(std::filesystem::path file, std::uint64_t maxBytes)
    : file_(std::move(file)), maxBytes_(maxBytes) {
    positionFile_ = file_;
    positionFile_ += ".pos";
}

PgSpool::~PgSpool() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool PgSpool::Fail(std::string& error, const std::string& what) {
    error = what + " " + file_.string() + ": " + std::strerror(errno);
    return false;
}

bool PgSpool::Open(std::string& error) {
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        return Fail(error, "не удалось открыть");
    }
    std::array<char, kHeader.size()> header{};
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    // A file is taken as a spool only when it is at least as long as the header and starts with
    // it.
    const bool isSpool = size >= static_cast<off_t>(kHeader.size()) &&
                         ReadExactly(fd_, 0, header.data(), header.size()) &&
                         std::string_view(header.data(), header.size()) == kHeader;
    if (!isSpool && size > 0) {
        // Not ours: kept aside, never deleted.
        ::close(fd_);
        fd_ = -1;
        std::filesystem::path aside = file_;
        aside += ".damaged";
        std::error_code ignored;
        std::filesystem::rename(file_, aside, ignored);
        // The old position belonged to the renamed contents, so it is removed.
        std::filesystem::remove(positionFile_, ignored);
        fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            return Fail(error, "не удалось создать");
        }
    }
    // A new, empty or just-replaced file gets the header, synced before any record follows it.
    if (!isSpool) {
        if (!WriteAll(fd_, kHeader) || ::fsync(fd_) != 0) {
            return Fail(error, "не удалось записать");
        }
    }
    return Scan(error);
}

// Returns nullopt for a short read, a zero or oversized length, or a CRC mismatch. next is set
// only when the frame is good.
std::optional<HistoryRecord> PgSpool::RecordAt(std::uint64_t offset, std::uint64_t& next) const {
    std::array<char, kRecordHead> head{};
    if (!ReadExactly(fd_, offset, head.data(), head.size())) {
        return std::nullopt;
    }
    const std::uint32_t length = GetU32(head.data());
    const std::uint32_t crc = GetU32(head.data() + 4);
    if (length == 0 || length > kMaxRecord) {
        return std::nullopt;
    }
    std::string payload(length, '\0');
    if (!ReadExactly(fd_, offset + kRecordHead, payload.data(), length) || Crc32(payload) != crc) {
        return std::nullopt;
    }
    next = offset + kRecordHead + length;
    return DecodeRecord(payload);
}

bool PgSpool::Scan(std::string& error) {
    ReadPosition();
    // Twice at most: a position that is not the start of a record is not to be trusted,
    // and everything is sent again.
    for (int pass = 0; pass < 2; ++pass) {
        std::uint64_t offset = kHeader.size();
        bool boundary = false;
        pending_ = 0;
        oldest_.reset();
        for (;;) {
            // Checked before reading, so a position equal to the valid end also counts as a record
            // boundary.
            boundary = boundary || offset == readAt_;
            std::uint64_t next = 0;
            const std::optional<HistoryRecord> record = RecordAt(offset, next);
            if (!record) {
                break;
            }
            // Records at or after the position are the ones still to send. The first of them gives
            // oldest_.
            if (offset >= readAt_) {
                ++pending_;
                if (!oldest_) {
                    oldest_ = TimeOf(*record);
                }
            }
            offset = next;
        }
        end_ = offset;
        if (boundary) {
            break;
        }
        // The saved position matched no record start, so the second pass counts every record from
        // the header on as pending.
        readAt_ = kHeader.size();
    }
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    // For example, a 1000-byte file whose last good record ends at 940 gives 60 bytes cut off.
    cutBytes_ = static_cast<std::uint64_t>(size) - end_;
    if (cutBytes_ > 0 && ::ftruncate(fd_, static_cast<off_t>(end_)) != 0) {
        return Fail(error, "не удалось укоротить");
    }
    ::lseek(fd_, 0, SEEK_END);
    return true;
}

// The position file holds 12 bytes: an 8-byte little-endian offset, then the CRC-32 of those 8
// bytes. A bad CRC or an offset inside the header leaves the position at the first record.
void PgSpool::ReadPosition() {
    readAt_ = kHeader.size();
    std::ifstream in(positionFile_, std::ios::binary);
    std::array<char, 12> bytes{};
    if (!in.read(bytes.data(), bytes.size())) {
        return;  // none yet: nothing was sent from this file
    }
    std::uint64_t offset = 0;
    for (int i = 7; i >= 0; --i) {
        offset = (offset << 8) | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
    }
    if (Crc32(std::string_view(bytes.data(), 8)) != GetU32(bytes.data() + 8) ||
        offset < kHeader.size()) {
        return;
    }
    readAt_ = offset;
}

bool PgSpool::WritePosition(std::string& error) {
    std::string bytes;
    std::uint64_t offset = readAt_;
    for (int i = 0; i < 8; ++i, offset >>= 8) {
        bytes += static_cast<char>(offset & 0xFF);
    }
    PutU32(bytes, Crc32(bytes));
    // Written to a temporary file, synced, then renamed, so a crash leaves either the old position
    // or the new one whole.
    std::filesystem::path temporary = positionFile_;
    temporary += ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Fail(error, "не удалось записать положение");
    }
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), positionFile_.c_str()) != 0) {
        return Fail(error, "не удалось записать положение");
    }
    return true;
}

PgSpool::AppendResult PgSpool::Append(std::span<const HistoryRecord> rows, std::string& error) {
    std::string bytes;
    std::string payload;
    for (const HistoryRecord& record : rows) {
        payload.clear();
        EncodeRecord(record, payload);
        PutU32(bytes, static_cast<std::uint32_t>(payload.size()));
        PutU32(bytes, Crc32(payload));
        bytes += payload;
    }
    // Checked before any write: with end_ at 900, 200 new bytes and a limit of 1000, nothing is
    // written and Full is returned.
    if (end_ + bytes.size() > maxBytes_) {
        return AppendResult::Full;
    }
    if (!WriteAll(fd_, bytes) || ::fdatasync(fd_) != 0) {
        Fail(error, "не удалось записать");
        // What was written in part is cut off, so the next records follow good ones.
        if (::ftruncate(fd_, static_cast<off_t>(end_)) == 0) {
            ::lseek(fd_, 0, SEEK_END);
        }
        return AppendResult::Failed;
    }
    // oldest_ changes only when the queue was empty; otherwise an earlier pending record stays the
    // oldest.
    if (pending_ == 0 && !rows.empty()) {
        oldest_ = TimeOf(rows.front());
    }
    end_ += bytes.size();
    pending_ += rows.size();
    return AppendResult::Written;
}

bool PgSpool::Read(std::size_t maxRows, std::vector<HistoryRecord>& rows, std::uint64_t& end,
                   std::string& error) {
    rows.clear();
    // The position is not moved here; the caller passes end to Sent once the rows are stored.
    end = readAt_;
    while (rows.size() < maxRows && end < end_) {
        std::uint64_t next = 0;
        std::optional<HistoryRecord> record = RecordAt(end, next);
        if (!record) {
            errno = EIO;
            // Records up to end_ were checked by Scan or written by Append, so a failure here is
            // reported with EIO as damage.
            return Fail(error, "повреждена запись в");
        }
        rows.push_back(std::move(*record));
        end = next;
    }
    return true;
}

bool PgSpool::Sent(std::uint64_t end, std::size_t rows, std::string& error) {
    readAt_ = end;
    // Clamped, so reporting more rows than are pending leaves zero, not a wrapped count.
    pending_ = rows > pending_ ? 0 : pending_ - rows;
    if (readAt_ >= end_) {
        // All sent: the file starts over before its position does. After a crash between
        // the two the old position lies beyond the empty file and is not trusted: nothing
        // is sent again.
        if (::ftruncate(fd_, static_cast<off_t>(kHeader.size())) != 0 || ::fsync(fd_) != 0) {
            return Fail(error, "не удалось укоротить");
        }
        readAt_ = kHeader.size();
        if (!WritePosition(error)) {
            return false;
        }
        ::lseek(fd_, 0, SEEK_END);
        end_ = kHeader.size();
        pending_ = 0;
        oldest_.reset();
        return true;
    }
    // The oldest pending time is re-read from the record now at the position.
    PeekOldest();
    return WritePosition(error);
}

void PgSpool::PeekOldest() {
    std::uint64_t next = 0;
    const std::optional<HistoryRecord> record = RecordAt(readAt_, next);
    oldest_ = record ? std::optional<HistoryTimeMs>(TimeOf(*record)) : std::nullopt;
}

}  // namespace nocturna
