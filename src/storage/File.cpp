/*
 * Wraps a POSIX file descriptor in TFile: dispositions mapped to open() flags, loops that read or
 * write whole buffers, seeking, line reads and fsync. Every operation ends in Succeed or Fail,
 * which record the error flag, the errno value and the byte count for callers to inspect; with
 * raise set, Fail throws std::system_error instead of returning false. Only regular files are
 * accepted when opening. TAppendFile opens for appending, and HeldAppendFile keeps one such file
 * open across Append calls, reopening it when the path comes to name a different file by device
 * and inode.
 */
#include "storage/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "storage/LineChunker.h"

namespace nocturna {
namespace {

// The last return is reached only for a value outside the enumeration.
int AccessFlags(FileAccess access) {
    switch (access) {
        case FileAccess::Read:
            return O_RDONLY;
        case FileAccess::Write:
            return O_WRONLY;
        case FileAccess::ReadWrite:
            return O_RDWR;
    }
    return O_RDONLY;
}

int DispositionFlags(FileDisposition disposition) {
    switch (disposition) {
        // With O_EXCL, open refuses a name that already exists (EEXIST), so CreateNew never reuses
        // a file.
        case FileDisposition::CreateNew:
            return O_CREAT | O_EXCL;
        case FileDisposition::CreateAlways:
            return O_CREAT | O_TRUNC;
        case FileDisposition::OpenExisting:
            return 0;
        case FileDisposition::OpenAlways:
            return O_CREAT;
        case FileDisposition::TruncateExisting:
            return O_TRUNC;
    }
    return 0;
}

// 0 when fd (opened with openFlags and O_NONBLOCK) is a regular file, now in blocking mode; else
// the errno value to report (EISDIR for a folder, EINVAL for a FIFO, device or socket).
int RegularFileCheck(int fd, int openFlags) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return errno;
    }
    if (S_ISDIR(info.st_mode)) {
        return EISDIR;
    }
    if (!S_ISREG(info.st_mode)) {
        return EINVAL;
    }
    // F_SETFL takes only the status flags (O_APPEND among them) from the open's flags.
    if (::fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK) != 0) {
        return errno;
    }
    return 0;
}

}  // namespace

TFile::TFile(bool raise) : raise_(raise) {}

TFile::TFile(const std::filesystem::path& name, FileAccess access, FileDisposition disposition,
             bool raise)
    : raise_(raise) {
    Open(name, access, disposition);
}

TFile::~TFile() {
    Close();
}

bool TFile::Open(const std::filesystem::path& name, FileAccess access,
                 FileDisposition disposition) {
    int flags = AccessFlags(access) | DispositionFlags(disposition);
    // Truncation needs write access on POSIX; a read-only open asked to truncate just opens.
    if (access == FileAccess::Read) {
        flags &= ~O_TRUNC;
    }
    return OpenWithFlags(name, flags);
}

bool TFile::CreateExclusive(const std::filesystem::path& name, std::filesystem::perms permissions) {
    // Only the permission bits within perms::mask are passed on; any other bits in the value are
    // dropped.
    const auto mode = static_cast<mode_t>(permissions & std::filesystem::perms::mask);
    // The umask can only narrow the mode open() applies; fchmod then sets it exactly, before
    // a single byte is written.
    if (!OpenWithFlags(name, O_WRONLY | O_CREAT | O_EXCL, mode)) {
        return false;
    }
    // If fchmod fails, the new file stays on disk but is closed, and the call reports fchmod's
    // errno.
    if (::fchmod(fd_, mode) != 0) {
        const int code = errno;
        Close();
        return Fail(code);
    }
    return Succeed(0);
}

bool TFile::OpenWithFlags(const std::filesystem::path& name, int flags, unsigned mode) {
    // A second open on a live object is refused with EBUSY, so the first descriptor is not
    // overwritten.
    if (IsOpen()) {
        return Fail(EBUSY);
    }
    // O_NONBLOCK: opening a FIFO put in a file's place would otherwise wait for a writer
    // (or a reader) for ever; it is cleared again once the file is known to be regular.
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started with exec; an open interrupted by
        // a signal is retried.
        fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A FIFO opened for writing without a reader says ENXIO: it is no file either.
        return Fail(errno == ENXIO ? EINVAL : errno);
    }
    const int code = RegularFileCheck(fd, flags);
    if (code != 0) {
        ::close(fd);
        return Fail(code);
    }
    // The descriptor is stored only after the checks, so a failed open leaves the object closed.
    fd_ = fd;
    return Succeed(0);
}

void TFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool TFile::Write(const void* data, std::size_t length) {
    if (!IsOpen() || data == nullptr) {
        return Fail(EBADF);
    }
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd_, bytes + done, length - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Set before Fail so that a handler catching the exception can still see how many
            // bytes went out.
            lastCount_ = done;
            return Fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return Succeed(done);
}

bool TFile::Read(void* buffer, std::size_t length) {
    const std::size_t done = ReadUpTo(buffer, length);
    if (error_) {
        return false;
    }
    // A short read counts as a failure with code 0, which tells the end of the file apart from an
    // I/O error; lastCount_ holds how many bytes did arrive.
    if (done != length) {
        lastCount_ = done;
        return Fail(0);
    }
    return true;
}

std::size_t TFile::ReadUpTo(void* buffer, std::size_t length) {
    if (!IsOpen() || buffer == nullptr) {
        Fail(EBADF);
        return 0;
    }
    char* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::read(fd_, bytes + done, length - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            lastCount_ = done;
            Fail(errno);
            // On an error the return is 0 even when some bytes were read; lastCount_ keeps the
            // real count.
            return 0;
        }
        // A read of 0 bytes is the end of the file; the loop stops and the bytes read so far count
        // as success.
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    Succeed(done);
    return done;
}

bool TFile::Seek(std::int64_t offset, SeekOrigin origin) {
    if (!IsOpen()) {
        return Fail(EBADF);
    }
    const int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    if (::lseek(fd_, static_cast<off_t>(offset), whence) < 0) {
        return Fail(errno);
    }
    return Succeed(0);
}

std::int64_t TFile::Position() {
    if (!IsOpen()) {
        Fail(EBADF);
        return 0;
    }
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0) {
        Fail(errno);
        return 0;
    }
    Succeed(0);
    return position;
}

std::int64_t TFile::Size() {
    struct stat info {};
    if (!IsOpen()) {
        Fail(EBADF);
        return 0;
    }
    if (::fstat(fd_, &info) != 0) {
        Fail(errno);
        return 0;
    }
    Succeed(0);
    return info.st_size;
}

bool TFile::Flush() {
    if (!IsOpen()) {
        return Fail(EBADF);
    }
    // fsync pushes both data and metadata to the device, not only into the kernel's cache.
    return ::fsync(fd_) == 0 ? Succeed(0) : Fail(errno);
}

bool TFile::ReadLine(char* buffer, std::size_t capacity) {
    // A capacity below 2 leaves no room for one byte plus the terminating zero.
    if (!IsOpen() || buffer == nullptr || capacity < 2) {
        return Fail(EINVAL);
    }
    // The start is kept so that, after reading a whole block ahead, the position can be put back
    // just past the line.
    const std::int64_t start = Position();
    ssize_t n;
    do {
        n = ::read(fd_, buffer, capacity - 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        buffer[0] = '\0';
        return Fail(errno);
    }
    if (n == 0) {
        buffer[0] = '\0';
        lastCount_ = 0;
        // Nothing left to read: the buffer holds an empty string, the count is 0 and the error
        // code is 0.
        return Fail(0);
    }
    // A short read means the end of the file, so the chunk found is final.
    const std::size_t length =
        LineChunkLength(std::string_view(buffer, static_cast<std::size_t>(n)), capacity - 1);
    buffer[length] = '\0';
    // For example, with start 100, a read of 63 bytes and a chunk of 20, the file is left at 120,
    // so the next call begins where this chunk ended.
    if (!Seek(start + static_cast<std::int64_t>(length), SeekOrigin::Begin)) {
        return false;
    }
    return Succeed(length);
}

bool TFile::Fail(int code) {
    error_ = true;
    lastError_ = code;
    // The error state is recorded before the throw, so it stays visible to whoever handles it.
    if (raise_) {
        throw std::system_error(code, std::generic_category(), "file operation failed");
    }
    return false;
}

bool TFile::Succeed(std::size_t count) {
    error_ = false;
    lastCount_ = count;
    return true;
}

TAppendFile::TAppendFile(const std::filesystem::path& name, bool raise) : TFile(raise) {
    // With O_APPEND, each write goes to the current end of the file, even when another process
    // appends too; when the open fails the object stays closed, as IsOpen reports.
    OpenWithFlags(name, O_WRONLY | O_CREAT | O_APPEND);
}

namespace {

FileIdentity IdentityFrom(const struct stat& info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

std::optional<FileIdentity> TFile::Identity() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        return std::nullopt;
    }
    return IdentityFrom(info);
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return IdentityFrom(info);
}

HeldAppendFile::HeldAppendFile(std::filesystem::path name) : name_(std::move(name)) {}

bool HeldAppendFile::Append(std::string_view bytes) {
    // The file now at name_ is compared with the one held. When it was renamed away, replaced or
    // removed (no identity), the held descriptor is dropped and the path is opened again.
    if (file_ && IdentityOf(name_) != std::optional<FileIdentity>(held_)) {
        file_.reset();
    }
    if (!file_) {
        // A fresh open creates the file when it is missing; its identity is kept in held_ for the
        // next comparison.
        file_.emplace(name_);
        const std::optional<FileIdentity> identity = file_->Identity();
        if (!file_->IsOpen() || !identity) {
            file_.reset();
            // Nothing is held after a failed open, so the next Append tries again.
            return false;
        }
        held_ = *identity;
    }
    return file_->Write(bytes.data(), bytes.size());
}

}  // namespace nocturna
