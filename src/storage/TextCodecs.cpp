#include "storage/TextCodecs.h"

#include "storage/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <locale>
#include <stdexcept>

namespace nocturna {
namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Pad = '=';
constexpr std::size_t kBase64GroupChars = 4;
constexpr std::size_t kBase64GroupBytes = 3;
constexpr unsigned kBitsPerBase64Char = 6;
constexpr std::uint32_t kBase64CharMask = 0x3F;

constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";
constexpr unsigned kBitsPerNibble = 4;
constexpr std::uint8_t kNibbleMask = 0x0F;

constexpr std::size_t kMaxDecimalTextLength = 127;
constexpr int kSignificantDigits = 15;

// Indexed by the unsigned value of a character, so every byte 0..255 stays inside the
// table. Characters outside the alphabet, "=" among them, keep the value 0: the network
// server never sends them, and a zero keeps a damaged payload the right length.
constexpr std::array<std::uint8_t, 256> MakeBase64Values() {
    std::array<std::uint8_t, 256> values{};
    for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
        values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return values;
}
constexpr std::array<std::uint8_t, 256> kBase64Values = MakeBase64Values();

std::uint32_t Base64Value(char c) {
    return kBase64Values[static_cast<unsigned char>(c)];
}

// Appends the first `chars` characters of a 24-bit group and pads the quantum with "=".
void AppendBase64Group(std::string& text, std::uint32_t group, std::size_t chars) {
    for (std::size_t i = 0; i < kBase64GroupChars; ++i) {
        if (i < chars) {
            const unsigned shift = kBitsPerBase64Char * static_cast<unsigned>(3 - i);
            text += kBase64Alphabet[(group >> shift) & kBase64CharMask];
        } else {
            text += kBase64Pad;
        }
    }
}

std::uint8_t NibbleOrZero(char c) {
    const int value = HexDigitValue(c);
    return static_cast<std::uint8_t>(value < 0 ? 0 : value);
}

// How many digits a pattern such as "0.0##" asks for.
struct DigitPattern {
    std::size_t minInteger = 0;
    std::size_t minFraction = 0;
    std::size_t maxFraction = 0;
};

bool IsDigitPlaceholder(char c) {
    return c == '0' || c == '#';
}

DigitPattern ParseDigitPattern(std::string_view pattern) {
    DigitPattern result;
    const std::size_t point = pattern.find('.');
    const std::string_view integer = pattern.substr(0, point);
    // As in the usual pattern languages, every placeholder from the first '0' on is
    // mandatory in the integer part; in the fraction, everything up to the last '0' is.
    const std::size_t firstZero = integer.find('0');
    if (firstZero != std::string_view::npos) {
        for (char c : integer.substr(firstZero)) {
            result.minInteger += IsDigitPlaceholder(c) ? 1 : 0;
        }
    }
    if (point != std::string_view::npos) {
        for (char c : pattern.substr(point + 1)) {
            if (IsDigitPlaceholder(c)) {
                ++result.maxFraction;
            }
            if (c == '0') {
                result.minFraction = result.maxFraction;
            }
        }
    }
    return result;
}

// A non-negative value as significant decimal digits d0 d1 d2 ... and the number of them
// that stand before the decimal point (zero or negative for values below 0.1).
struct DecimalDigits {
    std::string digits;
    int integerDigits = 0;

    char DigitAt(int index) const {
        const bool inside = index >= 0 && static_cast<std::size_t>(index) < digits.size();
        return inside ? digits[static_cast<std::size_t>(index)] : '0';
    }
};

DecimalDigits ToDecimalDigits(double magnitude) {
    // Scientific form "d.ddddddddddddddde+XX" of the first 15 significant digits: the most
    // a double holds faithfully, so 2.675 stays 2.675 rather than 2.67499999999999982.
    std::array<char, 40> buffer{};
    const auto converted = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                         std::chars_format::scientific, kSignificantDigits - 1);
    const std::string_view text(buffer.data(),
                                static_cast<std::size_t>(converted.ptr - buffer.data()));
    const std::size_t e = text.find('e');
    DecimalDigits result;
    result.digits.assign(1, text[0]);
    result.digits.append(text.substr(2, e - 2));
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') {
        exponentText.remove_prefix(1);
    }
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    result.integerDigits = exponent + 1;
    return result;
}

// Keeps `fractionDigits` digits after the point, rounding half away from zero.
void RoundDecimalDigits(DecimalDigits& value, std::size_t fractionDigits) {
    const int keep = value.integerDigits + static_cast<int>(fractionDigits);
    if (keep < 0) {
        value.digits.clear();
        return;
    }
    const auto kept = static_cast<std::size_t>(keep);
    if (kept >= value.digits.size()) {
        return;
    }
    const bool roundUp = value.digits[kept] >= '5';
    value.digits.resize(kept);
    if (!roundUp) {
        return;
    }
    for (auto it = value.digits.rbegin(); it != value.digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    // Every kept digit was a 9 (or none was kept): the carry adds a leading 1.
    value.digits.insert(value.digits.begin(), '1');
    ++value.integerDigits;
}

std::string IntegerPart(const DecimalDigits& value, std::size_t minDigits) {
    std::string part;
    for (int i = 0; i < value.integerDigits; ++i) {
        part += value.DigitAt(i);
    }
    const std::size_t firstSignificant = part.find_first_not_of('0');
    part.erase(0, firstSignificant == std::string::npos ? part.size() : firstSignificant);
    if (part.size() < minDigits) {
        part.insert(0, minDigits - part.size(), '0');
    }
    return part;
}

std::string FractionPart(const DecimalDigits& value, const DigitPattern& pattern) {
    std::string part;
    for (std::size_t i = 0; i < pattern.maxFraction; ++i) {
        part += value.DigitAt(value.integerDigits + static_cast<int>(i));
    }
    while (part.size() > pattern.minFraction && part.back() == '0') {
        part.pop_back();
    }
    return part;
}

bool HasNonZeroDigit(std::string_view text) {
    return text.find_first_not_of('0') != std::string_view::npos;
}

std::string FormatNonFinite(double value) {
    if (std::isnan(value)) {
        return "NAN";
    }
    return value < 0 ? "-INF" : "INF";
}

bool IsAsciiSeparator(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code > ' ' && code < 0x7F;
}

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve((bytes.size() + kBase64GroupBytes - 1) / kBase64GroupBytes * kBase64GroupChars);
    for (std::size_t i = 0; i < bytes.size(); i += kBase64GroupBytes) {
        const std::size_t available = std::min(kBase64GroupBytes, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < kBase64GroupBytes; ++k) {
            group = (group << 8) | (k < available ? bytes[i + k] : 0U);
        }
        // n bytes fill n + 1 characters of the quantum.
        AppendBase64Group(text, group, available + 1);
    }
    return text;
}

std::vector<std::uint8_t> Base64Decode(std::string_view text) {
    if (text.size() % kBase64GroupChars != 0) {
        return {};
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / kBase64GroupChars * kBase64GroupBytes);
    for (std::size_t i = 0; i < text.size(); i += kBase64GroupChars) {
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < kBase64GroupChars; ++k) {
            group = (group << kBitsPerBase64Char) | Base64Value(text[i + k]);
        }
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        bytes.push_back(static_cast<std::uint8_t>(group));
    }
    const std::string_view tail = text.substr(text.size() - std::min<std::size_t>(2, text.size()));
    for (char c : tail) {
        if (c == kBase64Pad) {
            bytes.pop_back();
        }
    }
    return bytes;
}

std::size_t HexToBytes(std::string_view text, std::uint8_t* buffer, std::size_t capacity) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size() && count < capacity; i += 2) {
        const std::uint8_t high = NibbleOrZero(text[i]);
        const std::uint8_t low = i + 1 < text.size() ? NibbleOrZero(text[i + 1]) : 0;
        buffer[count++] = static_cast<std::uint8_t>((high << kBitsPerNibble) | low);
    }
    return count;
}

std::vector<std::uint8_t> HexToBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes((text.size() + 1) / 2);
    bytes.resize(HexToBytes(text, bytes.data(), bytes.size()));
    return bytes;
}

std::string BytesToHex(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text += kUpperHexDigits[byte >> kBitsPerNibble];
        text += kUpperHexDigits[byte & kNibbleMask];
    }
    return text;
}

std::uint32_t HexValue(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            break;
        }
        // Unsigned arithmetic drops the digits shifted out past the 32nd bit.
        value = (value << kBitsPerNibble) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

double ParseDecimal(std::string_view text) {
    std::string copy(text.substr(0, kMaxDecimalTextLength));
    const std::size_t comma = copy.find(',');
    // find('.') gives npos, which is larger than any position, when there is no '.'.
    if (comma != std::string::npos && copy.find('.') > comma) {
        copy[comma] = '.';
    }
    return ParseCDouble(copy);
}

std::string FormatDecimal(double value, std::string_view pattern, char decimalSeparator) {
    if (!std::isfinite(value)) {
        return FormatNonFinite(value);
    }
    const DigitPattern digits = ParseDigitPattern(pattern);
    DecimalDigits decimal = ToDecimalDigits(std::fabs(value));
    RoundDecimalDigits(decimal, digits.maxFraction);

    const std::string integer = IntegerPart(decimal, digits.minInteger);
    const std::string fraction = FractionPart(decimal, digits);
    const bool negative =
        std::signbit(value) && (HasNonZeroDigit(integer) || HasNonZeroDigit(fraction));

    std::string text = negative ? "-" : "";
    text += integer;
    if (!fraction.empty()) {
        text += decimalSeparator;
        text += fraction;
    }
    // A pattern of optional digits only ("#") still shows a zero rather than nothing.
    return text.empty() ? "0" : text;
}

char SystemDecimalSeparator() {
    constexpr char kFallback = '.';
    try {
        const std::locale user("");
        const char separator = std::use_facet<std::numpunct<char>>(user).decimal_point();
        return IsAsciiSeparator(separator) ? separator : kFallback;
    } catch (const std::runtime_error&) {
        // The environment names a locale that is not installed.
        return kFallback;
    }
}

}  // namespace nocturna
