/*
 * Runs the row checks shared by every history store against the SQLite file, and adds two checks
 * of its own. The first is that a full write queue drops rows without blocking and counts them.
 * The second is that retention deletes exactly the rows older than the cut-off, across all kinds.
 * Each test's store lives in a temporary folder; it is opened through OpenStore, which expects it
 * to become Ready, and the manual clock is fixed at kDay0.
 */
#include "history/sqlite/SqliteHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "history/HistoryStoreCases.h"
#include "history/HistoryTestSupport.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::HistoryStoreRowsTest;
using testing::kDay0;
using testing::kMsPerDay;
using testing::Period;
using testing::ReadAll;
using testing::StationGateway;
using testing::TempDir;
using testing::UnitId;
using testing::Uplink;

// The row checks every store passes, on the history file.
INSTANTIATE_TEST_SUITE_P(Sqlite, HistoryStoreRowsTest,
                         ::testing::Values(testing::StoreKind{
                             "Sqlite",
                             [](const TempDir& dir) { return (dir / "History.sqlite").string(); },
                             [](const std::string& place, const TempDir&, Clock& clock,
                                HistoryWriterOptions options) -> std::unique_ptr<HistoryStore> {
                                 // The place is the file path made by the lambda above; this
                                 // factory ignores the temporary folder.
                                 return std::make_unique<SqliteHistory>(place, clock, options);
                             }}),
                         testing::StoreKindName);

class SqliteHistoryTest : public ::testing::Test {
  protected:
    SqliteHistoryTest() { clock_.SetUtcSeconds(kDay0 / 1000); }

    std::unique_ptr<SqliteHistory> OpenStore(HistoryWriterOptions options = {}) {
        auto store = std::make_unique<SqliteHistory>(File(), clock_, options);
        EXPECT_EQ(testing::WaitOpened(*store), HistoryState::Ready);
        return store;
    }
    std::filesystem::path File() const { return dir_ / "History.sqlite"; }

    TempDir dir_;
    ManualClock clock_;
};

TEST_F(SqliteHistoryTest, FullQueueDropsRowsWithoutWaitingAndCountsThem) {
    HistoryWriterOptions options;
    options.queueCapacity = 16;
    options.batchRows = 16;
    auto store = OpenStore(options);
    // This first row gives the read below something to call back on.
    store->Add(Uplink(1, kDay0));
    store->Flush();
    // A read holds the database while rows pour in: the writer cannot commit, so beyond
    // the queue and the batch in the writer's hands every row is dropped, and Add returns.
    constexpr int kPoured = 100;
    std::string error;
    // The callback runs for the row at kDay0 and adds 100 rows while the read still holds the
    // database. With both the queue and the batch at 16, the test allows 2 × 16 rows to survive,
    // so at least 100 - 32 = 68 are dropped.
    ASSERT_TRUE(store->ReadRows(
        Period(HistoryKind::Uplink, kDay0, kDay0 + 1),
        [&](const HistoryRecord&) {
            for (int i = 1; i <= kPoured; ++i) {
                store->Add(Uplink(1, kDay0 + i));
            }
            return true;
        },
        error));
    store->Flush();
    const HistoryCounters counters = store->Counters();
    EXPECT_GE(counters.dropped, static_cast<std::uint64_t>(kPoured - 2 * 16));
    // Every added row is either accepted or dropped (1 + 100 in all), and all accepted rows commit
    // once the read has ended.
    EXPECT_EQ(counters.accepted, 1 + kPoured - counters.dropped);
    EXPECT_EQ(counters.committed, counters.accepted);
    EXPECT_EQ(ReadAll(*store, Period(HistoryKind::Uplink, kDay0, kDay0 + kMsPerDay)).size(),
              counters.committed);
    // TakeDroppedCount hands the count over once and then reads 0.
    EXPECT_EQ(store->TakeDroppedCount(), counters.dropped);
    EXPECT_EQ(store->TakeDroppedCount(), 0u);
    EXPECT_FALSE(store->TakeFault());
}

TEST_F(SqliteHistoryTest, RetentionRemovesExactlyTheOlderRowsOfEveryKind) {
    HistoryWriterOptions options;
    options.pruneStepRows = 7;  // many small steps across keys and tables
    auto store = OpenStore(options);
    const HistoryTimeMs now = kDay0;
    const HistoryTimeMs cutoff = now - 2 * kMsPerDay;
    std::vector<HistoryRecord> kept;
    std::size_t older = 0;
    // Away from the cut-off in both directions; the row at the cut-off itself is not older.
    const HistoryTimeMs offsets[] = {-5 * kMsPerDay, -1, 0, 1, kMsPerDay};
    for (std::uint32_t serial = 1; serial <= 4; ++serial) {
        const HistoryId station = StationGateway(static_cast<std::uint8_t>(serial));
        for (int i = 0; i < 30; ++i) {
            for (const HistoryTimeMs offset : offsets) {
                // Each step of i moves the time further from the cut-off: back for negative
                // offsets, forward for the rest. For offset -1 and i = 3 the time is cutoff -
                // 3001, which is older. For offset 0 and i = 0 it is the cut-off itself, which is
                // kept.
                const HistoryTimeMs time = cutoff + offset + (offset < 0 ? -i : i) * 1000;
                const std::vector<HistoryRecord> rows = {
                    Uplink(serial, time),
                    JoinRow{time, UnitId(serial), serial},
                    CommandRow{time, UnitId(serial), serial, CommandEvent::Sent, "x"},
                    MeterRow{time, station, "M", "PS", 1.0},
                    SwitchRow{time, station, SwitchKind::Relay, 0, 1},
                    StationStateRow{time, station, true}};
                // Six rows of different kinds share each time, so 4 × 30 × 5 × 6 = 3600 rows are
                // added, and 4 × 30 × 2 × 6 = 1440 of them are older.
                for (const auto& row : rows) {
                    store->Add(row);
                    if (time >= cutoff) {
                        kept.push_back(row);
                    } else {
                        ++older;
                    }
                }
            }
        }
    }
    store->Flush();
    ASSERT_GT(older, 0u);
    clock_.SetUtcSeconds(now / 1000);
    store->SetRetentionDays(2);
    store->Flush();
    std::vector<HistoryRecord> left;
    // Reads every kind over a period wide enough to hold all kept rows.
    for (int kind = 0; kind < kHistoryKindCount; ++kind) {
        for (auto& row : ReadAll(*store, Period(static_cast<HistoryKind>(kind), 0, kDay0 * 2))) {
            left.push_back(row);
        }
    }
    ASSERT_EQ(left.size(), kept.size());
    // Each kept row is found exactly once. Since the sizes are equal, no older row survived.
    for (const auto& row : kept) {
        EXPECT_EQ(std::count(left.begin(), left.end(), row), 1);
    }
    // 0 keeps everything, however old.
    store->Add(Uplink(9, now - 1000 * kMsPerDay));
    store->SetRetentionDays(0);
    store->Flush();
    HistoryFilter ancient = Period(HistoryKind::Uplink, 0, kDay0 * 2);
    ancient.units = {UnitId(9)};
    EXPECT_EQ(ReadAll(*store, ancient).size(), 1u);
}

}  // namespace
}  // namespace nocturna
