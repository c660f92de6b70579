#include "views/rows/TextNoCase.h"

#include "storage/Cp1251.h"

namespace nocturna::views {
namespace {

// Code page 1251: "А".."Я" at 0xC0..0xDF, "а".."я" 0x20 above; "Ё" 0xA8, "ё" 0xB8.
constexpr unsigned char kCyrillicUpperFirst = 0xC0;
constexpr unsigned char kCyrillicUpperLast = 0xDF;
constexpr unsigned char kCaseOffset = 0x20;
constexpr unsigned char kUpperYo = 0xA8;
constexpr unsigned char kLowerYo = 0xB8;

char Lower(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') ||
        (byte >= kCyrillicUpperFirst && byte <= kCyrillicUpperLast)) {
        return static_cast<char>(byte + kCaseOffset);
    }
    return byte == kUpperYo ? static_cast<char>(kLowerYo) : c;
}

}  // namespace

std::string FoldCase(std::string_view utf8) {
    std::string folded = Utf8ToCp1251(utf8);
    for (char& c : folded) {
        c = Lower(c);
    }
    return folded;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    // std::string compares its bytes as unsigned, so the code page's order holds.
    return FoldCase(a).compare(FoldCase(b));
}

}  // namespace nocturna::views
