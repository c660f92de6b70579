#include "views/rows/TextNoCase.h"

#include <gtest/gtest.h>

namespace nocturna::views {
namespace {

int Sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(TextNoCase, LettersCompareWithoutRegardToCase) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // -1: a first, 0: equal, 1: b first
    };
    const Case cases[] = {
        {"РУЧНОЙ", "ручной", 0},
        {"Ёлка", "ёЛКА", 0},
        {"Gateway", "gATEWAY", 0},
        // Byte order of UTF-8 would put the capital Ф (D0 A4) before р (D1 80).
        {"ручной", "Фотодатчик", -1},
        {"Фотодатчик", "ручной", 1},
        {"расписание", "Ручной", -1},
        {"", "Неизвестно", -1},
        {"abc", "ABD", -1},
        // Digits and Latin letters come before Cyrillic ones, as in code page 1251.
        {"00800000A0000910", "00800000a00009ff", -1},
        {"Z", "а", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(CompareNoCase(c.a, c.b)), c.order) << c.a << " / " << c.b;
    }
}

TEST(TextNoCase, FoldIsCodePage1251InLowerCase) {
    EXPECT_EQ(FoldCase("Ёж AZ"), std::string("\xB8\xE6 az"));
    EXPECT_EQ(FoldCase("ЯЮ"), std::string("\xFF\xFE"));
}

}  // namespace
}  // namespace nocturna::views
