/*
 * Checks the unit summary table: its nineteen column descriptions, the text each cell shows for a
 * unit record, its sort keys and sorting, the count of clock errors and the silence alarm. The
 * fixture registry keeps units in the order they are made. Order turns a sort by one column and
 * direction into the list of serials, so expected orders read as serials. A flagged value shows
 * and sorts only after Set, not after a bare write to value.
 */
#include "views/rows/SummaryRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "device/BusLoraList.h"
#include "storage/TextCodecs.h"

namespace nocturna::views {
namespace {

// A fixed now keeps age and clock texts and keys independent of the wall clock.
constexpr LocalSeconds kNow = 1'700'000'000;

// A registry of units made in the order given, one per serial.
class SummaryRowsTest : public ::testing::Test {
  protected:
    BUS_LORA& Unit(std::uint32_t serial) {
        // Each DevEui is built from the same four parts plus the serial, so only the serial tells
        // units apart; creation order is the registry order that ties fall back on.
        return registry_.Add(DevEuiFromParts({1, 2, 3, 4}, serial));
    }

    std::vector<std::uint32_t> Order(int column, bool ascending) const {
        std::vector<std::uint32_t> serials;
        // kNow is passed so that the sort keys for age and clock are taken at a fixed time.
        for (const BUS_LORA* unit : SortedUnits(registry_, {column, ascending}, kNow)) {
            serials.push_back(unit->SerialNumber());
        }
        return serials;
    }

    static void HeardBy(BUS_LORA& unit, std::int32_t rssi, double snr, std::string_view gateway) {
        // One reception only, so the gateway, RSSI and SNR columns all come from receptions[0].
        unit.receptionCount = 1;
        unit.receptions[0] = Reception{rssi, snr, GatewayFromText(gateway)};
    }

    BUS_LORA_LIST registry_;
};

TEST_F(SummaryRowsTest, NineteenColumnsWithTheirHeadersInOrder) {
    const std::vector<std::string> expected = {
        "  №пп  ", "S/N",    "T\u0438\u043f", "ПО",   "Посл.", "Время", "Пак.",
        "Срв.",    "Период", "Режим",         "Димм", "U",     "I",     "P",
        "SRV",     "LBS",    "Ур.",           "SNR",  "DR"};
    // The expected list must match kSummaryColumnCount, so adding a column fails here until its
    // header is listed.
    ASSERT_EQ(static_cast<int>(expected.size()), kSummaryColumnCount);
    for (int column = 0; column < kSummaryColumnCount; ++column) {
        EXPECT_EQ(SummaryColumnAt(column).header, expected[static_cast<std::size_t>(column)])
            << column;
    }
    // The type header starts with the Latin capital T.
    EXPECT_EQ(SummaryColumnAt(kTypeColumn).header.front(), 'T');
    // A column index on either side of the table gets an empty description instead of failing.
    EXPECT_EQ(SummaryColumnAt(kSummaryColumnCount).header, "");
    EXPECT_EQ(SummaryColumnAt(-1).header, "");
}

TEST_F(SummaryRowsTest, OnlyTheListedColumnsGrowAndTheAgeColumnByLess) {
    for (int column = 0; column < kSummaryColumnCount; ++column) {
        const int margin = SummaryColumnAt(column).growMargin;
        // Columns from age to SNR in table order widen when they grow, age by 8 and the others by
        // 16; the gateway column takes its width from a sample of 22 spaces.
        if (column >= kAgeColumn && column <= kSnrColumn) {
            EXPECT_EQ(margin, column == kAgeColumn ? 8 : 16) << column;
        } else {
            EXPECT_EQ(margin, 0) << column;
        }
    }
    EXPECT_EQ(SummaryColumnAt(kGatewayColumn).widthSample, std::string(22, ' '));
}

TEST_F(SummaryRowsTest, CellTextsOfAUnitThatReportedEverything) {
    BUS_LORA& unit = Unit(12345);
    unit.type.Set(95);
    unit.version.Set(0x0107);
    unit.lastPacketTime = kNow - 75;
    unit.unitTime.Set(static_cast<std::uint32_t>(kNow + 7300));
    unit.pcTimeAtReport = kNow;
    unit.packetCount = 17;
    unit.frameCounter = 4242;
    unit.clockReportInterval = 600;
    unit.mode.Set(2);
    unit.dimming.Set(80);
    unit.voltage.Set(231);
    unit.current.Set(412);
    unit.power.Set(125);
    unit.receptionCount = 2;
    unit.receptions[0] = Reception{-97, 7.5, GatewayFromText("00800000a0000910")};
    unit.receptions[1] = Reception{-60, 9.0, GatewayFromText("00800000a0000911")};
    unit.dataRate = 5;

    const SummaryTextContext context{kNow, ','};
    // Traced: version 0x0107 gives 1.7; the age argument 75 gives 1 м 15 c; a clock 7300 s ahead
    // of the PC shows only whole hours, + 2 ч; power 125 tenths gives 12,5 with the ',' separator;
    // base stations is receptionCount 2; the gateway, RSSI and signed SNR come from the first
    // reception.
    const std::vector<std::string> expected = {
        "",    "12345",  "95", "1.7", "1 м 15 c", "+ 2 ч ", "17", "4242",
        "600", "Ручной", "80", "231", "412",      "12,5",   "2",  "00800000A0000910",
        "-97", "+7,5",   "5"};
    for (int column = 0; column < kSummaryColumnCount; ++column) {
        EXPECT_EQ(SummaryCellText(unit, column, 75, context),
                  expected[static_cast<std::size_t>(column)])
            << column;
    }
}

TEST_F(SummaryRowsTest, ValuesNotReceivedAreEmpty) {
    BUS_LORA& unit = Unit(7);
    // Values that would show if their flags were set.
    unit.type.value = 3;
    unit.voltage.value = 220;
    unit.power.value = 15;
    unit.dimming.value = 1;
    unit.current.value = 9;
    unit.version.value = 0x0203;
    unit.mode.value = 1;
    unit.unitTime.value = 5;
    const SummaryTextContext context{kNow, '.'};
    for (const int column :
         {kTypeColumn, kVersionColumn, kClockColumn, kPeriodColumn, kModeColumn, kDimmingColumn,
          kVoltageColumn, kCurrentColumn, kPowerColumn, kGatewayColumn, kRssiColumn, kSnrColumn}) {
        EXPECT_EQ(SummaryCellText(unit, column, 0, context), "") << column;
    }
    // Counters are always shown.
    EXPECT_EQ(SummaryCellText(unit, kPacketsColumn, 0, context), "0");
    EXPECT_EQ(SummaryCellText(unit, kStationsColumn, 0, context), "0");
    EXPECT_EQ(SummaryCellText(unit, kDataRateColumn, 0, context), "0");
}

// The age column shows the silence as of the refresh, whatever the record says by now.
TEST_F(SummaryRowsTest, AgeTextComesFromTheAgeOfTheRefresh) {
    BUS_LORA& unit = Unit(7);
    unit.lastPacketTime = kNow;  // heard again since
    const SummaryTextContext context{kNow, '.'};
    // Past a day the age stays in hours: 30 hours shows as 30 ч.
    EXPECT_EQ(SummaryCellText(unit, kAgeColumn, 59, context), "59 c");
    EXPECT_EQ(SummaryCellText(unit, kAgeColumn, 3600 * 5 + 120, context), "5 ч 2 м");
    EXPECT_EQ(SummaryCellText(unit, kAgeColumn, 3600 * 30, context), "30 ч");
}

TEST_F(SummaryRowsTest, PowerTextMatchesTheDecimalFormatterForEveryValue) {
    for (int tenths = 0; tenths <= std::numeric_limits<std::uint16_t>::max(); ++tenths) {
        // All 65536 tenths values are checked, so PowerText must give the general formatter's text
        // for every uint16.
        ASSERT_EQ(PowerText(static_cast<std::uint16_t>(tenths), ','),
                  FormatDecimal(tenths * 0.1, "0.0", ','))
            << tenths;
    }
}

TEST_F(SummaryRowsTest, NumbersSortUpAndDownWithAbsentValuesAsZero) {
    Unit(1).voltage.Set(230);
    Unit(2);  // no voltage yet
    Unit(3).voltage.Set(0);
    Unit(4).voltage.Set(220);
    // Equal keys (absent and 0) keep their registry order in both directions.
    EXPECT_EQ(Order(kVoltageColumn, true), (std::vector<std::uint32_t>{2, 3, 4, 1}));
    // Descending order does not reverse the tie: absent 2 and zero 3 keep their registry order
    // after 230 and 220.
    EXPECT_EQ(Order(kVoltageColumn, false), (std::vector<std::uint32_t>{1, 4, 2, 3}));
}

TEST_F(SummaryRowsTest, SerialsSortAsUnsignedNumbersInTheFirstTwoColumns) {
    Unit(0xF0000000);
    Unit(12345);
    Unit(99);
    const std::vector<std::uint32_t> up{99, 12345, 0xF0000000};
    // 0xF0000000 does not fit a signed 32-bit int and still sorts last ascending, so serials
    // compare as unsigned; the row-number column sorts by serial too.
    EXPECT_EQ(Order(kSerialColumn, true), up);
    EXPECT_EQ(Order(kRowNumberColumn, true), up);
    EXPECT_EQ(Order(kSerialColumn, false), (std::vector<std::uint32_t>{0xF0000000, 12345, 99}));
}

TEST_F(SummaryRowsTest, EveryNumericColumnSortsByItsOwnValue) {
    // Two units whose values all differ the same way: unit 2 below unit 1 in each column,
    // though unit 1 comes first in the registry.
    BUS_LORA& high = Unit(1);
    BUS_LORA& low = Unit(2);
    low.type.Set(10);
    high.type.Set(95);
    low.version.Set(0x0109);
    high.version.Set(0x0200);
    low.lastPacketTime = kNow - 10;  // the younger one is lower
    high.lastPacketTime = kNow - 4000;
    low.unitTime.Set(static_cast<std::uint32_t>(kNow - 100));
    high.unitTime.Set(static_cast<std::uint32_t>(kNow + 5));
    low.pcTimeAtReport = high.pcTimeAtReport = kNow;
    low.packetCount = 9;
    high.packetCount = 10;
    low.frameCounter = 99;
    high.frameCounter = 100000;
    low.clockReportInterval = 0;
    high.clockReportInterval = 60;
    low.dimming.Set(0);
    high.dimming.Set(255);
    low.current.Set(9);
    high.current.Set(10);
    low.power.Set(99);
    high.power.Set(100);
    HeardBy(low, -120, -5.0, "0000000000000001");
    HeardBy(high, -60, 5.0, "0000000000000002");
    high.receptionCount = 2;
    low.dataRate = 0;
    high.dataRate = 5;
    // Each key of unit 2 is the smaller: version 0x0109 below 0x0200, clock -100 below +5 s, age
    // 10 below 4000 s, stations 1 below 2 (raised after HeardBy), RSSI -120 below -60 and SNR -5
    // below 5.
    for (const int column :
         {kTypeColumn, kVersionColumn, kAgeColumn, kClockColumn, kPacketsColumn,
          kFrameCounterColumn, kPeriodColumn, kDimmingColumn, kCurrentColumn, kPowerColumn,
          kStationsColumn, kRssiColumn, kSnrColumn, kDataRateColumn}) {
        EXPECT_EQ(Order(column, true), (std::vector<std::uint32_t>{2, 1})) << column;
        EXPECT_EQ(Order(column, false), (std::vector<std::uint32_t>{1, 2})) << column;
    }
}

TEST_F(SummaryRowsTest, ModeTextsSortWithoutRegardToCase) {
    Unit(1).mode.Set(2);  // Ручной
    Unit(2).mode.Set(0);  // Расписание
    Unit(3).mode.Set(1);  // Фотодатчик
    Unit(4).mode.Set(7);  // Неизвестно
    Unit(5);              // no mode yet: empty text
    // Mode texts compare without regard to case: the empty text first, then Неизвестно,
    // Расписание, Ручной, Фотодатчик; descending fully reverses this because no two texts are
    // equal.
    EXPECT_EQ(Order(kModeColumn, true), (std::vector<std::uint32_t>{5, 4, 2, 1, 3}));
    EXPECT_EQ(Order(kModeColumn, false), (std::vector<std::uint32_t>{3, 1, 2, 4, 5}));
}

TEST_F(SummaryRowsTest, UnitWithoutClockSortsBelowEveryClockDifference) {
    BUS_LORA& behind = Unit(1);
    behind.unitTime.Set(static_cast<std::uint32_t>(kNow - 86400));  // a day behind
    behind.pcTimeAtReport = kNow;
    Unit(2);  // never reported its clock
    BUS_LORA& exact = Unit(3);
    exact.unitTime.Set(static_cast<std::uint32_t>(kNow));
    exact.pcTimeAtReport = kNow;
    BUS_LORA& joined = Unit(4);  // a join cleared the flag but kept the old difference
    joined.unitTime.value = static_cast<std::uint32_t>(kNow + 50);
    joined.pcTimeAtReport = kNow;
    // A unit without the clock flag sorts below even a unit a day behind, so absence is not key 0.
    // Unit 4's stale +50 is ignored, and the two absent units keep their registry order in both
    // directions.
    EXPECT_EQ(Order(kClockColumn, true), (std::vector<std::uint32_t>{2, 4, 1, 3}));
    EXPECT_EQ(Order(kClockColumn, false), (std::vector<std::uint32_t>{3, 1, 2, 4}));
}

TEST_F(SummaryRowsTest, SnrSortsByTruncatedHundredthsWithNoneAsZero) {
    const auto snrKey = [](double snr) {
        BUS_LORA unit;
        unit.receptionCount = 1;
        unit.receptions[0].snr = snr;
        // The key is the SNR in hundredths, truncated toward zero: 7.559 gives 755 and -7.559
        // gives -755, 0.009 and NaN give 0, and 1e300 is clamped to the int32 maximum.
        return SummarySortKey(unit, kSnrColumn, kNow).number;
    };
    EXPECT_EQ(snrKey(7.559), 755);
    EXPECT_EQ(snrKey(-7.559), -755);
    EXPECT_EQ(snrKey(0.009), 0);
    EXPECT_EQ(snrKey(std::nan("")), 0);
    EXPECT_EQ(snrKey(1e300), std::numeric_limits<std::int32_t>::max());
    BUS_LORA silent;
    silent.receptions[0].snr = 9.0;  // left from nothing: no base station heard it
    // With receptionCount 0 the receptions are not read, so both the SNR and RSSI keys are 0.
    EXPECT_EQ(SummarySortKey(silent, kSnrColumn, kNow).number, 0);
    EXPECT_EQ(SummarySortKey(silent, kRssiColumn, kNow).number, 0);
}

TEST_F(SummaryRowsTest, BaseStationsSortByTheFirstGatewayText) {
    HeardBy(Unit(1), -70, 1.0, "00800000A00009FF");
    Unit(2);  // heard by none: empty text
    HeardBy(Unit(3), -70, 1.0, "00800000a0000910");
    // The unheard unit's empty text sorts first; 0910 comes before 09FF because '1' precedes both
    // 'F' and 'f'.
    EXPECT_EQ(Order(kGatewayColumn, true), (std::vector<std::uint32_t>{2, 3, 1}));
    EXPECT_EQ(Order(kGatewayColumn, false), (std::vector<std::uint32_t>{1, 3, 2}));
}

TEST_F(SummaryRowsTest, ColumnOutsideTheTableKeepsTheRegistryOrder) {
    Unit(30);
    Unit(10);
    Unit(20);
    // For columns outside 0 to 18 the sort returns the registry order unchanged in both
    // directions.
    for (const int column : {-1, int{kSummaryColumnCount}, 100}) {
        EXPECT_EQ(Order(column, true), (std::vector<std::uint32_t>{30, 10, 20})) << column;
        EXPECT_EQ(Order(column, false), (std::vector<std::uint32_t>{30, 10, 20})) << column;
    }
}

TEST_F(SummaryRowsTest, ClockErrorsCountDifferencesAboveNineSeconds) {
    const auto withDifference = [this](std::uint32_t serial, std::int64_t difference) {
        BUS_LORA& unit = Unit(serial);
        unit.unitTime.Set(static_cast<std::uint32_t>(kNow + difference));
        unit.pcTimeAtReport = kNow;
    };
    // Only differences of more than 9 s either way count: 10 and -10 count; 9, -9, 0 and the unit
    // that never reported do not.
    withDifference(1, 10);
    withDifference(2, -10);
    withDifference(3, 9);
    withDifference(4, -9);
    withDifference(5, 0);
    Unit(6);  // never reported: both times 0
    EXPECT_EQ(CountClockErrors(registry_), 2U);
}

TEST(SummaryAlarm, SilentForTheAlarmPeriodOrLonger) {
    struct Case {
        std::int64_t age;
        std::int64_t period;
        bool alarm;
    };
    // The alarm holds once the age reaches the period: 1800 of 1800 alarms, 1799 does not, age 0
    // alarms when the period is 0, and any age alarms when the period is negative.
    const Case cases[] = {
        {1800, 1800, true}, {1799, 1800, false}, {5000, 1800, true},
        {0, 0, true},       {0, 1, false},       {12, -5, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSilentTooLong(c.age, c.period), c.alarm) << c.age << " " << c.period;
    }
}

}  // namespace
}  // namespace nocturna::views
