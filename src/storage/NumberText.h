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
// The same rule with 64 bits, for values that need all 32 unsigned bits and their sign
// (serial numbers written negated) or more (milliseconds since 1970); none without digits.
std::optional<std::int64_t> LeadingInt64(std::string_view text);

// A C decimal floating-point number at the start of the text (leading white space
// skipped, optional sign, "." as separator, optional exponent); 0 when none.
double ParseCDouble(std::string_view text);

}  // namespace nocturna
