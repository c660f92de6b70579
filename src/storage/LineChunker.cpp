/*
 * Measures the first line chunk of a buffer by scanning to a break, then taking at most two break
 * bytes.
 */
#include "storage/LineChunker.h"

namespace nocturna {
namespace {

constexpr std::size_t kMaxBreakChars = 2;

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

std::size_t LineChunkLength(std::string_view data, std::size_t maxLength) {
    const std::size_t limit = data.size() < maxLength ? data.size() : maxLength;
    std::size_t i = 0;
    while (i < limit && !IsBreak(data[i])) {
        ++i;
    }
    // With maxLength 10, ab\r\n\r\ncd gives 4, so the second CRLF becomes an empty-line chunk of
    // its own.
    for (std::size_t taken = 0; taken < kMaxBreakChars && i < limit && IsBreak(data[i]); ++taken) {
        ++i;
    }
    return i;
}

}  // namespace nocturna
