/*
 * Defines the value-parameterized fixture HistoryStoreRowsTest and the tests it runs. Each
 * StoreKind parameter supplies two functions. place is called in SetUp with the test's own
 * TempDir, and an empty result skips the kind. open builds the store there from the shared clock
 * and writer options, after which OpenStore waits for it to become Ready. The clock is set to
 * kDay0 before any store opens. The tests cover a write, reopen and read of every record kind,
 * value resolution, equal timestamps, filtering by period, units, stations and limit, and the
 * commit that happens without Flush.
 */
#pragma once

// Row checks every history store passes, whatever keeps its rows: a test program
// instantiates HistoryStoreRowsTest with the ways to open its stores.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "history/HistoryStore.h"
#include "history/HistoryTestSupport.h"
#include "history/HistoryWriter.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"

namespace nocturna::testing {

// A kind of store: where its rows go (made once per test), and the store opened there.
struct StoreKind {
    std::string name;
    std::function<std::string(const TempDir&)> place;
    std::function<std::unique_ptr<HistoryStore>(const std::string& place, const TempDir& dir,
                                                Clock& clock, HistoryWriterOptions options)>
        open;
};

inline std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param.name;
}

class HistoryStoreRowsTest : public ::testing::TestWithParam<StoreKind> {
  protected:
    // The ManualClock is set to kDay0 in whole seconds before any store sees it.
    HistoryStoreRowsTest() { clock_.SetUtcSeconds(kDay0 / 1000); }
    void SetUp() override {
        place_ = GetParam().place(dir_);
        if (place_.empty()) {
            GTEST_SKIP() << GetParam().name << " is not available here";
        }
    }
    std::unique_ptr<HistoryStore> OpenStore(HistoryWriterOptions options = {}) {
        auto store = GetParam().open(place_, dir_, clock_, options);
        // EXPECT rather than ASSERT, because this helper returns a value; a store that fails to
        // open still reaches the test.
        EXPECT_EQ(WaitOpened(*store), HistoryState::Ready);
        return store;
    }

    TempDir dir_;
    ManualClock clock_;
    std::string place_;
};

TEST_P(HistoryStoreRowsTest, EveryKindLandsWithItsValuesAndSurvivesReopening) {
    UplinkRow full = Uplink(1207, kDay0 + 1500, 123.4);
    full.temperature = -12.37;
    full.snr = -7.5;
    // 86,400 * 400 = 34,560,000 seconds. In milliseconds that is 34,560,000,000, past 2^32 (about
    // 4.29e9).
    full.clockError = 86'400 * 400;  // beyond 32 bits of milliseconds, not of seconds
    full.bestStation = StationGateway(0xFE);
    UplinkRow bare;  // a unit that reported nothing but its existence
    bare.time = kDay0 + 2000;
    // Setting the first byte to 0xF0 puts the DevEUI's top bit on, so read as a signed 64-bit
    // number it would be negative.
    bare.devEui = UnitId(0xFFFFFFF0);  // a DevEUI above the signed 64-bit range's half
    bare.devEui[0] = 0xF0;
    // bare has no serial of its own, yet it reads back with 0xFFFFFFF0, the serial carried in its
    // DevEUI.
    bare.stations = 1;
    const JoinRow join{kDay0 + 10, UnitId(1207), 1207};
    // Quotes, a tab, a backslash and SQL text must all come back verbatim.
    const CommandRow command{kDay0 + 20, UnitId(1207), 1207, CommandEvent::JobFailed,
                             "Расписание; \"день 5\"\t\\n'); DROP TABLE uplink;--"};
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
        // All nine added rows must be committed after the flush.
        EXPECT_EQ(store->Counters().committed, 9u);
    }
    // A second store opened on the same place must return the rows, which proves they persisted.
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

TEST_P(HistoryStoreRowsTest, ValuesAreKeptToTheirResolution) {
    struct Case {
        double power, voltage, temperature, snr;
        double keptPower, keptVoltage, keptTemperature, keptSnr;
    };
    // Power, voltage and SNR keep tenths, and temperature keeps hundredths: 12.34 gives 12.3,
    // 21.256 gives 21.26, 7.46 gives 7.5. Halves go away from zero, so 0.05 gives 0.1 and -0.05
    // gives -0.1. -0.004 gives -0.0, and 6553.5 is kept as it is.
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

TEST_P(HistoryStoreRowsTest, TwoUplinksOfOneUnitInOneMillisecondAreBothKept) {
    auto store = OpenStore();
    // Two rows share one unit and one millisecond; both must survive, in the order they were
    // added.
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

TEST_P(HistoryStoreRowsTest, FilterTakesThePeriodTheNamedUnitsAndTheLimit) {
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
    // Rows come grouped in the order the units are named, 3 before 1, each in time order. The row
    // at minute 3 falls on `to` and is left out.
    EXPECT_EQ(
        times(ReadAll(*store, filter)),
        (std::vector<std::pair<std::uint32_t, HistoryTimeMs>>{
            {3, kDay0 + 60'000}, {3, kDay0 + 120'000}, {1, kDay0 + 60'000}, {1, kDay0 + 120'000}}));
    filter.limit = 3;
    EXPECT_EQ(ReadAll(*store, filter).size(), 3u);
    filter = Period(HistoryKind::Uplink, kDay0, kDay0 + kMsPerDay);
    // A whole day without a unit list returns all three units' ten rows.
    EXPECT_EQ(ReadAll(*store, filter).size(), 30u);
    filter = Period(HistoryKind::StationState, kDay0, kDay0 + 1);
    // Two station rows share one time, and only the named station's row is returned.
    filter.stations = {StationGateway(2)};
    EXPECT_EQ(ReadAll(*store, filter),
              std::vector<HistoryRecord>{(StationStateRow{kDay0, StationGateway(2), true})});

    std::vector<HistoryUnit> units;
    std::string error;
    ASSERT_TRUE(store->ListUnits(units, error)) << error;
    // Each unit appears once with its serial, ordered by serial.
    EXPECT_EQ(units, (std::vector<HistoryUnit>{{UnitId(1), 1}, {UnitId(2), 2}, {UnitId(3), 3}}));
}

TEST_P(HistoryStoreRowsTest, RowsAreCommittedWithinAboutASecondWithoutAFlush) {
    auto store = OpenStore();
    store->Add(Uplink(1, kDay0));
    // Without Flush, the test polls up to 300 times, 10 ms apart (about 3 s), for the background
    // commit.
    for (int i = 0; i < 300 && store->Counters().committed == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(store->Counters().committed, 1u);
}

}  // namespace nocturna::testing
