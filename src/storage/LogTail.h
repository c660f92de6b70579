#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace nocturna {

// The part of a log the text viewer shows.
inline constexpr std::size_t kLogTailBytes = 100000;

// The last maxBytes of a log, as UTF-8, starting at a line start where one comes within
// the first 100 bytes; NUL bytes become spaces. Empty when the file cannot be read.
std::string ReadLogTail(const std::filesystem::path& fileName,
                        std::size_t maxBytes = kLogTailBytes);

}  // namespace nocturna
