/*
 * Tests ReadLogTail. A log larger than the limit yields only its last part, moved forward to a
 * line start. A small log comes back whole, with NUL bytes shown as spaces and code page 1251
 * bytes decoded. A missing path or a folder gives an empty string.
 */
#include "storage/LogTail.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::TempDir;
using testing::WriteBytes;

TEST(LogTail, LargeLogShowsTheLastPartFromALineStart) {
    TempDir dir;
    std::string log;
    for (int i = 0; log.size() < 250000; ++i) {
        log += "line " + std::to_string(i) + " of the program log\r\n";
    }
    // The log is cut mid-line, so the raw tail start falls inside a line and has to be moved
    // forward.
    log.resize(250000);
    WriteBytes(dir / "big.log", log);
    const std::string tail = ReadLogTail(dir / "big.log");
    EXPECT_LE(tail.size(), kLogTailBytes);
    // Lines here are under 40 bytes, so the move to the next line start drops fewer than 100
    // bytes.
    EXPECT_GT(tail.size(), kLogTailBytes - 100);
    EXPECT_EQ(tail.rfind("line ", 0), 0u) << tail.substr(0, 40);
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST(LogTail, SmallLogsWholeNulsBlankedCyrillicDecoded) {
    TempDir dir;
    WriteBytes(dir / "small.log", std::string("a\0b\r\n\xC1\xD3\xD1\r\n", 10));
    EXPECT_EQ(ReadLogTail(dir / "small.log"), "a b\r\nБУС\r\n");
    EXPECT_EQ(ReadLogTail(dir / "missing.log"), "");
    EXPECT_EQ(ReadLogTail(dir.Path()), "");
}

TEST(LogTail, NoLineFeedNearTheCutSkipsAtMost100Bytes) {
    TempDir dir;
    WriteBytes(dir / "long.log", std::string(500, 'x') + "\n" + std::string(99, 'y'));
    // The raw tail starts at byte 300 of 600, and the only line feed is at byte 500. The search
    // gives up after 100 bytes, so the tail starts at byte 400, inside the run of x's.
    const std::string tail = ReadLogTail(dir / "long.log", 300);
    EXPECT_EQ(tail.size(), 200u);
    EXPECT_EQ(tail, std::string(100, 'x') + "\n" + std::string(99, 'y'));
}

}  // namespace
}  // namespace nocturna
