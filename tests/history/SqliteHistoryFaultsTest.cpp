/*
 * Drives the SQLite history store into failures (a path that cannot be opened, a file another
 * process holds, damaged bytes, a newer schema, a full disk, and a kill in the middle of a burst)
 * and checks what is reported and what is left on disk. Forked children, wrapped by Child, act as
 * a second console or as a process with a mount namespace of its own. They write newline-ended
 * lines to a pipe with Report, and the parent reads them in order with ReadLine. WaitForRelease
 * blocks a child until the parent closes a second pipe, which orders steps across the two
 * processes. The fixture puts every store at History.sqlite in a temporary folder and fixes the
 * clock, so file names derived from the time are known in advance.
 */
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "history/HistoryTestSupport.h"
#include "history/sqlite/SqliteHistory.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::kDay0;
using testing::kMsPerDay;
using testing::Period;
using testing::RawExec;
using testing::RawIntegrityCheck;
using testing::ReadAll;
using testing::ReadBytes;
using testing::TempDir;
using testing::UnitId;
using testing::Uplink;
using testing::WriteBytes;

// A child process on a pipe: it writes its reports there, the test reads them.
class Child {
  public:
    // Both pipes are made before the fork, so both processes hold all four ends. fds carries
    // reports from the child. Nothing is ever written to go; only its closing matters. Each side
    // closes the ends it does not use. The parent must drop its copy of the report write end, or
    // ReadLine would never see end of file once the child exits.
    template <typename Work>
    explicit Child(Work&& work) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        int go[2];
        EXPECT_EQ(::pipe(go), 0);
        // In the child (fork returned 0), work runs on a copy of the parent's memory, so reference
        // captures in the lambdas still read the test's values. _exit ends the child with work's
        // return value without running exit handlers or static destructors a second time.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            ::close(go[1]);
            const int code = work(fds[1], go[0]);
            ::_exit(code);
        }
        ::close(fds[1]);
        ::close(go[0]);
        // The parent keeps the read end of the reports and the write end of the release pipe.
        reports_ = fds[0];
        release_ = go[1];
    }
    // A child still running (pid_ positive) is killed and reaped first. Wait sets pid_ to -1, so a
    // child already waited for is not signalled again. release_ is -1 after Release, so it is not
    // closed twice.
    ~Child() {
        if (pid_ > 0) {
            Kill();
        }
        ::close(reports_);
        if (release_ >= 0) {
            ::close(release_);
        }
    }
    // The next line the child wrote; empty when it closed its end.
    std::string ReadLine() {
        std::string line;
        char c = 0;
        // Reads one byte at a time, so nothing past the newline is consumed. The loop stops at a
        // newline, at end of file or on a read error and returns what it gathered, so an empty
        // line is how a test sees that the child has gone.
        while (::read(reports_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    // Closing the child's waiting pipe lets it go on.
    void Release() {
        ::close(release_);
        release_ = -1;
    }
    void Kill() {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    // Blocks until the child ends and returns the raw waitpid status: 0 means a normal exit with
    // code 0, and after a Kill the status describes the signal instead.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    int reports_ = -1;
    int release_ = -1;
};

void Report(int fd, const std::string& line) {
    // The newline is what ReadLine splits on; a short or failed write is ignored.
    const std::string text = line + "\n";
    [[maybe_unused]] const auto written = ::write(fd, text.data(), text.size());
}

void WaitForRelease(int fd) {
    char c = 0;
    // Nothing is ever written to this pipe, so the loop ends only when read returns 0 (the parent
    // closed its end) or fails.
    while (::read(fd, &c, 1) > 0) {
    }
}

class SqliteHistoryFaultsTest : public ::testing::Test {
  protected:
    // 3723 seconds past kDay0 is 1 h 02 min 03 s, which gives the 010203 part of the name the
    // damaged file is moved aside to.
    SqliteHistoryFaultsTest() { clock_.SetUtcSeconds(kDay0 / 1000 + 3723); }

    std::filesystem::path File() const { return dir_ / "History.sqlite"; }

    // A store of the file with a few rows, closed again.
    void MakeFile(int rows) {
        SqliteHistory store(File(), clock_);
        ASSERT_EQ(testing::WaitOpened(store), HistoryState::Ready);
        // Units cycle over 0 to 49 and rows are one second apart from kDay0, so even 3000 rows
        // stay within the first day. The store is destroyed on return, leaving a finished file for
        // the test to damage or hold.
        for (int i = 0; i < rows; ++i) {
            store.Add(Uplink(static_cast<std::uint32_t>(i % 50), kDay0 + i * 1000));
        }
        store.Flush();
    }

    // The store goes on: rows are taken (kept or let go), retention and reads answer, nothing
    // waits for ever.
    static void ExpectRunning(SqliteHistory& store) {
        // This row at kDay0 + 42 is the one read back below; with the clock only about an hour
        // past kDay0, a 30-day retention keeps it.
        store.Add(Uplink(1, kDay0 + 42));
        store.SetRetentionDays(30);
        store.Flush();
        std::vector<SeriesBucket> buckets;
        std::string error;
        // A store that came up Ready on a fresh file must give back its single row as exactly one
        // bucket. An Unavailable store must refuse the read with a message rather than block.
        if (store.State() == HistoryState::Ready) {
            EXPECT_TRUE(store.ReadUplinkSeries(UnitId(1), UplinkField::Power,
                                               {kDay0, kDay0 + kMsPerDay, 10}, buckets, error))
                << error;
            EXPECT_EQ(buckets.size(), 1u);
        } else {
            EXPECT_FALSE(store.ReadUplinkSeries(UnitId(1), UplinkField::Power,
                                                {kDay0, kDay0 + kMsPerDay, 10}, buckets, error));
            EXPECT_FALSE(error.empty());
        }
        // The caller has already taken the fault, so a second TakeFault must be empty.
        EXPECT_FALSE(store.TakeFault()) << "a fault is told once";
    }

    TempDir dir_;
    ManualClock clock_;
};

TEST_F(SqliteHistoryFaultsTest, AFileThatCannotBeOpenedLeavesTheConsoleWithoutHistory) {
    // A plain file where the folder should be makes the path below it impossible to create.
    WriteBytes(dir_ / "not-a-folder", "x");
    const auto file = dir_ / "not-a-folder" / "History.sqlite";
    SqliteHistory store(file, clock_);
    EXPECT_EQ(testing::WaitOpened(store), HistoryState::Unavailable);
    const auto fault = store.TakeFault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->code, HistoryFaultCode::CannotOpen);
    EXPECT_NE(fault->text.find(file.string()), std::string::npos) << fault->text;
    EXPECT_NE(fault->text.find("История не ведётся"), std::string::npos) << fault->text;
    ExpectRunning(store);
    // The file in the way is left exactly as it was.
    EXPECT_EQ(ReadBytes(dir_ / "not-a-folder"), "x");
}

TEST_F(SqliteHistoryFaultsTest, AFileHeldByAnotherConsoleIsLeftAlone) {
    MakeFile(10);
    const auto file = File();
    ManualClock& clock = clock_;
    // The child opens the same file first and keeps it open until released, so the parent's store
    // must find it locked.
    Child other([&](int reports, int release) {
        SqliteHistory holder(file, clock);
        Report(reports, testing::WaitOpened(holder) == HistoryState::Ready ? "ready" : "failed");
        WaitForRelease(release);
        holder.Add(Uplink(2, kDay0 + 999'000));
        return 0;
    });
    // Waiting for the child's "ready" makes sure its store holds the file before the second store
    // tries it.
    ASSERT_EQ(other.ReadLine(), "ready");
    {
        SqliteHistory store(file, clock_);
        EXPECT_EQ(testing::WaitOpened(store), HistoryState::Unavailable);
        const auto fault = store.TakeFault();
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->code, HistoryFaultCode::Locked);
        EXPECT_NE(fault->text.find("занят другой консолью"), std::string::npos) << fault->text;
        ExpectRunning(store);
    }
    // Releasing lets the child add one row and end. The test then expects 11 rows: the 10 from
    // MakeFile plus that one.
    other.Release();
    EXPECT_EQ(other.Wait(), 0);
    // The other console's file is whole, with its rows and the one it wrote last.
    EXPECT_EQ(RawIntegrityCheck(file), "ok");
    SqliteHistory store(file, clock_);
    ASSERT_EQ(testing::WaitOpened(store), HistoryState::Ready);
    EXPECT_EQ(ReadAll(store, Period(HistoryKind::Uplink, kDay0, kDay0 + kMsPerDay)).size(), 11u);
}

TEST_F(SqliteHistoryFaultsTest, ADamagedFileIsKeptAsideAndANewOneStarted) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> damage;
        const char* finding;
    };
    // Each case's finding is searched for in the fault text. An empty string matches at position
    // 0, so the second case accepts any wording.
    const Case cases[] = {
        {"not a database",
         [](const std::filesystem::path& file) { WriteBytes(file, std::string(8192, 'Z')); },
         "file is not a database"},
        {"a page overwritten",
         [](const std::filesystem::path& file) {
             // The last page of the rows' tree gets garbage where its cells point.
             std::string bytes = ReadBytes(file);
             // The file must be larger than four 4096-byte pages, so the range below stays inside
             // it.
             ASSERT_GT(bytes.size(), 4 * 4096u);
             // Overwrites the bytes from 8 past the start of the last 4096-byte page up to that
             // page's middle. The integrity check afterwards proves the damage is visible.
             for (std::size_t i = bytes.size() - 4096 + 8; i < bytes.size() - 2048; ++i) {
                 bytes[i] = static_cast<char>(0xC3 ^ (i & 0x7F));
             }
             WriteBytes(file, bytes);
             ASSERT_NE(RawIntegrityCheck(file), "ok");
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so the previous case's aside file and new
        // database cannot be taken for this one's.
        std::filesystem::remove_all(dir_.Path());
        std::filesystem::create_directories(dir_.Path());
        MakeFile(3000);
        c.damage(File());
        // The damaged bytes are kept so the file moved aside can be compared with them byte for
        // byte.
        const std::string damaged = ReadBytes(File());
        SqliteHistory store(File(), clock_);
        // Unlike the other faults, damage leaves the store Ready: it starts a new file and still
        // reports the fault once.
        EXPECT_EQ(testing::WaitOpened(store), HistoryState::Ready);
        const auto fault = store.TakeFault();
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->code, HistoryFaultCode::Damaged);
        const auto aside = dir_ / "History.damaged-20261217-010203.sqlite";
        EXPECT_NE(fault->text.find(aside.string()), std::string::npos) << fault->text;
        EXPECT_NE(fault->text.find(c.finding), std::string::npos) << fault->text;
        EXPECT_EQ(ReadBytes(aside), damaged);
        ExpectRunning(store);
    }
}

TEST_F(SqliteHistoryFaultsTest, AFileOfANewerConsoleIsLeftAsItIs) {
    MakeFile(5);
    // Raises the file's user_version to 7 through a direct connection; the store must refuse the
    // file and name version 7.
    ASSERT_EQ(RawExec(File(), "PRAGMA user_version = 7"), 0);
    const std::string before = ReadBytes(File());
    {
        SqliteHistory store(File(), clock_);
        EXPECT_EQ(testing::WaitOpened(store), HistoryState::Unavailable);
        const auto fault = store.TakeFault();
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->code, HistoryFaultCode::NewerSchema);
        EXPECT_NE(fault->text.find("версия 7"), std::string::npos) << fault->text;
        ExpectRunning(store);
    }
    // Byte for byte the same: the store wrote nothing into the newer file.
    EXPECT_EQ(ReadBytes(File()), before);
}

TEST_F(SqliteHistoryFaultsTest, AFullDiskLosesRowsUntilSpaceIsFreedThenHistoryGoesOn) {
    const auto folder = dir_.Path();
    const auto file = File();
    ManualClock& clock = clock_;
    // The child mounts a small file system of its own over the folder (in a mount namespace
    // only it sees), fills it with a file and later deletes that file to free the space.
    // Its report: one line per finding, "done" at the end.
    Child child([&](int reports, int) {
        // CLONE_NEWNS gives the child a mount table of its own. Making / recursively private keeps
        // the tmpfs mount from reaching the parent, and size=2m makes the disk small enough to
        // fill. Any failure sends a "skip" line and exits 0, so the parent skips the test instead
        // of failing it.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=2m") != 0) {
            Report(reports, std::string("skip: no small file system here: ") + strerror(errno));
            return 0;
        }
        std::optional<HistoryFault> fault;
        {
            SqliteHistory store(file, clock);
            if (testing::WaitOpened(store) != HistoryState::Ready) {
                Report(reports, "not opened");
                return 1;
            }
            store.Add(Uplink(1, kDay0));
            store.Flush();
            const auto filler = folder / "filler";
            {
                // The filler is written in 4096-byte blocks until a write fails, which leaves the
                // small file system full.
                std::ofstream out(filler, std::ios::binary);
                const std::string block(4096, 'F');
                while (out.write(block.data(), block.size())) {
                }
            }
            int serial = 0;
            // Adds batches of 500 rows, with units cycling over 2000, until a fault appears or 100
            // batches have gone by.
            for (int batch = 0; batch < 100 && !fault; ++batch) {
                for (int i = 0; i < 500; ++i, ++serial) {
                    store.Add(Uplink(static_cast<std::uint32_t>(serial % 2000), kDay0 + serial));
                }
                store.Flush();
                fault = store.TakeFault();
            }
            Report(reports, fault ? "fault " + std::to_string(static_cast<int>(fault->code)) + " " +
                                        fault->text
                                  : "no fault");
            // std::to_string of the bool comparison prints 1 or 0.
            Report(reports, "dropped " + std::to_string(store.Counters().dropped > 0));
            for (int i = 0; i < 500; ++i, ++serial) {
                store.Add(Uplink(static_cast<std::uint32_t>(serial % 2000), kDay0 + serial));
            }
            store.Flush();
            // Another full batch on the still-full disk must not raise a second fault.
            Report(reports, "again " + std::to_string(store.TakeFault().has_value()));
            std::filesystem::remove(filler);
            // Once the filler is removed, the single new row must be committed, so the difference
            // must be exactly 1.
            const auto committed = store.Counters().committed;
            store.Add(Uplink(4242, kDay0 - 1000));
            store.Flush();
            Report(reports, "after " + std::to_string(store.Counters().committed - committed));
            // The period from kDay0 - 1000 up to kDay0 - 999, with unit 4242, selects only the row
            // just added.
            HistoryFilter filter = Period(HistoryKind::Uplink, kDay0 - 1000, kDay0 - 999);
            filter.units = {UnitId(4242)};
            std::string error;
            std::size_t found = 0;
            store.ReadRows(
                filter,
                [&](const HistoryRecord&) {
                    ++found;
                    return true;
                },
                error);
            Report(reports, "found " + std::to_string(found));
        }
        // Runs after the store's block has closed it, on the file as the store left it.
        Report(reports, "check " + RawIntegrityCheck(file));
        Report(reports, "done");
        return 0;
    });
    // The first line is either a skip line or the fault line.
    const std::string fault = child.ReadLine();
    // rfind starting at position 0 tests only whether the line begins with the prefix.
    if (fault.rfind("skip", 0) == 0) {
        EXPECT_EQ(child.Wait(), 0);
        GTEST_SKIP() << fault;
    }
    EXPECT_EQ(fault.rfind("fault 5 ", 0), 0u) << fault;
    EXPECT_NE(fault.find("диск заполнен"), std::string::npos) << fault;
    EXPECT_EQ(child.ReadLine(), "dropped 1");
    EXPECT_EQ(child.ReadLine(), "again 0") << "a full disk is told once";
    EXPECT_EQ(child.ReadLine(), "after 1");
    EXPECT_EQ(child.ReadLine(), "found 1");
    EXPECT_EQ(child.ReadLine(), "check ok");
    EXPECT_EQ(child.ReadLine(), "done");
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(SqliteHistoryFaultsTest, KillingTheConsoleMidBurstLosesAtMostTheLastSecond) {
    const auto file = File();
    ManualClock& clock = clock_;
    // The child adds 5,000 rows a second, row n at time kDay0 + n, and reports every 50 ms
    // how many it has added.
    Child child([&](int reports, int) {
        SqliteHistory store(file, clock);
        if (testing::WaitOpened(store) != HistoryState::Ready) {
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        std::int64_t added = 0;
        // Never returns: each tick adds 250 rows, one tick every 50 ms, which is 5000 rows a
        // second, and only the parent's SIGKILL ends the loop.
        for (int tick = 1;; ++tick) {
            for (int i = 0; i < 250; ++i, ++added) {
                store.Add(Uplink(static_cast<std::uint32_t>(added % 1000), kDay0 + added));
            }
            Report(reports, std::to_string(added));
            // Sleeping until start + 50 ms × tick keeps the pace fixed however long each tick's
            // adds take.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(50 * tick));
        }
    });
    using Steady = std::chrono::steady_clock;
    std::vector<std::pair<Steady::time_point, std::int64_t>> reports;
    const auto start = Steady::now();
    // Collects every report with the time it arrived, for 4 s; an empty line would mean the child
    // ended early.
    while (Steady::now() - start < std::chrono::seconds(4)) {
        const std::string line = child.ReadLine();
        ASSERT_FALSE(line.empty());
        reports.emplace_back(Steady::now(), std::stoll(line));
    }
    child.Kill();
    const auto killed = Steady::now();
    // Everything added well over a second before the kill was committed.
    std::int64_t addedBeforeLastSecond = 0;
    // Keeps the last count reported at least 1.5 s before the kill; all of those rows must have
    // been committed.
    for (const auto& [when, added] : reports) {
        if (killed - when >= std::chrono::milliseconds(1500)) {
            addedBeforeLastSecond = added;
        }
    }
    // More than 5000 means that earlier part holds at least one second's worth of rows.
    ASSERT_GT(addedBeforeLastSecond, 5000);
    EXPECT_EQ(RawIntegrityCheck(file), "ok");
    SqliteHistory store(file, clock_);
    ASSERT_EQ(testing::WaitOpened(store), HistoryState::Ready);
    EXPECT_FALSE(store.TakeFault());
    const auto rows = ReadAll(store, Period(HistoryKind::Uplink, kDay0, kDay0 + kMsPerDay));
    // The row count must lie between the count surely committed and the last count reported.
    EXPECT_GE(static_cast<std::int64_t>(rows.size()), addedBeforeLastSecond);
    EXPECT_LE(static_cast<std::int64_t>(rows.size()), reports.back().second);
    // What is there is a whole prefix of what was added: batches are all or nothing.
    std::vector<bool> present(rows.size(), false);
    // Row n was added with time kDay0 + n. Every n must be below the row count, and every slot
    // from 0 to size - 1 must be filled, so the rows are exactly 0 to size - 1 with no gap or
    // duplicate.
    for (const auto& row : rows) {
        const auto n = std::get<UplinkRow>(row).time - kDay0;
        ASSERT_LT(n, static_cast<std::int64_t>(rows.size()));
        present[static_cast<std::size_t>(n)] = true;
    }
    EXPECT_EQ(std::count(present.begin(), present.end(), false), 0);
}

}  // namespace
}  // namespace nocturna
