/*
 * Writes the time-stamped text log and its hex dumps. WriteLine and WriteDump build each whole
 * entry in memory, with the LogTimeStamp prefix and CR LF line ends, and hand it to Append as a
 * single write on the TAppendFile. SetOpen and Clear decide whether that file exists. While file_
 * is null, every write returns at once. The injected Clock supplies both the stamps and the pause
 * in Clear.
 */
#include "storage/SerialLog.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "storage/Cp1251.h"

namespace nocturna {
namespace {

constexpr std::size_t kDumpRowBytes = 16;
constexpr unsigned kClearPauseMs = 1000;
constexpr char kLineEnd[] = "\r\n";

// Control bytes and every byte from 0x80 up print as '.', so each dumped byte takes exactly one
// character in the right-hand column.
char DumpCharacter(std::uint8_t byte) {
    return (byte < 0x20 || byte >= 0x80) ? '.' : static_cast<char>(byte);
}

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

// Texts from outside (a devEUI, a topic) may carry line breaks, NULs or terminal escapes;
// written raw they would cut a line short or plant lines that look like the program's own.
std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char escaped[8];
    for (char c : text) {
        if (IsControl(c)) {
            // The text "\xNN" needs five bytes with its NUL, which fits the eight-byte buffer; a
            // newline, 0x0A, becomes "\x0A".
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string LogTimeStamp(const LocalDateTime& time) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d:%02d:%04d:  ", time.day,
                  time.month, time.year, time.hour, time.minute, time.second, time.millisecond);
    return buffer;
}

std::string HexDump(std::span<const std::uint8_t> bytes) {
    std::string out;
    char cell[8];
    for (std::size_t row = 0; row < bytes.size(); row += kDumpRowBytes) {
        // The last row may be short: 20 bytes give a row of 16 at offset 0 and a row of 4 at
        // offset 16.
        const auto line = bytes.subspan(row, std::min(kDumpRowBytes, bytes.size() - row));
        // The offset is masked to 16 bits so it always fills exactly four hex digits.
        std::snprintf(cell, sizeof cell, "%04X  ", static_cast<unsigned>(row & 0xFFFF));
        out += cell;
        for (std::uint8_t byte : line) {
            std::snprintf(cell, sizeof cell, "%02X ", byte);
            out += cell;
        }
        out += "   ";
        for (std::uint8_t byte : line) {
            out += DumpCharacter(byte);
        }
        out += kLineEnd;
    }
    return out;
}

SERIAL_LOG::SERIAL_LOG(std::filesystem::path fileName, Clock& clock)
    : fileName_(std::move(fileName)), clock_(clock) {}

SERIAL_LOG::~SERIAL_LOG() = default;

void SERIAL_LOG::SetOpen(bool open) {
    if (!open) {
        file_.reset();
        return;
    }
    if (file_) {
        return;
    }
    // A file that fails to open is dropped and file_ stays null, so the log stays closed and a
    // later SetOpen(true) tries again.
    auto file = std::make_unique<TAppendFile>(fileName_);
    if (file->IsOpen()) {
        file_ = std::move(file);
    }
}

void SERIAL_LOG::WriteLine(std::string_view text) {
    if (!file_) {
        return;
    }
    // The text is copied and escaped only when it holds a control character. Escaping comes before
    // the CP1251 conversion, so the inserted "\xNN" is plain ASCII.
    const bool clean = std::none_of(text.begin(), text.end(), IsControl);
    Append(LogTimeStamp(clock_.LocalNow()) + Utf8ToCp1251(clean ? text : EscapeControls(text)) +
           kLineEnd);
}

void SERIAL_LOG::WriteDump(std::span<const std::uint8_t> bytes) {
    if (!file_) {
        return;
    }
    Append(LogTimeStamp(clock_.LocalNow()) + kLineEnd + HexDump(bytes));
}

void SERIAL_LOG::Clear() {
    const bool wasOpen = IsOpen();
    SetOpen(false);
    std::error_code ignored;
    // The error is ignored: a file that is already missing still leaves the log empty.
    std::filesystem::remove(fileName_, ignored);
    clock_.SleepMs(kClearPauseMs);
    if (wasOpen) {
        SetOpen(true);
    }
}

void SERIAL_LOG::Append(const std::string& bytes) {
    // One write per entry, so a line is never split by another writer of the same file.
    file_->Write(bytes.data(), bytes.size());
}

}  // namespace nocturna
