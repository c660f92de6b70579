#include "storage/Cp1251.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include "storage/Utf8.h"

namespace nocturna {
namespace {

constexpr unsigned char kFirstNonAscii = 0x80;
constexpr unsigned char kFirstLetterByte = 0xC0;
constexpr char kReplacement = '?';
constexpr std::size_t kByteValues = 256;
constexpr std::size_t kNonAsciiBytes = kByteValues - kFirstNonAscii;

// Bytes 0x80..0xBF of the code page. 0x98 is unassigned there and keeps its own value, so
// that every byte string survives a round trip through UTF-8.
constexpr std::array<char16_t, kFirstLetterByte - kFirstNonAscii> kUpperPunctuation = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
};

// Bytes 0xC0..0xFF are the letters А..я, in the same order as in Unicode.
constexpr char16_t kFirstLetter = 0x0410;

constexpr std::array<char16_t, kByteValues> MakeToUnicode() {
    std::array<char16_t, kByteValues> table{};
    for (std::size_t byte = 0; byte < kByteValues; ++byte) {
        if (byte < kFirstNonAscii) {
            table[byte] = static_cast<char16_t>(byte);
        } else if (byte < kFirstLetterByte) {
            table[byte] = kUpperPunctuation[byte - kFirstNonAscii];
        } else {
            table[byte] = static_cast<char16_t>(kFirstLetter + (byte - kFirstLetterByte));
        }
    }
    return table;
}
constexpr std::array<char16_t, kByteValues> kToUnicode = MakeToUnicode();

struct ReverseEntry {
    char16_t code;
    unsigned char byte;
};

// The non-ASCII half sorted by character, for a binary search on the way back.
constexpr std::array<ReverseEntry, kNonAsciiBytes> MakeFromUnicode() {
    std::array<ReverseEntry, kNonAsciiBytes> table{};
    for (std::size_t i = 0; i < kNonAsciiBytes; ++i) {
        const std::size_t byte = kFirstNonAscii + i;
        table[i] = {kToUnicode[byte], static_cast<unsigned char>(byte)};
    }
    std::ranges::sort(table, {}, &ReverseEntry::code);
    return table;
}
constexpr std::array<ReverseEntry, kNonAsciiBytes> kFromUnicode = MakeFromUnicode();

bool IsAscii(std::string_view text) {
    return std::ranges::all_of(
        text, [](char c) { return static_cast<unsigned char>(c) < kFirstNonAscii; });
}

char FromUnicode(char32_t code) {
    const auto* entry = std::ranges::lower_bound(kFromUnicode, code, {}, &ReverseEntry::code);
    if (entry == kFromUnicode.end() || entry->code != code) {
        return kReplacement;
    }
    return static_cast<char>(entry->byte);
}

// One decoded character, or a malformed sequence of `length` bytes (the longest start of a
// well-formed sequence, at least one byte), which becomes a single replacement.
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 1;
    bool valid = false;
};

// Length, payload bits and allowed range of the second byte for a lead byte, following the
// table of well-formed sequences in the Unicode standard: the ranges exclude overlong forms,
// surrogates and code points past U+10FFFF. A length of 0 marks an invalid lead byte.
struct Utf8Lead {
    std::size_t length = 0;
    char32_t bits = 0;
    unsigned char secondMin = 0x80;
    unsigned char secondMax = 0xBF;
};

Utf8Lead ClassifyLead(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, lead & 0x1Fu};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char min = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char max = lead == 0xED ? 0x9F : 0xBF;
        return {3, lead & 0x0Fu, min, max};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char min = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char max = lead == 0xF4 ? 0x8F : 0xBF;
        return {4, lead & 0x07u, min, max};
    }
    return {};
}

Utf8Char DecodeUtf8(std::string_view text, std::size_t pos) {
    const Utf8Lead lead = ClassifyLead(static_cast<unsigned char>(text[pos]));
    if (lead.length == 0) {
        return {};
    }
    char32_t code = lead.bits;
    for (std::size_t k = 1; k < lead.length; ++k) {
        const unsigned char min = k == 1 ? lead.secondMin : 0x80;
        const unsigned char max = k == 1 ? lead.secondMax : 0xBF;
        if (pos + k >= text.size()) {
            return {0, k, false};
        }
        const auto byte = static_cast<unsigned char>(text[pos + k]);
        if (byte < min || byte > max) {
            return {0, k, false};
        }
        code = (code << 6) | (byte & 0x3Fu);
    }
    return {code, lead.length, true};
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view cp1251) {
    if (IsAscii(cp1251)) {
        return std::string(cp1251);
    }
    std::string utf8;
    utf8.reserve(cp1251.size() * 2);
    for (char c : cp1251) {
        AppendUtf8(utf8, kToUnicode[static_cast<unsigned char>(c)]);
    }
    return utf8;
}

std::string Utf8ToCp1251(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::string(utf8);
    }
    std::string cp1251;
    cp1251.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (static_cast<unsigned char>(utf8[pos]) < kFirstNonAscii) {
            cp1251 += utf8[pos++];
            continue;
        }
        const Utf8Char decoded = DecodeUtf8(utf8, pos);
        cp1251 += decoded.valid ? FromUnicode(decoded.code) : kReplacement;
        pos += decoded.length;
    }
    return cp1251;
}

}  // namespace nocturna
