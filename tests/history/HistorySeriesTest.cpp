/*
 * Checks the thinning of history series. ReadUplinkSeries and ReadMeterSeries split a period into
 * columns and return, for each non-empty column, its first and last time, least and greatest value
 * and row count. Expected works out the same buckets by brute force from the rows that were
 * written, and the store's answer is compared against it. Rows of neighbouring units, other meter
 * codes and stations, and rows outside the period are stored alongside. Since they are missing
 * from Expected's input, any leak through the filters fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "history/HistoryTestSupport.h"
#include "history/sqlite/SqliteHistory.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::kDay0;
using testing::kMsPerDay;
using testing::StationGateway;
using testing::TempDir;
using testing::UnitId;
using testing::Uplink;

// The buckets worked out by brute force over the rows given: every row of the period in
// column (t - from) * columns / (to - from).
std::vector<SeriesBucket> Expected(const std::vector<std::pair<HistoryTimeMs, double>>& rows,
                                   const SeriesPeriod& period) {
    std::map<int, SeriesBucket> buckets;
    for (const auto& [time, value] : rows) {
        if (time < period.from || time >= period.to) {
            continue;
        }
        // Multiplying before dividing keeps the column exact. Over two days with 37 columns, a row
        // one day in gives 86,400,000 * 37 / 172,800,000 = 18.5, which truncates to 18.
        const int column =
            static_cast<int>((time - period.from) * period.columns / (period.to - period.from));
        // A new bucket is seeded with the row's own time and value and a count of 0, so the
        // updates below count it once. An existing bucket is left as it was.
        auto [it, made] =
            buckets.try_emplace(column, SeriesBucket{column, time, time, value, value, 0});
        SeriesBucket& bucket = it->second;
        bucket.first = std::min(bucket.first, time);
        bucket.last = std::max(bucket.last, time);
        bucket.min = std::min(bucket.min, value);
        bucket.max = std::max(bucket.max, value);
        ++bucket.count;
    }
    // std::map keeps columns ascending, so the result is in column order with empty columns
    // absent.
    std::vector<SeriesBucket> result;
    for (const auto& [column, bucket] : buckets) {
        result.push_back(bucket);
    }
    return result;
}

class HistorySeriesTest : public ::testing::Test {
  protected:
    HistorySeriesTest() : store_(dir_ / "History.sqlite", clock_) {
        EXPECT_EQ(testing::WaitOpened(store_), HistoryState::Ready);
    }

    TempDir dir_;
    ManualClock clock_;
    SqliteHistory store_;
};

TEST_F(HistorySeriesTest, ThinningGivesTheTrueLeastAndGreatestValueOfEveryColumn) {
    // Irregular times and values at the kept resolution (tenths of a watt), with a
    // neighbouring unit and rows just outside the period that must not count.
    std::mt19937 random(33);
    std::uniform_int_distribution<int> gap(1, 600'000);
    // Values are whole tenths from 0.0 to 2000.0, the kept resolution, so stored values equal the
    // inputs for EXPECT_DOUBLE_EQ.
    std::uniform_int_distribution<int> tenths(0, 20'000);
    std::vector<std::pair<HistoryTimeMs, double>> rows;
    // Rows start an hour before kDay0 and run to three days after it, so every period has rows
    // beyond both ends.
    HistoryTimeMs time = kDay0 - 3'600'000;
    while (time < kDay0 + 3 * kMsPerDay) {
        const double power = tenths(random) / 10.0;
        rows.emplace_back(time, power);
        store_.Add(Uplink(7, time, power));
        // Unit 8's large value would become a column's maximum if the unit filter let it through.
        store_.Add(Uplink(8, time, 99'999.0));
        time += gap(random);
    }
    // This row has no power and is absent from rows, so the store must skip it rather than count
    // it.
    UplinkRow silent;  // a report without power
    silent.time = kDay0 + 5;
    silent.devEui = UnitId(7);
    store_.Add(silent);
    store_.Flush();
    struct Case {
        HistoryTimeMs from, to;
        int columns;
    };
    const Case cases[] = {
        {kDay0, kDay0 + 2 * kMsPerDay, 1000},     // about one row per column
        {kDay0, kDay0 + 2 * kMsPerDay, 37},       // many rows per column
        {kDay0 + 7, kDay0 + 7 + 3'600'000, 500},  // fewer rows than columns
        {kDay0, kDay0 + 2 * kMsPerDay, 1},
    };
    for (const Case& c : cases) {
        const SeriesPeriod period{c.from, c.to, c.columns};
        SCOPED_TRACE(c.columns);
        std::vector<SeriesBucket> buckets;
        std::string error;
        ASSERT_TRUE(store_.ReadUplinkSeries(UnitId(7), UplinkField::Power, period, buckets, error))
            << error;
        const auto expected = Expected(rows, period);
        ASSERT_EQ(buckets.size(), expected.size());
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            EXPECT_EQ(buckets[i].column, expected[i].column);
            EXPECT_EQ(buckets[i].first, expected[i].first);
            EXPECT_EQ(buckets[i].last, expected[i].last);
            EXPECT_DOUBLE_EQ(buckets[i].min, expected[i].min);
            EXPECT_DOUBLE_EQ(buckets[i].max, expected[i].max);
            EXPECT_EQ(buckets[i].count, expected[i].count);
        }
    }
}

TEST_F(HistorySeriesTest, MeterSeriesIsThinnedByItsOwnStationMeterAndCode) {
    const HistoryMeterSeries energy{StationGateway(3), "M-1", "ESAP"};
    std::vector<std::pair<HistoryTimeMs, double>> rows;
    for (int i = 0; i < 500; ++i) {
        const HistoryTimeMs time = kDay0 + i * 60'000;
        // The i % 7 term makes values rise and fall, so a column's least and greatest are not just
        // its first and last.
        const double value = 1000.0 + i * 0.125 + (i % 7) * 3.5;
        rows.emplace_back(time, value);
        store_.Add(MeterRow{time, energy.station, energy.meter, energy.code, value});
        // The same meter under another code has negated values, and another station has zeros.
        // Mixed in, either would change the minimum.
        store_.Add(MeterRow{time, energy.station, energy.meter, "PS", -value});
        store_.Add(MeterRow{time, StationGateway(4), energy.meter, energy.code, 0.0});
    }
    store_.Flush();
    const SeriesPeriod period{kDay0, kDay0 + 500 * 60'000, 40};
    std::vector<SeriesBucket> buckets;
    std::string error;
    ASSERT_TRUE(store_.ReadMeterSeries(energy, period, buckets, error)) << error;
    EXPECT_EQ(buckets, Expected(rows, period));
    std::vector<HistoryMeterSeries> series;
    ASSERT_TRUE(store_.ListMeterSeries(series, error)) << error;
    // Three series: station 3 with ESAP and PS, and station 4 with ESAP.
    EXPECT_EQ(series.size(), 3u);
}

}  // namespace
}  // namespace nocturna
