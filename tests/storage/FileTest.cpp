/*
 * Tests TFile, TAppendFile and HeldAppendFile against real files in a TempDir, checking contents
 * through ReadBytes. TFile is exercised through line reading at various buffer capacities, read,
 * write and seek, open dispositions, and its error state, including the option to throw. The FIFO
 * test runs each open on its own async task with a timeout, so an open that blocks is reported
 * instead of hanging the run. HeldAppendFile is checked across deletion, renaming and replacement
 * of its file, and a folder taking its name, between appends.
 */
#include "storage/File.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Each line is taken up to the first NUL in the buffer, so ReadLine must terminate what it stores;
// reading stops at the first false return.
std::vector<std::string> ReadAllLines(const std::filesystem::path& path, std::size_t capacity) {
    TFile file(path, FileAccess::Read);
    std::vector<char> buffer(capacity);
    std::vector<std::string> lines;
    while (file.ReadLine(buffer.data(), buffer.size())) {
        lines.emplace_back(buffer.data());
    }
    return lines;
}

TEST(TFile, ReadLineSplitsAtBreaksAndCapacity) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t capacity;
        std::vector<std::string> lines;
    };
    // With capacity 5 a line holds at most four bytes, so "abcdefgh\r\n" splits into "abcd",
    // "efgh" and "\r\n". A line ends after at most two break characters ("a\n\n"), and a CR LF
    // pair split by capacity is not joined ("abc\r", then "\n").
    const std::vector<Case> cases = {
        {"CR LF", "ab\r\ncd\r\n", 64, {"ab\r\n", "cd\r\n"}},
        {"no final break", "ab\ncd", 64, {"ab\n", "cd"}},
        {"two breaks at most", "a\n\n\nb", 64, {"a\n\n", "\n", "b"}},
        {"CR alone", "a\rb\r", 64, {"a\r", "b\r"}},
        {"full buffer", "abcdefgh\r\n", 5, {"abcd", "efgh", "\r\n"}},
        {"break split by capacity", "abc\r\nd", 5, {"abc\r", "\n", "d"}},
        {"empty file", "", 8, {}},
    };
    for (const Case& c : cases) {
        const auto path = dir / "lines.txt";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(ReadAllLines(path, c.capacity), c.lines) << c.name;
    }
}

TEST(TFile, ReadWriteSeekAndErrors) {
    TempDir dir;
    const auto path = dir / "data.bin";
    TFile file;
    // A default-constructed TFile is closed, and writing to it fails and sets the error state.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_TRUE(file.Error());

    EXPECT_FALSE(file.Open(path, FileAccess::ReadWrite, FileDisposition::OpenExisting));
    EXPECT_EQ(file.LastError(), ENOENT);
    ASSERT_TRUE(file.Open(path, FileAccess::ReadWrite, FileDisposition::CreateNew));
    // A second Open on an open file fails instead of replacing its handle.
    EXPECT_FALSE(file.Open(path, FileAccess::Read)) << "already open";
    ASSERT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(file.LastCount(), 10u);
    // A null buffer with a nonzero count is refused.
    EXPECT_FALSE(file.Write(nullptr, 3));
    EXPECT_EQ(file.Size(), 10);
    // Four bytes back from the end of a 10-byte file is position 6.
    ASSERT_TRUE(file.Seek(-4, SeekOrigin::End));
    EXPECT_EQ(file.Position(), 6);
    char buffer[8] = {};
    ASSERT_TRUE(file.Read(buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "6789");
    ASSERT_TRUE(file.Seek(8, SeekOrigin::Begin));
    // From position 8 only two bytes remain: Read reports failure, yet LastCount gives the two
    // bytes it did read.
    EXPECT_FALSE(file.Read(buffer, 4)) << "only two bytes are left";
    EXPECT_EQ(file.LastCount(), 2u);
    file.Close();
    EXPECT_FALSE(file.IsOpen());

    TFile again;
    EXPECT_FALSE(again.Open(path, FileAccess::Write, FileDisposition::CreateNew));
    EXPECT_EQ(again.LastError(), EEXIST);
    ASSERT_TRUE(again.Open(path, FileAccess::Write, FileDisposition::TruncateExisting));
    EXPECT_EQ(again.Size(), 0);

    TFile folder;
    // Opening a directory fails with EISDIR, so only files are opened.
    EXPECT_FALSE(folder.Open(dir.Path(), FileAccess::Read));
    EXPECT_EQ(folder.LastError(), EISDIR);
}

// A FIFO in a file's place must not block the program: opening it for reading waits for a
// writer, for writing (without a reader) fails or waits, depending on the flags.
TEST(TFile, OnlyRegularFilesOpen) {
    TempDir dir;
    const auto fifo = dir / "Barcode.fr3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    using Opening = std::pair<bool, int>;  // opened, errno value
    // Returning the success flag with the error code lets the result cross the async boundary
    // after the TFile in the task is gone.
    const auto open = [&](FileAccess access, FileDisposition disposition) {
        TFile file;
        const bool ok = file.Open(fifo, access, disposition);
        return Opening(ok, file.LastError());
    };
    const std::vector<std::pair<const char*, std::function<Opening()>>> cases = {
        {"read", [&] { return open(FileAccess::Read, FileDisposition::OpenExisting); }},
        {"read and write",
         [&] { return open(FileAccess::ReadWrite, FileDisposition::OpenExisting); }},
        {"write", [&] { return open(FileAccess::Write, FileDisposition::CreateAlways); }},
        {"append",
         [&] {
             TAppendFile log(fifo);
             return Opening(log.IsOpen(), log.LastError());
         }},
    };
    for (const auto& [name, attempt] : cases) {
        // std::launch::async forces a separate thread, so wait_for can time out while the open is
        // still blocked.
        auto opened = std::async(std::launch::async, attempt);
        if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Release the blocked open so the test can end, then fail.
            const int other = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            // The future from std::async blocks in its destructor anyway, so the blocked open has
            // to finish before the loop moves on.
            opened.wait();
            ::close(other);
            ADD_FAILURE() << name << ": the open waited for the FIFO's other end";
            continue;
        }
        const auto [ok, error] = opened.get();
        EXPECT_FALSE(ok) << name;
        // Every access mode, the append file included, refuses the FIFO with EINVAL.
        EXPECT_EQ(error, EINVAL) << name;
    }
    // A regular file still opens and reads as before.
    WriteBytes(dir / "data.bin", "abc");
    TFile regular(dir / "data.bin", FileAccess::Read);
    char buffer[3] = {};
    ASSERT_TRUE(regular.Read(buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(TFile, RaiseFlagThrowsAfterSettingTheError) {
    TempDir dir;
    // The true argument makes failures throw; the error fields are set before the throw, so they
    // can be read after catching it.
    TFile file(true);
    EXPECT_THROW(file.Open(dir / "missing", FileAccess::Read), std::system_error);
    EXPECT_TRUE(file.Error());
    EXPECT_EQ(file.LastError(), ENOENT);
}

TEST(TAppendFile, AppendsAtTheEndAndCreatesMissingFiles) {
    TempDir dir;
    const auto path = dir / "append.txt";
    {
        TAppendFile first(path);
        ASSERT_TRUE(first.IsOpen());
        // Two appenders on one file at once: each write lands at the current end, so the lines
        // come out in call order.
        TAppendFile second(path);
        ASSERT_TRUE(first.Write("one\r\n", 5));
        ASSERT_TRUE(second.Write("two\r\n", 5));
        ASSERT_TRUE(first.Write("three\r\n", 7));
    }
    EXPECT_EQ(ReadBytes(path), "one\r\ntwo\r\nthree\r\n");
    // Missing folders are not created: the file stays closed and writes fail.
    TAppendFile nowhere(dir / "no" / "such" / "folder.txt");
    EXPECT_FALSE(nowhere.IsOpen());
    EXPECT_FALSE(nowhere.Write("x", 1));
}

// Held open between lines, the file still follows its name: deleted or moved away meanwhile,
// the next line makes the file anew under the name (the moved file keeps what it had), and a
// folder put in its place is refused, as an open by name would.
TEST(HeldAppendFile, FollowsItsNameBetweenLines) {
    TempDir dir;
    const auto path = dir / "join.csv";
    HeldAppendFile file(path);
    ASSERT_TRUE(file.Append("one\r\n"));
    ASSERT_TRUE(file.Append("two\r\n"));
    EXPECT_EQ(ReadBytes(path), "one\r\ntwo\r\n");

    std::filesystem::remove(path);
    ASSERT_TRUE(file.Append("three\r\n"));
    EXPECT_EQ(ReadBytes(path), "three\r\n") << "deleted: made anew";

    std::filesystem::rename(path, dir / "moved.csv");
    ASSERT_TRUE(file.Append("four\r\n"));
    EXPECT_EQ(ReadBytes(path), "four\r\n") << "moved away: made anew";
    // The renamed file keeps what it had, while the name gets a fresh file.
    EXPECT_EQ(ReadBytes(dir / "moved.csv"), "three\r\n");

    // Replaced by another program (written aside, renamed over): the new file is appended to.
    WriteBytes(dir / "new.csv", "five\r\n");
    std::filesystem::rename(dir / "new.csv", path);
    ASSERT_TRUE(file.Append("six\r\n"));
    EXPECT_EQ(ReadBytes(path), "five\r\nsix\r\n");

    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    // A folder at the name makes Append fail, and once it is gone the next Append succeeds, so the
    // failure does not stick.
    EXPECT_FALSE(file.Append("seven\r\n"));
    std::filesystem::remove(path);
    EXPECT_TRUE(file.Append("eight\r\n")) << "the name free again";
    EXPECT_EQ(ReadBytes(path), "eight\r\n");
}

}  // namespace
}  // namespace nocturna
