#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace nocturna {

enum class FileAccess { Read, Write, ReadWrite };

// How an open treats an existing or missing file.
enum class FileDisposition {
    CreateNew,         // fails when the file exists
    CreateAlways,      // creates or truncates
    OpenExisting,      // fails when the file is missing
    OpenAlways,        // opens, creating a missing file empty
    TruncateExisting,  // fails when missing, else truncates
};

enum class SeekOrigin { Begin, Current, End };

// Which file a name or an open file is: the device and inode numbers.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file of raw bytes; only a regular file opens, so a folder, a FIFO or a device put in a
// data file's place is refused at once instead of blocking the caller. Every operation returns its
// success and leaves the error state in the object; with the raise flag set a failure also throws
// std::system_error. Nothing of ours sets that flag: the owners decide what a failure means.
class TFile {
  public:
    explicit TFile(bool raise = false);
    TFile(const std::filesystem::path& name, FileAccess access,
          FileDisposition disposition = FileDisposition::OpenExisting, bool raise = false);
    virtual ~TFile();

    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    bool Open(const std::filesystem::path& name, FileAccess access,
              FileDisposition disposition = FileDisposition::OpenExisting);
    // Creates a file that must not exist yet (not even as a link) for writing, with exactly
    // these permissions from the first moment, whatever the process umask.
    bool CreateExclusive(const std::filesystem::path& name, std::filesystem::perms permissions);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // True only when all length bytes were written.
    bool Write(const void* data, std::size_t length);
    // True only when exactly length bytes were read.
    bool Read(void* buffer, std::size_t length);
    // Reads what is there, up to length bytes; 0 at the end of the file or on failure.
    std::size_t ReadUpTo(void* buffer, std::size_t length);
    bool Seek(std::int64_t offset, SeekOrigin origin);
    std::int64_t Position();
    // 0 on failure.
    std::int64_t Size();
    // Pushes written data to the disk.
    bool Flush();

    // Reads one line chunk (see LineChunkLength) of at most capacity - 1 bytes at the
    // current position, stores it with its line-break characters and a terminating NUL,
    // and leaves the position just behind it. False at the end of the file.
    bool ReadLine(char* buffer, std::size_t capacity);

    bool Error() const { return error_; }
    // The open file's identity; none when closed or it cannot be looked at.
    std::optional<FileIdentity> Identity() const;
    int LastError() const { return lastError_; }
    std::size_t LastCount() const { return lastCount_; }

  protected:
    // A file created by an open gets this mode, narrowed by the process umask.
    static constexpr unsigned kDefaultCreateMode = 0666;
    bool OpenWithFlags(const std::filesystem::path& name, int flags,
                       unsigned mode = kDefaultCreateMode);

  private:
    bool Fail(int code);
    bool Succeed(std::size_t count);

    int fd_ = -1;
    bool raise_ = false;
    bool error_ = false;
    int lastError_ = 0;
    std::size_t lastCount_ = 0;
};

// A file opened for writing at its end, created when missing. Every write lands at the
// end even when another writer appended meanwhile.
class TAppendFile : public TFile {
  public:
    explicit TAppendFile(const std::filesystem::path& name, bool raise = false);
};

// None when the name leads to no file (or cannot be looked at).
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& name);

// A file appended to again and again, held open between appends: opening it by name for
// every line costs most of what a line costs. Before each append the name is looked at again,
// so a file deleted or moved away meanwhile is made anew under the name, as a fresh open
// would.
class HeldAppendFile {
  public:
    explicit HeldAppendFile(std::filesystem::path name);

    // True only when all the bytes were written.
    bool Append(std::string_view bytes);

  private:
    std::filesystem::path name_;
    std::optional<TAppendFile> file_;
    FileIdentity held_;
};

}  // namespace nocturna
