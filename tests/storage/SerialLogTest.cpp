/*
 * Tests the serial log. LogTimeStamp formats the date as day/month/year, then the time and a
 * four-digit millisecond field. HexDump lays bytes out 16 per row, with an offset and a character
 * column. SERIAL_LOG writes stamped lines in code page 1251 to its file only while open, and
 * escapes control characters. A ManualClock fixes the time and counts sleeps, so the pause in
 * Clear is checked without waiting.
 */
#include "storage/SerialLog.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "storage/ManualClock.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// Fields run year, month, day, hour, minute, second, millisecond. The stamp puts the day first and
// pads the milliseconds to four digits, so 31 becomes 0031.
constexpr LocalDateTime kThirdOfMay{2024, 5, 3, 14, 7, 9, 31};
constexpr char kStamp[] = "03/05/2024 14:07:09:0031:  ";

TEST(LogFormat, TimeStamp) {
    EXPECT_EQ(LogTimeStamp(kThirdOfMay), kStamp);
    EXPECT_EQ(LogTimeStamp(LocalDateTime{1999, 12, 31, 23, 59, 59, 999}),
              "31/12/1999 23:59:59:0999:  ");
}

TEST(LogFormat, HexDumpRows) {
    std::array<std::uint8_t, 20> bytes{};
    // Fills the bytes 0x30 to 0x43, then overwrites three of them.
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0x30});
    bytes[1] = 0xC0;  // a Cyrillic letter in code page 1251
    bytes[2] = 0x0A;
    bytes[3] = 0x7F;
    // Each row holds a four-hex-digit offset, two spaces, the bytes in hex, four spaces and a
    // character column. In that column 0xC0 and 0x0A show as '.', while 0x7F is kept. A short last
    // row gets no padding for its missing bytes.
    EXPECT_EQ(HexDump(bytes),
              "0000  30 C0 0A 7F 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F    0..\x7F"
              "456789:;<=>?\r\n"
              "0010  40 41 42 43    @ABC\r\n");
    // No bytes give no rows, and an all-zero row shows only dots.
    EXPECT_EQ(HexDump({}), "");
    std::array<std::uint8_t, 16> row{};
    EXPECT_EQ(HexDump(row),
              "0000  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00    "
              "................\r\n");
}

class SerialLogTest : public ::testing::Test {
  protected:
    // Set before any write, so every stamp below reads kStamp.
    SerialLogTest() { clock_.SetLocal(kThirdOfMay); }

    TempDir dir_;
    ManualClock clock_;
    // Declared after dir_ and clock_, which it is built from.
    SERIAL_LOG log_{dir_ / "Nocturna.log", clock_};
};

TEST_F(SerialLogTest, WritesOnlyWhileOpen) {
    // While the log is closed, writes are dropped and the file is not even created.
    log_.WriteLine("before");
    EXPECT_FALSE(std::filesystem::exists(log_.FileName()));
    log_.SetOpen(true);
    ASSERT_TRUE(log_.IsOpen());
    log_.WriteLine("Запуск приложения");
    const std::array<std::uint8_t, 20> bytes{};
    log_.WriteDump(bytes);
    log_.SetOpen(false);
    log_.WriteLine("after");
    // The UTF-8 line is stored as code page 1251 bytes. WriteDump writes one stamped empty line
    // followed by the unstamped dump rows.
    EXPECT_EQ(ReadBytes(log_.FileName()),
              std::string(kStamp) +
                  "\xC7\xE0\xEF\xF3\xF1\xEA \xEF\xF0\xE8\xEB\xEE\xE6\xE5\xED"
                  "\xE8\xFF\r\n" +
                  kStamp + "\r\n" + HexDump(bytes));
}

// A text from outside cannot cut a line short or forge one.
TEST_F(SerialLogTest, ControlCharactersAreEscaped) {
    log_.SetOpen(true);
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL byte in the string.
    log_.WriteLine("devEUI 01\0\r\n05/03/2024 14:07:09:0031:  forged\x1B[2J\x7F\tend"s);
    // NUL, CR, LF, ESC and DEL become \xNN, so the forged stamp stays inside one line. The tab is
    // kept.
    EXPECT_EQ(
        ReadBytes(log_.FileName()),
        std::string(kStamp) +
            "devEUI 01\\x00\\x0D\\x0A05/03/2024 14:07:09:0031:  forged\\x1B[2J\\x7F\tend\r\n");
}

TEST_F(SerialLogTest, ClearEmptiesAndReopensAfterAPause) {
    log_.SetOpen(true);
    log_.WriteLine("old");
    // On an open log, Clear empties the file, sleeps 1000 ms on the clock and reopens it.
    log_.Clear();
    EXPECT_TRUE(log_.IsOpen());
    EXPECT_EQ(clock_.TotalSleptMs(), 1000u);
    log_.WriteLine("new");
    EXPECT_EQ(ReadBytes(log_.FileName()), std::string(kStamp) + "new\r\n");

    log_.SetOpen(false);
    // On a closed log, Clear leaves it closed and does not create the file.
    log_.Clear();
    EXPECT_FALSE(log_.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(log_.FileName()));
}

TEST_F(SerialLogTest, UnopenableLogStaysClosed) {
    // The parent folder does not exist and SetOpen does not create it, so the log stays closed.
    SERIAL_LOG log(dir_ / "missing" / "x.log", clock_);
    log.SetOpen(true);
    EXPECT_FALSE(log.IsOpen());
    log.WriteLine("ignored");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace nocturna
