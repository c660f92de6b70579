/*
 * Exercises the join log, a text file holding one
 * "day.month.year;hour.minute.second.millis;serial;" line per join. ParseJoinLine checks every
 * field against calendar and range rules, and JoinLine writes the same format back. AppendJoin
 * adds one line, and ReadJoinLog reads the whole file into a JoinHistory, skipping and counting
 * lines that do not parse. The round-trip tests rely on JoinLine and ParseJoinLine agreeing on the
 * format.
 */
#include "device/JoinLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// One input line and whether ParseJoinLine should accept it.
struct LineCase {
    const char* line;
    bool accepted;
};

// Years run from 2020 to 2120, milliseconds are four digits up to 0999, and the day must exist in
// its month, so 29.02 passes in 2024 but not in 2100. The serial may be negative and the trailing
// ';' is optional, but the serial itself is required.
TEST(JoinLogTest, LinesAreAcceptedOnlyWithinTheirRanges) {
    for (const LineCase& c : {
             LineCase{"13.12.2026;10.05.07.0123;42;", true},
             LineCase{"1.1.2020;0.0.0.0;0;", true},
             LineCase{"31.12.2120;23.59.59.0999;-1;", true},
             LineCase{"29.02.2024;10.00.00.0000;1;", true},    // a leap day
             LineCase{"13.12.2026;10.05.07.0123;42", true},    // the terminator is not read
             LineCase{"13.12.2019;10.05.07.0123;42;", false},  // year before 2020
             LineCase{"13.12.2121;10.05.07.0123;42;", false},
             LineCase{"13.12.2026;10.05.07.1000;42;", false},  // milliseconds 1000
             LineCase{"00.12.2026;10.05.07.0123;42;", false},
             LineCase{"32.12.2026;10.05.07.0123;42;", false},
             LineCase{"13.13.2026;10.05.07.0123;42;", false},
             LineCase{"13.12.2026;24.05.07.0123;42;", false},
             LineCase{"13.12.2026;10.60.07.0123;42;", false},
             LineCase{"13.12.2026;10.05.60.0123;42;", false},
             LineCase{"31.02.2026;10.05.07.0123;42;", false},  // no such day
             LineCase{"29.02.2100;10.05.07.0123;42;", false},  // 2100 is no leap year
             LineCase{"13.12.2026;10.05.07.0123", false},      // no serial
             LineCase{"13.12.2026 10:05:07;42;", false},
             LineCase{"", false},
             LineCase{"garbage", false},
         }) {
        EXPECT_EQ(ParseJoinLine(c.line).has_value(), c.accepted) << c.line;
    }
}

// The records are compared through JoinLine rather than field by field, so the date and time must
// survive the trip exactly as written.
TEST(JoinLogTest, AWrittenLineReadsBackAsItsRecord) {
    for (const JoinRecord& record :
         {JoinRecord{42, {2026, 12, 13, 10, 5, 7, 123}}, JoinRecord{0, {2020, 1, 1, 0, 0, 0, 0}},
          JoinRecord{4000000000u, {2120, 12, 31, 23, 59, 59, 999}}}) {
        const std::optional<JoinRecord> read = ParseJoinLine(JoinLine(record));
        ASSERT_TRUE(read.has_value()) << JoinLine(record);
        EXPECT_EQ(read->serial, record.serial);
        EXPECT_EQ(JoinLine(*read), JoinLine(record));
    }
    // A serial above the signed range is written negative, as "%d" does.
    EXPECT_EQ(JoinLine({4000000000u, {2026, 12, 13, 10, 5, 7, 123}}),
              "13.12.2026;10.05.07.0123;-294967296;");
}

TEST(JoinLogTest, TheHistoryIsReadInOrderAndDamagedLinesAreSkippedAndCounted) {
    TempDir dir;
    // Longer than one read piece, so this checks that an over-long line is skipped rather than
    // joined to its neighbours.
    const std::string longLine(300, '7');
    WriteBytes(dir / "join.csv",
               "13.12.2026;10.00.00.0001;42;\r\n"
               "13.12.2026;11.00.00.0002;43;\r\n"
               "13.12.2026;11.3\r\n"  // cut short by a crash
               "14.12.2026;09.00.00.0003;42;\r\n" +
                   longLine +
                   "\r\n"
                   "15.12.2019;09.00.00.0004;42;\r\n"
                   "16.12.2026;09.00.00.0005;44;");  // the last line without its line break
    // Four lines are skipped: the cut-short line, both pieces of the long line and the 2019 date.
    // The final line has no CRLF but still counts as a record.
    const JoinHistory history = ReadJoinLog(dir / "join.csv");
    std::vector<std::string> lines;
    for (const JoinRecord& record : history.records) {
        lines.push_back(JoinLine(record));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "13.12.2026;10.00.00.0001;42;", "13.12.2026;11.00.00.0002;43;",
                         "14.12.2026;09.00.00.0003;42;", "16.12.2026;09.00.00.0005;44;"}));
    // The 300-byte line is read in two pieces of at most 255 bytes; neither is a record.
    EXPECT_EQ(history.skippedLines, 4u);
    // Lines are counted from 1, so the cut-short line is number 3.
    EXPECT_EQ(history.firstSkippedLine, 3u);
}

TEST(JoinLogTest, AMissingFileIsAnEmptyHistory) {
    TempDir dir;
    // No file exists here. ReadJoinLog reports no records and no skips rather than failing.
    const JoinHistory history = ReadJoinLog(dir / "join.csv");
    EXPECT_TRUE(history.records.empty());
    EXPECT_EQ(history.skippedLines, 0u);
}

TEST(JoinLogTest, AppendedJoinsReadBackInOrder) {
    TempDir dir;
    // 5000 appends check that each call adds exactly one line after the previous ones. The month
    // cycles from 1 to 12, so every line stays a valid date.
    for (std::uint32_t serial = 1; serial <= 5000; ++serial) {
        ASSERT_TRUE(AppendJoin(dir / "join.csv",
                               {serial, {2026, 1 + static_cast<int>(serial % 12), 1, 0, 0, 0, 0}}));
    }
    const JoinHistory history = ReadJoinLog(dir / "join.csv");
    ASSERT_EQ(history.records.size(), 5000u);
    for (std::uint32_t serial = 1; serial <= 5000; ++serial) {
        EXPECT_EQ(history.records[serial - 1].serial, serial);
    }
    EXPECT_EQ(history.skippedLines, 0u);
}

}  // namespace
}  // namespace nocturna
