#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nocturna {

// Conversions between bytes, numbers and text shared by the device link, the base-station
// registry and the windows. None of them keeps state or depends on the process locale.

// RFC 4648 Base64, standard alphabet, "=" padding, no line breaks.
std::string Base64Encode(std::span<const std::uint8_t> bytes);

// Empty when the length of the text is not a multiple of 4. Otherwise length / 4 * 3 bytes,
// one fewer for each of the last two characters that is "=". "=" and any character outside
// the alphabet count as the value 0, so a damaged payload decodes to wrong bytes rather
// than to nothing.
std::vector<std::uint8_t> Base64Decode(std::string_view text);

// The value of one hex digit of either case; -1 for any other character.
int HexDigitValue(char c);

// Stores one byte per pair of characters from the start of the text until the text or the
// capacity ends and returns the number of bytes stored. Characters that are not hex digits
// count as 0, and an odd last character is paired with 0 ("ABC" gives AB C0).
std::size_t HexToBytes(std::string_view text, std::uint8_t* buffer, std::size_t capacity);
std::vector<std::uint8_t> HexToBytes(std::string_view text);

// Two upper-case hex digits per byte, no separators.
std::string BytesToHex(std::span<const std::uint8_t> bytes);

// The value of the leading hex digits; stops at the first other character (no white space
// is skipped, no "0x" prefix understood) and gives 0 when there is none. Past eight digits
// the low 32 bits are kept, like a register that shifts the older digits out.
std::uint32_t HexValue(std::string_view text);

// Lenient number reading for fields typed by users with either decimal separator: the first
// 127 characters are taken, the first "," becomes "." unless a "." comes before it, and the
// result is read as a C decimal number (0 when there is none).
double ParseDecimal(std::string_view text);

// Formats with a digit pattern such as "0.00", "0.0", "0.0##" or "0": '0' is a mandatory
// digit and '#' an optional one, the part after '.' giving the fraction digits. Other pattern
// characters are ignored. The value is rounded half away from zero at its 15-significant-
// digit decimal form, so 2.675 gives "2.68" as the reader of 2.675 expects; a result that
// rounds to zero carries no minus sign. NaN and infinities give "NAN", "INF" and "-INF".
std::string FormatDecimal(double value, std::string_view pattern, char decimalSeparator);

// The decimal separator of the user's number settings (LC_ALL, LC_NUMERIC, LANG), for
// passing to FormatDecimal. '.' when the locale cannot be loaded or its separator is not a
// single ASCII character.
char SystemDecimalSeparator();

}  // namespace nocturna
