#include "storage/NumberText.h"

#include <charconv>
#include <limits>

namespace nocturna {
namespace {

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

std::int32_t ParseLeadingInt(std::string_view text) {
    text = SkipSpaces(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        // Keep accumulating only up to just past the range so long digit runs cannot overflow.
        if (magnitude <= kLimit) {
            magnitude = magnitude * 10 + (c - '0');
        }
    }
    if (negative) {
        return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::min()
                                   : static_cast<std::int32_t>(-magnitude);
    }
    return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::max()
                               : static_cast<std::int32_t>(magnitude);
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
        const bool underflow = exponent != std::string_view::npos &&
                               exponent + 1 < matched.size() && matched[exponent + 1] == '-';
        value = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc{}) {
        return 0.0;
    }
    return negative ? -value : value;
}

}  // namespace nocturna
