/*
 * Checks the CSV export of the history store and the UTC time texts it uses. Uplinks are written
 * to a SqliteHistory, one period is exported with ExportHistoryCsv, and the text is read back by a
 * small local CSV reader. The rebuilt UplinkRow values must equal what went in. A second test pins
 * the exact line for each record kind: ';' between cells, CR LF line ends, quoting with doubled
 * quotes, the decimal separator given per call, and a cell count equal to the header's. A third
 * test pins IsoUtcText and ParseIsoUtc on known instants and checks that malformed texts are
 * refused.
 */
#include "history/HistoryCsv.h"

#include <gtest/gtest.h>

#include <sstream>

#include "history/HistoryTestSupport.h"
#include "history/HistoryTime.h"
#include "history/sqlite/SqliteHistory.h"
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

// Splits CSV text into rows of cells: ';' between cells, CR LF between rows, quoted cells
// with doubled quotes.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text) {
    // Starts with one row holding one empty cell, so the first character always has a cell to go
    // into. Each line end opens another such row.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& cell = rows.back().back();
        if (quoted) {
            // Inside quotes a doubled quote is a literal quote and a single one ends the quoting.
            // ';' and CR LF are kept as cell text there.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.emplace_back(1);
            ++i;
        } else {
            cell += c;
        }
    }
    // The export ends every line with CR LF, so the row opened by the last line end is empty.
    rows.pop_back();  // after the last line end
    return rows;
}

std::optional<double> Decimal(const std::string& cell, char separator) {
    if (cell.empty()) {
        return std::nullopt;
    }
    std::string text = cell;
    // With ',' as separator, "1234,5" becomes "1234.5" before conversion.
    std::replace(text.begin(), text.end(), separator, '.');
    return std::stod(text);
}

// An empty cell stands for an absent value.
std::optional<int> Integer(const std::string& cell) {
    return cell.empty() ? std::nullopt : std::optional<int>(std::stoi(cell));
}

TEST(HistoryCsv, APeriodOfUplinksReadsBackAsItWasWritten) {
    TempDir dir;
    ManualClock clock;
    SqliteHistory store(dir / "History.sqlite", clock);
    ASSERT_EQ(testing::WaitOpened(store), HistoryState::Ready);
    std::vector<UplinkRow> inPeriod;
    // Serial 4000000000 lies beyond the signed 32-bit range. Rows run 15 minutes apart for i from
    // -2 to 5. Only i 0 to 3 fall in [kDay0, kDay0 + 3,600,000): i = 4 lands exactly on the
    // excluded end.
    for (std::uint32_t serial : {1207u, 4000000000u}) {
        for (int i = -2; i < 6; ++i) {
            UplinkRow row = Uplink(serial, kDay0 + i * 900'000, 100.0 + i * 0.1 + serial % 3);
            row.temperature = -5.25 + i;
            row.snr = -12.5 + i;
            row.clockError = i;
            // One row per unit lacks power and best station and has the lamp off, so the export
            // must leave cells empty and still read back.
            if (i == 3) {
                row.power.reset();
                row.bestStation.reset();
                row.lampOn = false;
            }
            store.Add(row);
            if (i >= 0 && i < 4) {
                inPeriod.push_back(row);
            }
        }
    }
    // Flush commits the rows before the export reads them.
    store.Flush();

    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(ExportHistoryCsv(store, Period(HistoryKind::Uplink, kDay0, kDay0 + 3'600'000), ',',
                                 out, error))
        << error;
    const std::string text = out.str();
    // The text starts with the UTF-8 byte order mark, which is cut off before parsing.
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    const auto rows = ParseCsv(std::string_view(text).substr(3));
    // One header line plus four rows in the period for each of the two units, eight in all.
    ASSERT_EQ(rows.size(), 1 + inPeriod.size());
    EXPECT_EQ(rows[0], HistoryCsvHeader(HistoryKind::Uplink));
    EXPECT_EQ(rows[0][0], "Время (UTC)");
    for (std::size_t i = 0; i < inPeriod.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& cells = rows[i + 1];
        // An uplink line has 14 cells.
        ASSERT_EQ(cells.size(), 14u);
        UplinkRow back;
        // Row times are whole seconds, so the second-resolution ISO text restores them exactly.
        back.time = *ParseIsoUtc(cells[0]);
        back.devEui = UnitId(static_cast<std::uint32_t>(std::stoul(cells[2])));
        EXPECT_EQ(cells[1], HistoryIdText(back.devEui, false));
        back.serial = static_cast<std::uint32_t>(std::stoul(cells[2]));
        if (!cells[3].empty()) {
            back.lampOn = cells[3] == "1";
        }
        back.dimming = Integer(cells[4]);
        back.power = Decimal(cells[5], ',');
        back.voltage = Decimal(cells[6], ',');
        back.temperature = Decimal(cells[7], ',');
        back.mode = Integer(cells[8]);
        if (!cells[9].empty()) {
            back.clockError = std::stoll(cells[9]);
        }
        if (!cells[10].empty()) {
            // Any non-empty best-station cell is taken as StationGateway(1), and its text is
            // checked.
            back.bestStation = StationGateway(1);
            EXPECT_EQ(cells[10], "00800000A0001201");
        }
        back.rssi = Integer(cells[11]);
        back.snr = Decimal(cells[12], ',');
        back.stations = std::stoi(cells[13]);
        // Whole-row equality means any field lost or rounded differently fails the test.
        EXPECT_EQ(back, inPeriod[i]);
        // With ',' as the decimal separator, no '.' may appear in the power cell.
        EXPECT_EQ(cells[5].find('.'), std::string::npos);
    }
}

TEST(HistoryCsv, CellsOfEveryKindWithTheirSeparatorAndQuotes) {
    // 3,723,456 ms is 1 h 2 min 3.456 s. The expected texts show 01:02:03 with the fraction
    // dropped.
    const HistoryTimeMs time = kDay0 + 3'723'456;  // 01:02:03.456
    struct Case {
        HistoryRecord record;
        char separator;
        std::string line;
    };
    // The command text holds ';' and quotes, so it is quoted with each quote doubled. The meter
    // value prints as 1234,5 or -0.875 according to the separator passed. Input index 1 prints as
    // 2. A false station state prints as a word.
    const Case cases[] = {
        {CommandRow{time, UnitId(5), 5, CommandEvent::NotAcknowledged, "Диммирование; \"50\""}, ',',
         "2026-12-17T01:02:03Z;70b3d57e00000005;5;Не подтверждена;\"Диммирование; "
         "\"\"50\"\"\"\r\n"},
        {MeterRow{time, StationGateway(9), "M 7", "ESAP", 1234.5}, ',',
         "2026-12-17T01:02:03Z;00800000A0001209;M 7;ESAP;1234,5\r\n"},
        {MeterRow{time, StationGateway(9), "M 7", "COSA", -0.875}, '.',
         "2026-12-17T01:02:03Z;00800000A0001209;M 7;COSA;-0.875\r\n"},
        {SwitchRow{time, StationGateway(9), SwitchKind::Input, 1, 1}, ',',
         "2026-12-17T01:02:03Z;00800000A0001209;Вход;2;1\r\n"},
        {StationStateRow{time, StationGateway(9), false}, ',',
         "2026-12-17T01:02:03Z;00800000A0001209;Нет связи\r\n"},
        {JoinRow{time, UnitId(5), 5}, ',', "2026-12-17T01:02:03Z;70b3d57e00000005;5\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HistoryCsvLine(HistoryCsvCells(c.record, c.separator)), c.line);
        // Every kind must give exactly as many cells as its header has.
        EXPECT_EQ(HistoryCsvCells(c.record, c.separator).size(),
                  HistoryCsvHeader(KindOf(c.record)).size());
    }
}

TEST(HistoryTime, IsoTextsAndTheirReading) {
    // Seconds since 1970 as `date -u -d ... +%s` gives them.
    struct Case {
        HistoryTimeMs time;
        std::string text;
    };
    // The 999 ms case prints as :00, and -1 prints as the last second of the day before, so times
    // are floored to whole seconds rather than cut toward zero.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {951'827'696'000, "2000-02-29T12:34:56Z"},
        {1'797'465'600'999, "2026-12-17T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {4'102'444'799'000, "2099-12-31T23:59:59Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsoUtcText(c.time), c.text);
        // The expected value is the time floored to a second. For -1, (-1 % 1000 + 1000) % 1000 =
        // 999, giving -1000. For ...600'999 it gives 999, giving ...600'000.
        EXPECT_EQ(ParseIsoUtc(c.text), c.time - (c.time % 1000 + 1000) % 1000);
    }
    // A bare date means midnight. With a blank and hh:mm, 04:30 adds 16,200,000 ms.
    EXPECT_EQ(ParseIsoUtc("2026-12-17"), kDay0);
    EXPECT_EQ(ParseIsoUtc("2026-12-17 04:30"), kDay0 + 16'200'000);
    // Refused: 29 February in a non-leap year, month 13, hour 24, a one-digit minute, slashes,
    // empty text and an extra field.
    for (const char* wrong : {"2026-02-29", "2026-13-01", "2026-12-17T24:00", "2026-12-17T04:3",
                              "2026/12/17", "", "2026-12-17T04:30:00:00"}) {
        EXPECT_FALSE(ParseIsoUtc(wrong)) << wrong;
    }
}

}  // namespace
}  // namespace nocturna
