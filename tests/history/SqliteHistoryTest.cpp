#include "history/sqlite/SqliteHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "history/HistoryTestSupport.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::kDay0;
using testing::kMsPerDay;
using testing::Period;
using testing::ReadAll;
using testing::StationGateway;
using testing::TempDir;
using testing::UnitId;
using testing::Uplink;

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

TEST_F(SqliteHistoryTest, EveryKindLandsWithItsValuesAndSurvivesReopening) {
    UplinkRow full = Uplink(1207, kDay0 + 1500, 123.4);
    full.temperature = -12.37;
    full.snr = -7.5;
    full.clockError = 86'400 * 400;  // beyond 32 bits of milliseconds, not of seconds
    full.bestStation = StationGateway(0xFE);
    UplinkRow bare;  // a unit that reported nothing but its existence
    bare.time = kDay0 + 2000;
    bare.devEui = UnitId(0xFFFFFFF0);  // a DevEUI above the signed 64-bit range's half
    bare.devEui[0] = 0xF0;
    bare.stations = 1;
    const JoinRow join{kDay0 + 10, UnitId(1207), 1207};
    const CommandRow command{kDay0 + 20, UnitId(1207), 1207, CommandEvent::JobFailed,
                             "Расписание; \"день 5\""};
    const MeterRow meter{kDay0 + 30, StationGateway(1), "M-0042", "ESAP", 123456.789};
    const SwitchRow relay{kDay0 + 40, StationGateway(1), SwitchKind::Relay, 2, 1};
    const SwitchRow input{kDay0 + 41, StationGateway(1), SwitchKind::Input, 0, 0xA5};
    const StationStateRow off{kDay0 + 50, StationGateway(2), false};
    const StationStateRow on{kDay0 + 60, StationGateway(2), true};
    {
        auto store = OpenStore();
        for (const HistoryRecord& row :
             std::vector<HistoryRecord>{full, bare, join, command, meter, relay, input, off, on}) {
            store->Add(row);
        }
        store->Flush();
        EXPECT_EQ(store->Counters().committed, 9u);
    }
    auto store = OpenStore();
    const HistoryTimeMs from = kDay0;
    const HistoryTimeMs to = kDay0 + kMsPerDay;
    UplinkRow expectedBare = bare;
    expectedBare.serial = 0xFFFFFFF0;
    EXPECT_EQ(ReadAll(*store, Period(HistoryKind::Uplink, from, to)),
              (std::vector<HistoryRecord>{full, expectedBare}));
    EXPECT_EQ(ReadAll(*store, Period(HistoryKind::Join, from, to)),
              std::vector<HistoryRecord>{join});
    EXPECT_EQ(ReadAll(*store, Period(HistoryKind::Command, from, to)),
              std::vector<HistoryRecord>{command});
    EXPECT_EQ(ReadAll(*store, Period(HistoryKind::Meter, from, to)),
              std::vector<HistoryRecord>{meter});
    EXPECT_EQ(ReadAll(*store, Period(HistoryKind::Switch, from, to)),
              (std::vector<HistoryRecord>{relay, input}));
    EXPECT_EQ(ReadAll(*store, Period(HistoryKind::StationState, from, to)),
              (std::vector<HistoryRecord>{off, on}));
}

TEST_F(SqliteHistoryTest, ValuesAreKeptToTheirResolution) {
    struct Case {
        double power, voltage, temperature, snr;
        double keptPower, keptVoltage, keptTemperature, keptSnr;
    };
    const Case cases[] = {
        {12.34, 230.06, 21.256, 7.46, 12.3, 230.1, 21.26, 7.5},
        {0.05, 0.0, -0.004, -0.05, 0.1, 0.0, -0.0, -0.1},
        {6553.5, 400.0, 85.0, -20.0, 6553.5, 400.0, 85.0, -20.0},
    };
    auto store = OpenStore();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        UplinkRow row = Uplink(1, kDay0 + static_cast<HistoryTimeMs>(i) * 1000);
        row.power = cases[i].power;
        row.voltage = cases[i].voltage;
        row.temperature = cases[i].temperature;
        row.snr = cases[i].snr;
        store->Add(row);
    }
    store->Flush();
    const auto rows = ReadAll(*store, Period(HistoryKind::Uplink, kDay0, kDay0 + kMsPerDay));
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& row = std::get<UplinkRow>(rows[i]);
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(*row.power, cases[i].keptPower);
        EXPECT_DOUBLE_EQ(*row.voltage, cases[i].keptVoltage);
        EXPECT_DOUBLE_EQ(*row.temperature, cases[i].keptTemperature);
        EXPECT_DOUBLE_EQ(*row.snr, cases[i].keptSnr);
    }
}

TEST_F(SqliteHistoryTest, TwoUplinksOfOneUnitInOneMillisecondAreBothKept) {
    auto store = OpenStore();
    store->Add(Uplink(5, kDay0, 10.0));
    store->Add(Uplink(5, kDay0, 20.0));
    store->Add(Uplink(5, kDay0 + 1, 30.0));
    store->Flush();
    const auto rows = ReadAll(*store, Period(HistoryKind::Uplink, kDay0, kDay0 + 10));
    ASSERT_EQ(rows.size(), 3u);
    std::vector<double> powers;
    for (const auto& row : rows) {
        powers.push_back(*std::get<UplinkRow>(row).power);
    }
    EXPECT_EQ(powers, (std::vector<double>{10.0, 20.0, 30.0}));
    EXPECT_EQ(std::get<UplinkRow>(rows[0]).time, kDay0);
}

TEST_F(SqliteHistoryTest, FilterTakesThePeriodTheNamedUnitsAndTheLimit) {
    auto store = OpenStore();
    for (std::uint32_t serial : {1u, 2u, 3u}) {
        for (int minute = 0; minute < 10; ++minute) {
            store->Add(Uplink(serial, kDay0 + minute * 60'000));
        }
    }
    store->Add(StationStateRow{kDay0, StationGateway(1), true});
    store->Add(StationStateRow{kDay0, StationGateway(2), true});
    store->Flush();
    const auto times = [](const std::vector<HistoryRecord>& rows) {
        std::vector<std::pair<std::uint32_t, HistoryTimeMs>> result;
        for (const auto& row : rows) {
            const auto& uplink = std::get<UplinkRow>(row);
            result.emplace_back(uplink.serial, uplink.time);
        }
        return result;
    };
    // [from, to): the row at `to` is left out.
    HistoryFilter filter = Period(HistoryKind::Uplink, kDay0 + 60'000, kDay0 + 180'000);
    filter.units = {UnitId(3), UnitId(1)};
    EXPECT_EQ(
        times(ReadAll(*store, filter)),
        (std::vector<std::pair<std::uint32_t, HistoryTimeMs>>{
            {3, kDay0 + 60'000}, {3, kDay0 + 120'000}, {1, kDay0 + 60'000}, {1, kDay0 + 120'000}}));
    filter.limit = 3;
    EXPECT_EQ(ReadAll(*store, filter).size(), 3u);
    filter = Period(HistoryKind::Uplink, kDay0, kDay0 + kMsPerDay);
    EXPECT_EQ(ReadAll(*store, filter).size(), 30u);
    filter = Period(HistoryKind::StationState, kDay0, kDay0 + 1);
    filter.stations = {StationGateway(2)};
    EXPECT_EQ(ReadAll(*store, filter),
              std::vector<HistoryRecord>{(StationStateRow{kDay0, StationGateway(2), true})});

    std::vector<HistoryUnit> units;
    std::string error;
    ASSERT_TRUE(store->ListUnits(units, error)) << error;
    EXPECT_EQ(units, (std::vector<HistoryUnit>{{UnitId(1), 1}, {UnitId(2), 2}, {UnitId(3), 3}}));
}

TEST_F(SqliteHistoryTest, FullQueueDropsRowsWithoutWaitingAndCountsThem) {
    HistoryWriterOptions options;
    options.queueCapacity = 16;
    options.batchRows = 16;
    auto store = OpenStore(options);
    store->Add(Uplink(1, kDay0));
    store->Flush();
    // A read holds the database while rows pour in: the writer cannot commit, so beyond
    // the queue and the batch in the writer's hands every row is dropped, and Add returns.
    constexpr int kPoured = 100;
    std::string error;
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
    EXPECT_EQ(counters.accepted, 1 + kPoured - counters.dropped);
    EXPECT_EQ(counters.committed, counters.accepted);
    EXPECT_EQ(ReadAll(*store, Period(HistoryKind::Uplink, kDay0, kDay0 + kMsPerDay)).size(),
              counters.committed);
    EXPECT_EQ(store->TakeDroppedCount(), counters.dropped);
    EXPECT_EQ(store->TakeDroppedCount(), 0u);
    EXPECT_FALSE(store->TakeFault());
}

TEST_F(SqliteHistoryTest, RowsAreCommittedWithinAboutASecondWithoutAFlush) {
    auto store = OpenStore();
    store->Add(Uplink(1, kDay0));
    for (int i = 0; i < 300 && store->Counters().committed == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(store->Counters().committed, 1u);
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
                const HistoryTimeMs time = cutoff + offset + (offset < 0 ? -i : i) * 1000;
                const std::vector<HistoryRecord> rows = {
                    Uplink(serial, time),
                    JoinRow{time, UnitId(serial), serial},
                    CommandRow{time, UnitId(serial), serial, CommandEvent::Sent, "x"},
                    MeterRow{time, station, "M", "PS", 1.0},
                    SwitchRow{time, station, SwitchKind::Relay, 0, 1},
                    StationStateRow{time, station, true}};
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
    for (int kind = 0; kind < kHistoryKindCount; ++kind) {
        for (auto& row : ReadAll(*store, Period(static_cast<HistoryKind>(kind), 0, kDay0 * 2))) {
            left.push_back(row);
        }
    }
    ASSERT_EQ(left.size(), kept.size());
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
