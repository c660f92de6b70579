#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nocturna {

// Lenient number reading shared by the INI store and the text codecs. Neither depends on
// the process locale: the decimal separator is always '.'.

// Leading white space, an optional sign, then digits up to the first other character.
// No digits gives 0; values beyond the 32-bit range saturate.
std::int32_t ParseLeadingInt(std::string_view text);
// The same reading in 64 bits; none without digits. Saturates, so an absurd number is never
// mistaken for a plausible one.
std::optional<std::int64_t> ParseLeadingInt64(std::string_view text);
// The same reading for unsigned 32-bit serial numbers: digits wrap like the unit's own
// counters instead of saturating, and a minus sign negates modulo 2^32, so "-1" and
// "4294967295" are the same serial.
std::uint32_t ParseLeadingUInt32(std::string_view text);

// The low 8 bits, as a byte field of a command or a setting keeps a typed number.
std::uint8_t LowByte(std::int32_t value);

// A C decimal floating-point number at the start of the text (leading white space
// skipped, optional sign, "." as separator, optional exponent); 0 when none.
double ParseCDouble(std::string_view text);

}  // namespace nocturna
