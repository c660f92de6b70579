/*
 * Parses numbers from text by hand, so no result depends on the locale. The integer readers scan
 * digits under their own overflow rules. ParseCDouble strips the sign and passes the rest to
 * from_chars.
 */
#include "storage/NumberText.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace nocturna {
namespace {

constexpr std::int64_t kDecimalBase = 10;
constexpr std::int32_t kLowByteMask = 0xFF;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The six characters that C isspace accepts in the C locale.
bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view SkipSpaces(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) {
        ++i;
    }
    return text.substr(i);
}

}  // namespace

std::optional<std::int64_t> ParseLeadingInt64(std::string_view text) {
    text = SkipSpaces(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // A sign with nothing after it, or + 5 with a space after the sign, has no digits and gives
    // none.
    if (text.empty() || !IsDigit(text[0])) {
        return std::nullopt;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (std::size_t at = 0; at < text.size() && IsDigit(text[at]); ++at) {
        const int digit = text[at] - '0';
        // Saturation is checked before multiplying: with value 922337203685477580, digit 7 still
        // fits exactly, while digit 8 exceeds (kMax - 8) / 10 and the value stays at kMax from
        // then on.
        value = value > (kMax - digit) / kDecimalBase ? kMax : value * kDecimalBase + digit;
    }
    return negative ? -value : value;
}

std::int32_t ParseLeadingInt(std::string_view text) {
    // -3000000000 clamps to the int32 minimum, 3000000000 clamps to the maximum, and text without
    // digits gives 0.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        ParseLeadingInt64(text).value_or(0), std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t ParseLeadingUInt32(std::string_view text) {
    text = SkipSpaces(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::uint32_t value = 0;
    for (std::size_t at = 0; at < text.size() && IsDigit(text[at]); ++at) {
        value = value * static_cast<std::uint32_t>(kDecimalBase) +
                static_cast<std::uint32_t>(text[at] - '0');
    }
    // Unsigned arithmetic wraps modulo 2^32: 4294967296 reads as 0, and -1 reads as 4294967295.
    return negative ? 0U - value : value;
}

std::uint8_t LowByte(std::int32_t value) {
    // 300 gives 44; -1 gives 255.
    return static_cast<std::uint8_t>(value & kLowByteMask);
}

double ParseCDouble(std::string_view text) {
    text = SkipSpaces(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // from_chars rejects a leading sign and never consults the locale, which is what we want.
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Like strtod: overflow gives infinity, underflow gives zero.
        const std::string_view matched(text.data(), static_cast<std::size_t>(end - text.data()));
        const std::size_t exponent = matched.find_first_of("eE");
        // A minus right after the exponent mark tells underflow from overflow: 1e-400 gives 0 and
        // 1e400 gives infinity, and the sign stripped above then applies to either.
        const bool underflow = exponent != std::string_view::npos &&
                               exponent + 1 < matched.size() && matched[exponent + 1] == '-';
        value = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc{}) {
        return 0.0;
    }
    return negative ? -value : value;
}

}  // namespace nocturna
