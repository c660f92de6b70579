/*
 * Reads the end of a log for display. It seeks to at most maxBytes before the end, reads whatever
 * is there, trims to a line start and converts the bytes with Cp1251ToUtf8.
 */
#include "storage/LogTail.h"

#include <algorithm>

#include "storage/Cp1251.h"
#include "storage/File.h"

namespace nocturna {
namespace {

constexpr std::size_t kMaxSkipToLineStart = 100;

}  // namespace

std::string ReadLogTail(const std::filesystem::path& fileName, std::size_t maxBytes) {
    TFile file;
    if (!file.Open(fileName, FileAccess::Read)) {
        return {};
    }
    const auto size = static_cast<std::size_t>(file.Size());
    std::size_t start = 0;
    if (size > maxBytes) {
        start = size - maxBytes;
    }
    std::string bytes(size - start, '\0');
    if (!file.Seek(static_cast<std::int64_t>(start), SeekOrigin::Begin)) {
        return {};
    }
    // The log may grow or shrink meanwhile: take what is there.
    bytes.resize(file.ReadUpTo(bytes.data(), bytes.size()));
    if (file.Error()) {
        return {};
    }
    if (start > 0) {
        const std::size_t window = std::min(kMaxSkipToLineStart, bytes.size());
        const std::size_t lineFeed = bytes.find('\n');
        // A line feed at offset 3 drops four bytes; with no line feed in the first 100 bytes,
        // those 100 bytes are dropped anyway.
        bytes.erase(0, lineFeed < window ? lineFeed + 1 : window);
    }
    std::replace(bytes.begin(), bytes.end(), '\0', ' ');
    return Cp1251ToUtf8(bytes);
}

}  // namespace nocturna
