#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "storage/Clock.h"
#include "storage/File.h"

namespace nocturna {

// "05/03/2024 14:07:09:0031:  ": the prefix of every log line.
std::string LogTimeStamp(const LocalDateTime& time);

// Rows of 16 bytes: offset, hex bytes, three spaces, printable characters; CR LF after each.
std::string HexDump(std::span<const std::uint8_t> bytes);

// A time-stamped text log. Lines are UTF-8 inside the program and code page 1251 in the
// file. A log that cannot be opened stays closed and ignores writes. Not locked: a log
// written by one thread and switched by another needs its owner's lock.
class SERIAL_LOG {
  public:
    explicit SERIAL_LOG(std::filesystem::path fileName, Clock& clock = DefaultClock());
    ~SERIAL_LOG();

    SERIAL_LOG(const SERIAL_LOG&) = delete;
    SERIAL_LOG& operator=(const SERIAL_LOG&) = delete;

    const std::filesystem::path& FileName() const { return fileName_; }
    bool IsOpen() const { return file_ != nullptr; }

    // true opens the file for appending (created when missing); false closes it.
    void SetOpen(bool open);
    // Control characters in the text (all but tab) are written as \xNN, so one call is
    // always exactly one line.
    void WriteLine(std::string_view text);
    // A line with only the time stamp, then the hex dump of the bytes.
    void WriteDump(std::span<const std::uint8_t> bytes);
    // Empties the log: closes it, deletes the file, waits a second, and reopens it when it
    // was open.
    void Clear();

  private:
    void Append(const std::string& bytes);

    std::filesystem::path fileName_;
    Clock& clock_;
    std::unique_ptr<TAppendFile> file_;
};

}  // namespace nocturna
