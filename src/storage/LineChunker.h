#pragma once

#include <cstddef>
#include <string_view>

namespace nocturna {

// Text files are read line by line in bounded chunks: a chunk ends after its line-break
// characters (at most two CR/LF characters belong to one line), or after maxLength bytes
// when no line break comes first; the rest of a longer line becomes the next chunk.
//
// Returns the length of the first chunk of data. The answer is final only when data holds
// at least maxLength bytes or ends at the end of the file.
std::size_t LineChunkLength(std::string_view data, std::size_t maxLength);

}  // namespace nocturna
