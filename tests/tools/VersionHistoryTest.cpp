// The update server's version history: which versions are offered, their titles and
// changes, and where reading stops.

#include <gtest/gtest.h>

#include <string>

#include "storage/Cp1251.h"
#include "tools/update/VersionHistory.h"

using namespace nocturna;

namespace {

// Only history entries newer than this version are returned.
constexpr ProgramVersion kRunning{1, 2, 3, 4};

// The history file as the server keeps it: code page 1251, CR LF.
std::string History(std::string_view utf8) {
    // NewerVersions gets the same bytes as the server's file; the tests use both CR LF and bare LF
    // line ends.
    return Utf8ToCp1251(utf8);
}

}  // namespace

TEST(VersionHistory, OneNewerVersionWithItsDateAndChanges) {
    const auto newer = NewerVersions(History("1.2.3.5 (12.05.2020)\r\n"
                                             "+ Новая команда\r\n"
                                             "- Исправлен сбой\r\n"
                                             "1.2.3.4 (01.01.2020)\r\n"
                                             "+ Старое\r\n"),
                                     kRunning);
    ASSERT_EQ(newer.size(), 1U);
    EXPECT_EQ(HistoryTitle(newer[0]), "Версия: 1.2.3.5  Дата: (12.05.2020)");
    ASSERT_EQ(newer[0].changes.size(), 2U);
    // "+" maps to icon 1 and "-" to icon 3, and the text starts after the marker and its space.
    EXPECT_EQ(newer[0].changes[0].icon, 1);
    EXPECT_EQ(newer[0].changes[0].text, "Новая команда");
    EXPECT_EQ(newer[0].changes[1].icon, 3);
    EXPECT_EQ(newer[0].changes[1].text, "Исправлен сбой");
}

TEST(VersionHistory, TheRunningVersionFirstOffersNothing) {
    EXPECT_TRUE(NewerVersions(History("1.2.3.4 (12.05.2020)\n+ x\n1.2.3.5\n"), kRunning).empty());
}

TEST(VersionHistory, VersionsCompareByTheirFourParts) {
    struct Case {
        const char* line;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.3.5", true},      {"1.2.4.0", true},  {"1.3.0.0", true},  {"2.0.0.0", true},
        {"1.2.3.4", false},     {"1.2.3.3", false}, {"1.2.2.9", false}, {"0.9.9.9", false},
        {"1.10.0.0", true},     {"1.2.3.40", true}, {"1.2.3", false},   {"1.2.3.x", false},
        {"1.2.3.65536", false},
    };
    // Each line is a whole history on its own, so the size is 1 when it counts as newer and 0
    // otherwise.
    for (const Case& c : cases) {
        EXPECT_EQ(NewerVersions(History(c.line), kRunning).size(), c.newer ? 1U : 0U) << c.line;
    }
}

// The date is the text in parentheses; without them it is empty, and the title still carries the
// date label.
TEST(VersionHistory, AVersionWithoutParenthesisHasAnEmptyDate) {
    const auto newer = NewerVersions(History("2.0.0.0 release\n"), kRunning);
    ASSERT_EQ(newer.size(), 1U);
    EXPECT_EQ(newer[0].date, "");
    EXPECT_EQ(HistoryTitle(newer[0]), "Версия: 2.0.0.0  Дата: ");
}

// Lines before the first version are ignored, and a line of one character or less is skipped.
TEST(VersionHistory, ChangesBeforeTheFirstVersionAndShortLinesAreIgnored) {
    const auto newer = NewerVersions(History("+ Заголовок\r\n"
                                             "\r\n"
                                             "x\r\n"
                                             "2.0.0.0 (01.02.2021)\r\n"
                                             "*\r\n"
                                             "* \r\n"
                                             "! Важно\r\n"),
                                     kRunning);
    ASSERT_EQ(newer.size(), 1U);
    // "*" alone is too short; "* " is a change without text.
    ASSERT_EQ(newer[0].changes.size(), 2U);
    EXPECT_EQ(newer[0].changes[0].icon, 2);
    EXPECT_EQ(newer[0].changes[0].text, "");
    EXPECT_EQ(newer[0].changes[1].icon, 5);
    EXPECT_EQ(newer[0].changes[1].text, "Важно");
}

TEST(VersionHistory, ReadingStopsAtTheFirstVersionThatIsNotNewerOrNotAVersion) {
    const auto newer =
        NewerVersions(History("3.0.0.0\n+ a\n2.0.0.0\n+ b\n2.0\n+ c\n1.9.0.0\n"), kRunning);
    ASSERT_EQ(newer.size(), 2U);
    EXPECT_EQ(VersionText(newer[0].version), "3.0.0.0");
    EXPECT_EQ(VersionText(newer[1].version), "2.0.0.0");
    ASSERT_EQ(newer[1].changes.size(), 1U);
    EXPECT_EQ(newer[1].changes[0].text, "b");
}

// The markers + * - @ ! . # $ % ^ map to icons 1 to 10 in that order, and any other first
// character, such as "~" or a Cyrillic letter, gets 4, the same as "@".
TEST(VersionHistory, MarkersAndTheirIcons) {
    const std::pair<const char*, int> cases[] = {
        {"+", 1}, {"*", 2}, {"-", 3}, {"@", 4},  {"!", 5}, {".", 6},
        {"#", 7}, {"$", 8}, {"%", 9}, {"^", 10}, {"~", 4}, {"Ж", 4},
    };
    for (const auto& [marker, icon] : cases) {
        const auto newer =
            NewerVersions(History(std::string("2.0.0.0\n") + marker + " text\n"), kRunning);
        ASSERT_EQ(newer.size(), 1U) << marker;
        ASSERT_EQ(newer[0].changes.size(), 1U) << marker;
        EXPECT_EQ(newer[0].changes[0].icon, icon) << marker;
        EXPECT_EQ(newer[0].changes[0].text, "text") << marker;
    }
}

// Each tab becomes four spaces before parsing, and the padding around the date is trimmed.
TEST(VersionHistory, TabsCountAsFourSpaces) {
    const auto newer = NewerVersions(History("2.0.0.0\t(01.02.2021)\t\n+\tОдин\tдва\n"), kRunning);
    ASSERT_EQ(newer.size(), 1U);
    EXPECT_EQ(newer[0].date, "(01.02.2021)");
    ASSERT_EQ(newer[0].changes.size(), 1U);
    // "+" then the tab's four spaces: the text starts with the third character.
    EXPECT_EQ(newer[0].changes[0].text, "   Один    два");
}

// A history of a megabyte made to flood the window (sixty versions, hundreds of
// changes each, lines of 10 KB) is offered only as far as an operator reads: the newest 50
// versions, 100 changes each, texts of at most 500 characters.
TEST(VersionHistory, AFloodingHistoryIsBounded) {
    std::string text;
    const std::string longLine(10'000, 'x');
    for (int minor = 999; minor >= 940; --minor) {
        text += "2." + std::to_string(minor) + ".0.0 (" + longLine + ")\r\n";
        text += "* " + longLine + "\r\n";
        for (int change = 0; change < 300; ++change) {
            text += "+ change\r\n";
        }
    }
    // The text is at least 1 << 20 bytes, so the bounds below are tested on a megabyte.
    ASSERT_GE(text.size(), std::size_t{1} << 20);
    // The text is all ASCII, so it is passed without the code page conversion.
    const auto newer = NewerVersions(text, kRunning);
    ASSERT_EQ(newer.size(), 50U);
    EXPECT_EQ(VersionText(newer.front().version), "2.999.0.0");
    EXPECT_EQ(VersionText(newer.back().version), "2.950.0.0");
    std::size_t items = 0;
    for (const HistoryVersion& entry : newer) {
        EXPECT_LE(entry.date.size(), 500U);
        // Each version keeps 100 changes, the long "*" change first and cut to at most 500
        // characters, then 99 of the short ones.
        EXPECT_EQ(entry.changes.size(), 100U);
        for (const HistoryChange& change : entry.changes) {
            EXPECT_LE(change.text.size(), 500U);
        }
        items += 1 + entry.changes.size();
    }
    // Each version gives one title and 100 changes, so 50 * 101 = 5050 items in all.
    EXPECT_EQ(items, 50U * 101U);
}
