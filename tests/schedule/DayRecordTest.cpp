/*
 * Tests the day record of five switch entries: its byte form, the validity rule, the text form of
 * entries, days and times, day-of-year counting, state numbers and the C source export. Entry
 * times are two-second units since midnight, and an entry at kTimeLimit or beyond reads as empty.
 * Parsing is lenient but turns a time of 24:00 or later, or a level above 255, into the canonical
 * empty entry, while ExportC works on raw text cells and follows its own rules.
 */
#include "schedule/DayRecord.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nocturna {
namespace {

using namespace std::chrono;

// 07:45:00-0, 16:51:00-255, 23:59:00-0 and two empty entries, as a unit sends it.
constexpr std::array<std::uint8_t, kDayRecordSize> kReferenceBytes{
    0x7E, 0x36, 0x00, 0x7A, 0x76, 0xFF, 0xA2, 0xA8, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

constexpr DayEntry kEmpty{};

constexpr DayEntry At(int hours, int minutes, int seconds, std::uint8_t level) {
    // Two-second units mean At(7, 45, 0, 0) gives (25200 + 2700) / 2 = 13950, and an odd second is
    // lost to the integer division.
    return {static_cast<std::uint16_t>((hours * 3600 + minutes * 60 + seconds) / 2), level};
}

DayRecord Day(std::vector<DayEntry> entries) {
    // Only the leading slots are filled; slots not given keep DayRecord's default, which the tests
    // treat as empty.
    DayRecord day;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        day.entries[i] = entries[i];
    }
    return day;
}

TEST(DayRecordBytes, ReferenceRecordReadsAsThreeEntriesAndTwoEmpty) {
    const DayRecord day = DayRecord::FromBytes(kReferenceBytes);
    const std::array<std::string, kEntriesPerDay> expected{"07:45:00-0", "16:51:00-255",
                                                           "23:59:00-0", "", ""};
    for (std::size_t i = 0; i < kEntriesPerDay; ++i) {
        EXPECT_EQ(EntryText(day.entries[i]), expected[i]) << "entry " << i;
    }
    EXPECT_TRUE(day.entries[3].IsEmpty());
    EXPECT_TRUE(IsValidDay(day));
    EXPECT_EQ(DayText(day), "07:45:00-0, 16:51:00-255, 23:59:00-0, , ");
}

TEST(DayRecordBytes, ToBytesIsLittleEndianAndKeepsRawValues) {
    EXPECT_EQ(DayRecord::FromBytes(kReferenceBytes).ToBytes(), kReferenceBytes);

    // A unit may hold a non-canonical empty entry; it must go back exactly as it came.
    const DayRecord odd = Day({{0x1234, 0x56}, {50000, 7}, {kTimeLimit, 0}});
    const std::array<std::uint8_t, kDayRecordSize> expected{
        0x34, 0x12, 0x56, 0x50, 0xC3, 0x07, 0xC0, 0xA8, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(odd.ToBytes(), expected);
    EXPECT_EQ(DayRecord::FromBytes(expected), odd);
}

TEST(DayRecordValidity, FollowsTheRule) {
    struct Case {
        const char* name;
        std::vector<DayEntry> entries;
        bool valid;
    };
    // The cases encode the rule: at least two entries, every non-empty entry packed at the front
    // with no gap before or between them, and strictly increasing times; an entry at kTimeLimit
    // counts as empty whatever its level.
    const std::vector<Case> cases{
        {"two entries", {At(7, 0, 0, 0), At(17, 0, 0, 255)}, true},
        {"all five",
         {At(1, 0, 0, 1), At(2, 0, 0, 2), At(3, 0, 0, 3), At(4, 0, 0, 4), At(23, 59, 58, 5)},
         true},
        {"two seconds apart", {At(7, 0, 0, 0), At(7, 0, 2, 0)}, true},
        {"empty by time alone", {At(7, 0, 0, 0), At(8, 0, 0, 0), {kTimeLimit, 0}}, true},
        {"no entries", {}, false},
        {"single entry", {At(7, 0, 0, 0)}, false},
        {"single entry after gap", {kEmpty, At(7, 0, 0, 0)}, false},
        {"gap between entries", {At(7, 0, 0, 0), kEmpty, At(17, 0, 0, 255)}, false},
        {"entry after trailing gap",
         {At(7, 0, 0, 0), At(8, 0, 0, 0), kEmpty, kEmpty, At(9, 0, 0, 0)},
         false},
        {"equal times", {At(7, 0, 0, 0), At(7, 0, 0, 255)}, false},
        {"decreasing", {At(17, 0, 0, 0), At(7, 0, 0, 255)}, false},
        {"decreasing later", {At(7, 0, 0, 0), At(17, 0, 0, 0), At(16, 0, 0, 0)}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidDay(Day(c.entries)), c.valid) << c.name;
    }
}

TEST(DayEntryText, WritesClockTimeHyphenLevel) {
    struct Case {
        DayEntry entry;
        const char* text;
    };
    // {1805, 12} is 3610 seconds, written 01:00:10-12; both kTimeLimit and kEmptyTime - 1 write as
    // empty text despite carrying a level.
    const std::vector<Case> cases{
        {{13950, 0}, "07:45:00-0"},
        {{0, 255}, "00:00:00-255"},
        {{43199, 7}, "23:59:58-7"},
        {{1805, 12}, "01:00:10-12"},
        {kEmpty, ""},
        {{kTimeLimit, 0}, ""},
        {{kEmptyTime - 1, 3}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntryText(c.entry), c.text) << c.entry.time << "/" << int{c.entry.level};
    }
}

TEST(DayEntryText, ParsesLeniently) {
    struct Case {
        const char* text;
        DayEntry entry;
    };
    // ParseEntry splits at the first hyphen, skips surrounding spaces, takes the level from
    // leading digits with none meaning 0, and rejects levels above 255; '10:75' is 36000 + 4500
    // seconds, landing on 11:15.
    const std::vector<Case> cases{
        {"07:45:00-0", At(7, 45, 0, 0)},
        {"7:5-10", At(7, 5, 0, 10)},
        {"12:00:01-1", At(12, 0, 0, 1)},  // odd seconds are lost
        {"23:59:59-1", At(23, 59, 58, 1)},
        {"25:00:00-5", kEmpty},
        {"24:00-5", kEmpty},
        {"07:45:00", kEmpty},  // no hyphen
        {"0745-3", kEmpty},    // no colon
        {"-5", kEmpty},        // no time
        {"   -5", kEmpty},
        {"", kEmpty},
        {"  07:45:00  -0", At(7, 45, 0, 0)},
        {"07:45:00-", At(7, 45, 0, 0)},
        {"07:45:00-abc", At(7, 45, 0, 0)},
        {"07:45:00-12abc", At(7, 45, 0, 12)},
        {"07:45:00-10-20", At(7, 45, 0, 10)},  // split at the first hyphen
        {"07:45:00-255", At(7, 45, 0, 255)},
        {"07:45:00-256", kEmpty},  // a level the unit cannot hold is no entry
        {"07:45:00-300", kEmpty},  // and does not wrap to 44
        {"07:45:00-99999999999", kEmpty},
        {"10:75-1", At(11, 15, 0, 1)},  // no range check on minutes
        {"1:2:3:4-5", At(1, 2, 4, 5)},  // seconds after the last colon
        {"x:y-9", At(0, 0, 0, 9)},
    };
    for (const Case& c : cases) {
        const DayEntry entry = ParseEntry(c.text);
        EXPECT_EQ(entry.time, c.entry.time) << '"' << c.text << '"';
        EXPECT_EQ(entry.level, c.entry.level) << '"' << c.text << '"';
    }
}

TEST(DayEntryText, EveryStorableEntrySurvivesTextAndBack) {
    // Every seventh time unit below kTimeLimit is tried with varied levels; since stored times are
    // whole two-second units, printing and re-parsing must lose nothing.
    for (int time = 0; time < kTimeLimit; time += 7) {
        const DayEntry entry{static_cast<std::uint16_t>(time),
                             static_cast<std::uint8_t>(time * 13 % 256)};
        ASSERT_EQ(ParseEntry(EntryText(entry)), entry) << EntryText(entry);
    }
}

TEST(DayEntryText, TimeTextGivesSecondsOrNothing) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    // ParseTimeText keeps odd seconds and has no upper bound: the first field is hours, the second
    // minutes and the last seconds, so '1:2:3:4' is 3600 + 120 + 4 = 3724, ':' is 0, and text
    // without a colon has no value.
    const std::vector<Case> cases{
        {"7:5", 25500},     {" \t07:45 ", 27900},  {"12:00:01", 43201},
        {"25:00", 90000},   {"1:2:3:4", 3724},     {":", 0},
        {"", std::nullopt}, {"   ", std::nullopt}, {"0745", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseTimeText(c.text), c.seconds) << '"' << c.text << '"';
    }
}

TEST(DayRecordText, SeparatorsFollowTheTextBuiltSoFar) {
    const DayEntry a = At(1, 0, 0, 1);
    const DayEntry b = At(2, 0, 0, 2);
    struct Case {
        std::vector<DayEntry> entries;
        const char* text;
    };
    // DayText puts ', ' before an entry only once some text exists, so leading empty entries
    // vanish: {empty, a, empty, b, empty} builds 'a', then 'a, ', then 'a, , b', then 'a, , b, '.
    const std::vector<Case> cases{
        {{a, b, a, b, a}, "01:00:00-1, 02:00:00-2, 01:00:00-1, 02:00:00-2, 01:00:00-1"},
        {{a, b}, "01:00:00-1, 02:00:00-2, , , "},
        {{kEmpty, kEmpty, a, b}, "01:00:00-1, 02:00:00-2, "},
        {{kEmpty, a, kEmpty, b}, "01:00:00-1, , 02:00:00-2, "},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DayText(Day(c.entries)), c.text);
    }
}

TEST(DayOfYear, CountsFromFirstOfJanuaryOfTheSameYear) {
    struct Case {
        year_month_day date;
        int day;
    };
    // Days count from zero, so 31 December is 365 in the leap years 2000 and 2024 and 364 in 1900
    // and 2023, which are not leap years.
    const std::vector<Case> cases{
        {2024y / January / 1, 0},     {2023y / January / 1, 0},     {2024y / February / 29, 59},
        {2024y / March / 1, 60},      {2023y / March / 1, 59},      {2024y / December / 31, 365},
        {2023y / December / 31, 364}, {2000y / December / 31, 365}, {1900y / December / 31, 364},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DayOfYear(c.date), c.day)
            << static_cast<int>(c.date.year()) << "-" << static_cast<unsigned>(c.date.month())
            << "-" << static_cast<unsigned>(c.date.day());
    }
}

// Each pair is a time cell and a level cell as raw text, the form ExportC takes instead of parsed
// entries.
DayCells Cells(std::array<std::pair<const char*, const char*>, kEntriesPerDay> pairs) {
    DayCells cells;
    for (std::size_t i = 0; i < kEntriesPerDay; ++i) {
        cells[i] = {pairs[i].first, pairs[i].second};
    }
    return cells;
}

TEST(ExportC, ALevelAboveTwoHundredFiftyFiveIsNoEntry) {
    // Levels 300 and 256 do not fit a byte, so those slots export as NO_TIME,NO_DIM, while
    // 16:51:00 becomes (57600 + 3060) / 2 = 30330.
    const std::vector<DayCells> rows{
        Cells(
            {{{"07:45:00", "300"}, {"16:51:00", "255"}, {"23:59:00", "256"}, {"", ""}, {"", ""}}}),
    };
    const std::string text = ExportC(rows);
    EXPECT_NE(
        text.find("    { NO_TIME,NO_DIM,30330,255,NO_TIME,NO_DIM,NO_TIME,NO_DIM,NO_TIME,NO_DIM }"),
        std::string::npos)
        << text;
}

TEST(DayStateFromNumber, UnknownStatesReadAsDefault) {
    const std::pair<std::int64_t, DayState> cases[] = {
        {0, DayState::Default},       {1, DayState::ReadFromUnit},   {2, DayState::WrittenToSend},
        {3, DayState::ReadRequested}, {4, DayState::Default},        {77, DayState::Default},
        {-1, DayState::Default},      {1LL << 40, DayState::Default}};
    for (const auto& [number, state] : cases) {
        EXPECT_EQ(DayStateFromNumber(number), state) << number;
    }
}

TEST(ExportC, SmallScheduleIsByteExact) {
    // The second row shows ExportC's leniency: '7:5' becomes 25500 / 2 = 12750, colonless 'noon'
    // is no entry, '25:00' is kept as 45000 although ParseEntry rejects it, and ' 12:00:01 ' with
    // an empty level gives 21600,0.
    const std::vector<DayCells> rows{
        Cells({{{"07:45:00", "0"}, {"16:51:00", "255"}, {"23:59:00", "0"}, {"", ""}, {"", ""}}}),
        Cells({{{"0:0:2", "5"}, {"7:5", "10"}, {"noon", "1"}, {"25:00", "7"}, {" 12:00:01 ", ""}}}),
        Cells({{{"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}}}),
    };
    // Lines end in CR LF; every row but the last has a comma before its comment and the last a
    // space instead, and each comment gives the row index in three columns and then the raw cell
    // texts.
    const std::string expected =
        "#define NO_TIME  (0xFFFF)\r\n"
        "#define NO_DIM   (0xFF)\r\n"
        "DAY_RECORD DayRecordDef[]=\r\n"
        "{\r\n"
        "    { 13950,0,30330,255,43170,0,NO_TIME,NO_DIM,NO_TIME,NO_DIM }, "
        "//  0 > 07:45:00 - 0, 16:51:00 - 255,23:59:00 - 0, - , - \r\n"
        "    {  1,5,12750,10,NO_TIME,NO_DIM,45000,7,21600,0 }, "
        "//  1 > 0:0:2 - 5, 7:5 - 10,noon - 1,25:00 - 7, 12:00:01  - \r\n"
        "    { NO_TIME,NO_DIM,NO_TIME,NO_DIM,NO_TIME,NO_DIM,NO_TIME,NO_DIM,NO_TIME,NO_DIM }  "
        "//  2 >  - ,  - , - , - , - \r\n"
        "};\r\n";
    EXPECT_EQ(ExportC(rows), expected);
}

std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each line is cut at a CR LF, and the test fails if anything follows the last one, so a
    // missing final line ending is caught.
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

TEST(ExportC, FullYearNumbersRowsAndClosesOnlyTheLastWithoutComma) {
    const DayCells row =
        Cells({{{"07:45:00", "0"}, {"16:51:00", "255"}, {"23:59:00", "0"}, {"", ""}, {"", ""}}});
    const std::vector<DayCells> rows(kDaysPerYear, row);
    const std::vector<std::string> lines = SplitCrLf(ExportC(rows));

    // Four header lines, one line per day and the closing brace; the last row sits at index 4 +
    // 365, so a 366-day year is expected.
    ASSERT_EQ(lines.size(), kDaysPerYear + 5u);
    const std::string body = "    { 13950,0,30330,255,43170,0,NO_TIME,NO_DIM,NO_TIME,NO_DIM }";
    const std::string comment = " > 07:45:00 - 0, 16:51:00 - 255,23:59:00 - 0, - , - ";
    EXPECT_EQ(lines[4], body + ", //  0" + comment);
    EXPECT_EQ(lines[4 + 99], body + ", // 99" + comment);
    EXPECT_EQ(lines[4 + 364], body + ", //364" + comment);
    EXPECT_EQ(lines[4 + 365], body + "  //365" + comment);
    EXPECT_EQ(lines.back(), "};");
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "bare line break in " << line;
    }
}

}  // namespace
}  // namespace nocturna
