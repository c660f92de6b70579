#pragma once

#include <string>
#include <string_view>

namespace nocturna {

// Texts on disk and on the wire are code page 1251; inside the program they are UTF-8.
// These two functions are the one place where the two meet.

// Every byte maps to a character; 0x98, which the code page leaves unassigned, maps to
// U+0098 so that any byte string survives a round trip.
std::string Cp1251ToUtf8(std::string_view cp1251);

// Characters the code page cannot hold, and malformed UTF-8 sequences, become '?'.
std::string Utf8ToCp1251(std::string_view utf8);

}  // namespace nocturna
