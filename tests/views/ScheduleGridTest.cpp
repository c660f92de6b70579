/*
 * Checks the day-of-year schedule grid and its CSV text. The grid has a header row and 366 day
 * rows. Each day row holds a row number, ten entry cells read as five time/value pairs, and a date
 * taken from the grid's year. Only entry cells take edits, and the unit reader empties them before
 * it fills rows from the text.
 */
#include "views/schedule/ScheduleGrid.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "views/schedule/ScheduleCsv.h"

namespace nocturna::views {
namespace {

TEST(ScheduleGridTest, HeaderRowNamesTheColumns) {
    // Odd columns 1 to 9 are headed by time k and even columns 2 to 10 by the grid's label with k;
    // the last column, which holds the date in day rows, has an empty header.
    const ScheduleGrid unit("DIMM", 2024);
    const std::vector<std::string> expected = {"№",      "Время 1", "DIMM 1", "Время 2",
                                               "DIMM 2", "Время 3", "DIMM 3", "Время 4",
                                               "DIMM 4", "Время 5", "DIMM 5", ""};
    EXPECT_EQ(unit.AllRows().front(), expected);
    const ScheduleGrid relay("Вкл", 2024);
    EXPECT_EQ(relay.Cell(0, 2), "Вкл 1");
    EXPECT_EQ(relay.Cell(0, 10), "Вкл 5");
}

struct DateCase {
    int row;
    int year;
    const char* date;
};

TEST(ScheduleGridTest, DateColumnInLeapAndCommonYears) {
    // Row n is day n of the year. In 2024 the leap day takes row 60 and pushes 31 December to row
    // 366, while in 2023 row 366 has no day and shows nothing.
    const DateCase cases[] = {
        {1, 2023, "1 января"},     {31, 2023, "31 января"},   {32, 2023, "1 февраля"},
        {59, 2023, "28 февраля"},  {60, 2023, "1 марта"},     {60, 2024, "29 февраля"},
        {61, 2024, "1 марта"},     {135, 2023, "15 мая"},     {365, 2023, "31 декабря"},
        {365, 2024, "30 декабря"}, {366, 2024, "31 декабря"}, {366, 2023, ""},
        {366, 2025, ""},
    };
    for (const DateCase& c : cases) {
        const ScheduleGrid grid("DIMM", c.year);
        EXPECT_EQ(grid.Cell(c.row, kDateColumn), c.date) << c.row << " in " << c.year;
    }
}

// SetCell changes only columns 1 to 10 of rows 1 to 366. Writes to the header, to column 0, to the
// date column 11 or to row 367 are dropped, and row 367 reads as an empty string.
TEST(ScheduleGridTest, OnlyEntryCellsOfDayRowsChange) {
    ScheduleGrid grid("DIMM", 2024);
    grid.SetCell(5, 3, "07:00");
    grid.SetCell(0, 3, "header");
    grid.SetCell(5, 0, "99");
    grid.SetCell(5, 11, "date");
    grid.SetCell(367, 3, "beyond");
    EXPECT_EQ(grid.Cell(5, 3), "07:00");
    EXPECT_EQ(grid.Cell(0, 3), "Время 2");
    EXPECT_EQ(grid.Cell(5, 0), "5");
    EXPECT_EQ(grid.Cell(5, 11), "5 января");
    EXPECT_EQ(grid.Cell(367, 3), "");
    grid.ClearEntries();
    EXPECT_EQ(grid.Cell(5, 3), "");
    EXPECT_EQ(grid.Cell(5, 0), "5");
}

TEST(ScheduleCsvTest, RoundTripKeepsEveryEntryCell) {
    ScheduleGrid grid("DIMM", 2024);
    for (int row = 1; row <= 366; ++row) {
        for (int column = 1; column <= 10; ++column) {
            if ((row + column) % 3 != 0) {  // some cells stay empty
                grid.SetCell(row, column, std::to_string(row) + ":" + std::to_string(column));
            }
        }
    }
    // The same text is read back as a unit schedule and as a relay schedule; the relay grid has
    // another header label, so only its day rows are compared.
    const std::string text = ScheduleCsvText(grid);
    ScheduleGrid again("DIMM", 2024);
    ReadUnitCsv(again, text);
    EXPECT_EQ(again.AllRows(), grid.AllRows());
    ScheduleGrid relay("Вкл", 2024);
    ReadRelayCsv(relay, text);
    EXPECT_EQ(relay.DayRows(), grid.DayRows());
}

TEST(ScheduleCsvTest, LinesAreTheRowNumberAndTenCellsEachFollowedBySemicolon) {
    ScheduleGrid grid("DIMM", 2024);
    grid.SetCell(2, 1, "07:45:00");
    grid.SetCell(2, 2, "0");
    const std::string text = ScheduleCsvText(grid);
    const std::string empty(11, ';');  // eleven fields, each followed by ';'
    // Row 2 shows the layout: the row number, two filled and eight empty cells, each closed by
    // ';', and every line ending in CR LF, the last one included, so there are 366 line feeds.
    EXPECT_TRUE(text.starts_with("1" + empty + "\r\n2;07:45:00;0;" + std::string(8, ';') + "\r\n3" +
                                 empty + "\r\n"));
    EXPECT_TRUE(text.ends_with("\r\n366" + empty + "\r\n"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 366);
}

TEST(ScheduleCsvTest, UnitCsvSkipsLinesOutsideTheDayRows) {
    ScheduleGrid grid("DIMM", 2024);
    grid.SetCell(9, 1, "stale");  // cleared by any reading
    // Rows 0, 367, 400 and -1 and a non-numeric row are skipped; the final line is read without a
    // line end, and its level is taken without a closing ';'.
    ReadUnitCsv(grid,
                "0;00:00:00;1;\r\n"
                "367;01:00:00;2;\r\n"
                "400;02:00:00;3;\n"
                "-1;03:00:00;4;\r"
                "x;04:00:00;5;\r\n"
                "3;05:00:00;6;07:00:00;7;08:00:00;8;09:00:00;9;10:00:00;10;11:00:00;11\r\n"
                "366;23:00:00;255");
    EXPECT_EQ(grid.Cell(9, 1), "");
    EXPECT_EQ(grid.Row(3)[0].time, "05:00:00");
    EXPECT_EQ(grid.Row(3)[4].level, "10");
    EXPECT_EQ(grid.Cell(3, 11), "3 января") << "fields past the tenth are not read";
    EXPECT_EQ(grid.Row(366)[0].time, "23:00:00");
    EXPECT_EQ(grid.Row(366)[0].level, "255");
    for (int row : {1, 2, 365}) {
        EXPECT_EQ(grid.Cell(row, 1), "") << row;
    }
}

TEST(ScheduleCsvTest, RelayCsvDropsATimeFieldCutByTheLineEnd) {
    ScheduleGrid grid("Вкл", 2024);
    // A time is taken only when its ';' follows, but a state is taken at the line end: row 3 keeps
    // 07:30:00 and 0, while row 5 keeps its state and loses 19:00:00.
    ReadRelayCsv(grid,
                 "3;07:30:00;0\r\n4;07:30:00\r\n5;06:00:00;1;19:00:00\n0;01:00:00;1;\n"
                 "367;01:00:00;1;\n12 no separator\n");
    EXPECT_EQ(grid.Cell(3, 1), "07:30:00");
    EXPECT_EQ(grid.Cell(3, 2), "0");
    EXPECT_EQ(grid.Cell(3, 3), "");
    EXPECT_EQ(grid.Cell(4, 1), "") << "a time without its ';' is not taken";
    EXPECT_EQ(grid.Cell(5, 2), "1");
    EXPECT_EQ(grid.Cell(5, 3), "");
    EXPECT_EQ(grid.Cell(12, 1), "");
}

TEST(ScheduleCsvTest, RelayCsvReadsAtMost256CharactersOfALine) {
    ScheduleGrid grid("Вкл", 2024);
    const std::string padding(240, ' ');
    // 2 + 240 + 9 characters come before the state field, so only 5 of its 6 digits fit.
    const std::string line = "7;" + padding + "06:00:00;123456";
    ASSERT_EQ(line.size(), 257u);
    ReadRelayCsv(grid, line);
    // The leading spaces stay in the time cell, so the reader does not trim fields.
    EXPECT_EQ(grid.Cell(7, 1), padding + "06:00:00");
    EXPECT_EQ(grid.Cell(7, 2), "12345");
}

}  // namespace
}  // namespace nocturna::views
