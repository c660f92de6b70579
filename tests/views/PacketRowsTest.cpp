/*
 * Tests the view-side packet tables through their public calls. RowRing is a fixed-capacity ring
 * of rows, and PacketLog numbers its rows and holds new ones waiting until DropOverflow trims the
 * excess and Commit shows them. The radio, sent and join tables are checked by their cell, header,
 * width and clipboard texts. PacketFlow is driven by explicit millisecond timestamps, never by a
 * real clock. FilterNumber and SerialFilter turn the serial edit's text into a number and match
 * packets against it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/rows/JoinRows.h"
#include "views/rows/PacketFlow.h"
#include "views/rows/PacketLog.h"
#include "views/rows/PacketRows.h"
#include "views/rows/RowRing.h"
#include "views/rows/SerialFilter.h"

namespace nocturna::views {
namespace {

// The 31 ms print as ".031" in packet texts.
const LocalDateTime kTime{2024, 5, 3, 14, 7, 9, 31};

// Index 0 is the oldest row, wherever it sits in the buffer.
std::vector<int> Contents(const RowRing<int>& ring) {
    std::vector<int> rows;
    for (std::size_t i = 0; i < ring.Size(); ++i) {
        rows.push_back(ring[i]);
    }
    return rows;
}

TEST(RowRingTest, AFullRingDropsItsOldestRowForANewOne) {
    RowRing<int> ring(3);
    // PushBack returns true only when it had to drop the oldest row to make room.
    EXPECT_FALSE(ring.PushBack(1));
    EXPECT_FALSE(ring.PushBack(2));
    EXPECT_FALSE(ring.PushBack(3));
    EXPECT_TRUE(ring.PushBack(4));
    EXPECT_EQ(Contents(ring), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(ring.PushBack(5));
    EXPECT_TRUE(ring.PushBack(6));
    EXPECT_TRUE(ring.PushBack(7));
    EXPECT_EQ(Contents(ring), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(ring.Newest(), 7);
}

TEST(RowRingTest, DroppingFromTheFrontKeepsTheOrderAcrossTheWrap) {
    RowRing<int> ring(4);
    for (int row = 1; row <= 6; ++row) {
        // Six pushes into four slots leave the oldest row away from the buffer's start, so
        // DropOldest must walk across the wrap.
        ring.PushBack(row);  // 3 4 5 6, starting in the middle of the buffer
    }
    ring.DropOldest(3);
    EXPECT_EQ(Contents(ring), (std::vector<int>{6}));
    ring.PushBack(7);
    ring.PushBack(8);
    EXPECT_EQ(Contents(ring), (std::vector<int>{6, 7, 8}));
    // Dropping more rows than the ring holds empties it, and pushing works again afterwards.
    ring.DropOldest(10);
    EXPECT_TRUE(ring.Empty());
    ring.PushBack(9);
    EXPECT_EQ(Contents(ring), (std::vector<int>{9}));
}

std::vector<std::uint64_t> Numbers(const PacketLog<std::string>& log) {
    std::vector<std::uint64_t> numbers;
    for (std::size_t i = 0; i < log.Size(); ++i) {
        numbers.push_back(log.At(i).number);
    }
    return numbers;
}

// Keeps the required order: rows added wait, DropOverflow trims, and Commit shows them.
void AddAndCommit(PacketLog<std::string>& log, int count) {
    for (int i = 0; i < count; ++i) {
        log.Add("row");
    }
    log.DropOverflow();
    log.Commit();
}

TEST(PacketLogTest, The1001stRowDropsTheFirstAndKeepsItsNumber) {
    PacketLog<std::string> log;
    AddAndCommit(log, 1000);
    EXPECT_EQ(log.Size(), 1000u);
    EXPECT_EQ(log.At(0).number, 1u);
    log.Add("the 1001st");
    // The default log holds 1000 rows, as the first Size check shows, so one waiting row over the
    // limit means one shown row must go.
    EXPECT_EQ(log.Overflow(), 1u);
    log.DropOverflow();
    log.Commit();
    EXPECT_EQ(log.Size(), 1000u);
    EXPECT_EQ(log.At(0).number, 2u);
    EXPECT_EQ(log.At(999).number, 1001u);
    EXPECT_EQ(log.At(999).row, "the 1001st");
    EXPECT_EQ(log.Counter(), 1001u);
}

TEST(PacketLogTest, ABurstLongerThanTheLimitLeavesTheNewestRows) {
    struct Case {
        int shown;
        int burst;
        std::size_t overflow;
        std::uint64_t first;
    };
    // Overflow counts only shown rows that must go: 400 + 700 drops 100 of them, and 1000 + 1000
    // drops all 1000. With nothing shown, 2500 waiting rows report 0, yet DropOverflow still trims
    // the waiting ones, so the first kept number is 1501. 10 + 5 stays under the limit.
    for (const Case& c : {Case{0, 2500, 0, 1501}, Case{400, 700, 100, 101},
                          Case{1000, 1000, 1000, 1001}, Case{10, 5, 0, 1}}) {
        PacketLog<std::string> log(1000);
        AddAndCommit(log, c.shown);
        for (int i = 0; i < c.burst; ++i) {
            log.Add("burst");
        }
        EXPECT_EQ(log.Overflow(), c.overflow) << c.shown << "+" << c.burst;
        log.DropOverflow();
        log.Commit();
        // Numbers start at 1 and skip none, so the newest row's number equals the count of all
        // rows added.
        const auto total = static_cast<std::uint64_t>(c.shown + c.burst);
        EXPECT_EQ(log.Size(), std::min<std::uint64_t>(total, 1000));
        EXPECT_EQ(log.At(0).number, c.first);
        EXPECT_EQ(log.At(log.Size() - 1).number, total);
    }
}

TEST(PacketLogTest, ClearStartsTheNumbersAgain) {
    PacketLog<std::string> log(5);
    AddAndCommit(log, 7);
    // A limit of 5 with seven rows keeps numbers 3 to 7.
    EXPECT_EQ(Numbers(log), (std::vector<std::uint64_t>{3, 4, 5, 6, 7}));
    log.Add("waiting");
    // Clear drops the waiting row too, and the numbering restarts at 1.
    log.Clear();
    EXPECT_EQ(log.Size(), 0u);
    EXPECT_EQ(log.Waiting(), 0u);
    AddAndCommit(log, 2);
    EXPECT_EQ(Numbers(log), (std::vector<std::uint64_t>{1, 2}));
}

TEST(PacketRowsTest, TimesAndCellTexts) {
    EXPECT_EQ(PacketTimeText(kTime), "03.05.2024 14:07:09.031");
    EXPECT_EQ(PacketClockText(kTime), "14:07:09.031");
    // Cell 0 shows the log number 17, cell 1 the full time text, and the rest show the row's
    // strings in order.
    RadioPacketEntry radio{17, RadioPacketRow{kTime, 42, "42", "-60 dB  -70 dB", "+7.5 dB  2.5 dB",
                                              "Режим: ручной", "Тип 10"}};
    const std::vector<std::string> radioCells = {"17",
                                                 "03.05.2024 14:07:09.031",
                                                 "42",
                                                 "-60 dB  -70 dB",
                                                 "+7.5 dB  2.5 dB",
                                                 "Режим: ручной",
                                                 "Тип 10"};
    for (int column = 0; column < kRadioColumnCount; ++column) {
        EXPECT_EQ(RadioPacketCellText(radio, column), radioCells[static_cast<std::size_t>(column)]);
    }
    // The serial 4000000000 lies above the signed 32-bit maximum yet prints unsigned. The Rgb
    // colour appears in no cell.
    SentPacketEntry sent{
        3, SentPacketRow{kTime, 4000000000u, "ACK: TRUE", "Установка времени", Rgb{0, 255, 0}}};
    const std::vector<std::string> sentCells = {"3", "03.05.2024 14:07:09.031", "4000000000",
                                                "ACK: TRUE", "Установка времени"};
    for (int column = 0; column < kSentColumnCount; ++column) {
        EXPECT_EQ(SentPacketCellText(sent, column), sentCells[static_cast<std::size_t>(column)]);
    }
    // A column past the last gives an empty text.
    EXPECT_EQ(RadioPacketCellText(radio, kRadioColumnCount), "");
    EXPECT_EQ(TotalPacketsText(1001), "Всего пакетов: 1001");
    EXPECT_EQ(FirstPacketText(kTime), "Начало просмотра: 03.05.2024 14:07:09.031");
    EXPECT_EQ(LastPacketText(kTime), "Последний: 14:07:09.031");
    EXPECT_EQ(PacketFlowText(1234), "Поток: 1234 /мин");
}

TEST(PacketRowsTest, ColumnsAsDesigned) {
    const std::vector<std::string> radioHeaders = {"№пп", "Время",      "S/N",  "Уровень",
                                                   "SNR", "Информация", "Прим."};
    // Only columns 5 and 6 of the radio table are left-aligned.
    const std::vector<int> radioWidths = {60, 126, 60, 74, 73, 171, 188};
    for (int column = 0; column < kRadioColumnCount; ++column) {
        const auto i = static_cast<std::size_t>(column);
        EXPECT_EQ(RadioPacketColumnAt(column).header, radioHeaders[i]);
        EXPECT_EQ(RadioPacketColumnAt(column).designWidth, radioWidths[i]);
        EXPECT_EQ(RadioPacketColumnAt(column).leftAligned, column == 5 || column == 6);
    }
    const std::vector<std::string> sentHeaders = {"№пп", "Время", "S/N", "Сообщение", "Информация"};
    const std::vector<int> sentWidths = {60, 92, 79, 74, 410};
    for (int column = 0; column < kSentColumnCount; ++column) {
        const auto i = static_cast<std::size_t>(column);
        EXPECT_EQ(SentPacketColumnAt(column).header, sentHeaders[i]);
        EXPECT_EQ(SentPacketColumnAt(column).designWidth, sentWidths[i]);
        EXPECT_EQ(SentPacketColumnAt(column).leftAligned, column == 4);
    }
    // A negative column gives an empty header.
    EXPECT_EQ(SentPacketColumnAt(-1).header, "");
}

TEST(PacketFlowTest, TheFlowIsReportedOnceAFullMinuteHasPassed) {
    PacketFlow flow;
    // The minute is counted from this millisecond timestamp.
    flow.Start(5000);
    for (int i = 0; i < 7; ++i) {
        flow.Count();
    }
    // 59999 ms after the start is still inside the minute. At exactly 60000 the seven counted
    // packets are reported.
    EXPECT_EQ(flow.Check(5000 + 59999), std::nullopt);
    EXPECT_EQ(flow.Check(5000 + 60000), std::optional<std::uint64_t>(7));
    // A new minute begins at the report, with the count at 0.
    flow.Count();
    EXPECT_EQ(flow.Check(5000 + 60000 + 59999), std::nullopt);
    // The second minute runs from the first report at 65000, so 125000 reports the single packet.
    EXPECT_EQ(flow.Check(5000 + 120000), std::optional<std::uint64_t>(1));
    flow.Count();
    flow.Reset();
    // Reset zeroes the count but keeps the schedule, so 180000 ms after the start, a minute after
    // the last report, reports 0.
    EXPECT_EQ(flow.Check(5000 + 180000), std::optional<std::uint64_t>(0));
}

// The window sleeps until the minute is full: the wait is what is left of the minute, and
// none once it has passed.
TEST(PacketFlowTest, TheWaitEndsWhenTheMinuteIsFull) {
    PacketFlow flow;
    flow.Start(5000);
    EXPECT_EQ(flow.MsToMinute(5000), 60000u);
    EXPECT_EQ(flow.MsToMinute(5000 + 59999), 1u);
    EXPECT_EQ(flow.Check(5000 + 59999), std::nullopt);
    EXPECT_EQ(flow.MsToMinute(5000 + 60000), 0u);
    EXPECT_EQ(flow.MsToMinute(5000 + 90000), 0u);
    // A late check at 65250 starts the next minute from that moment, so a full 60000 ms remain.
    EXPECT_NE(flow.Check(5000 + 60250), std::nullopt);
    EXPECT_EQ(flow.MsToMinute(5000 + 60250), 60000u);
}

TEST(SerialFilterTest, TheEditTextsLeadingNumber) {
    struct Case {
        const char* text;
        std::uint32_t number;
    };
    for (const Case& c :
         {Case{"42", 42}, Case{"  42 лампа", 42}, Case{"+7", 7}, Case{"", 0}, Case{"БУС 42", 0},
          Case{"-1", 4294967295u}, Case{"4294967295", 4294967295u}, Case{"4294967338", 42}}) {
        EXPECT_EQ(FilterNumber(c.text), c.number) << c.text;
    }
    // With any false only the entered serial passes. Setting any lets every serial through.
    SerialFilter filter{false, 42};
    EXPECT_TRUE(filter.Passes(42));
    EXPECT_FALSE(filter.Passes(43));
    filter.any = true;
    EXPECT_TRUE(filter.Passes(43));
    // The stored form must give back each serial, including those at and above 2^31.
    for (std::uint32_t serial : {0u, 42u, 2147483648u, 4294967295u}) {
        EXPECT_EQ(SerialFromStored(StoredSerial(serial)), serial);
    }
}

std::vector<JoinRecord> Joins(std::initializer_list<std::pair<std::uint32_t, LocalDateTime>> list) {
    std::vector<JoinRecord> records;
    for (const auto& [serial, time] : list) {
        records.push_back(JoinRecord{serial, time});
    }
    return records;
}

TEST(JoinRowsTest, TheFirstJoinOfEachDayStartsIt) {
    // A record starts a day when it is the first or its date differs from the record before.
    // 23:59:59.999 still belongs to the 13th, and midnight starts the 14th.
    const auto joins = Joins({{42, {2026, 12, 13, 8, 0, 1, 5}},
                              {42, {2026, 12, 13, 9, 30, 0, 0}},
                              {42, {2026, 12, 13, 23, 59, 59, 999}},
                              {42, {2026, 12, 14, 0, 0, 0, 0}}});
    std::vector<bool> starts;
    for (std::size_t row = 0; row < joins.size(); ++row) {
        starts.push_back(StartsDay(joins, row));
    }
    EXPECT_EQ(starts, (std::vector<bool>{true, false, false, true}));
    // A row past the end starts nothing.
    EXPECT_FALSE(StartsDay(joins, 4));
}

TEST(JoinRowsTest, CellsAndClipboardTexts) {
    const auto joins =
        Joins({{42, {2026, 12, 13, 8, 0, 1, 123}}, {4000000000u, {2026, 1, 2, 3, 4, 5, 6}}});
    // The number column is the row index plus one.
    EXPECT_EQ(JoinCellText(joins, 0, kJoinNumberColumn), "1");
    EXPECT_EQ(JoinCellText(joins, 1, kJoinNumberColumn), "2");
    EXPECT_EQ(JoinCellText(joins, 1, kJoinSerialColumn), "4000000000");
    EXPECT_EQ(JoinCellText(joins, 0, kJoinDateColumn), "13.12.2026");
    // Join times carry four fractional digits: 123 ms print as ".0123" and 6 ms as ".0006".
    EXPECT_EQ(JoinCellText(joins, 0, kJoinTimeColumn), "08:00:01.0123");
    EXPECT_EQ(JoinCellText(joins, 2, kJoinTimeColumn), "");
    // Each field ends with ';', including the last, and the whole-list copy ends every line with
    // "\r\n".
    EXPECT_EQ(JoinCopyLine(joins, 1), "2;4000000000;02.01.2026;03:04:05.0006;");
    EXPECT_EQ(JoinCopyAll(joins),
              "1;42;13.12.2026;08:00:01.0123;\r\n2;4000000000;02.01.2026;03:04:05.0006;\r\n");
    EXPECT_EQ(JoinColumnAt(0).header, "№пп");
    EXPECT_EQ(JoinColumnAt(3).header, "Время");
    EXPECT_EQ(JoinColumnAt(3).designWidth, 229);
}

}  // namespace
}  // namespace nocturna::views
