/*
 * Checks the schedule's column tools on single cells and on a whole ScheduleGrid. Times shift
 * around the clock, so the result always stays within one day, and values shift but stay clamped
 * to 0–255. Typed amounts are read leniently. On the grid, a column counts as a time or value
 * column by what its day-1 cell holds. Shift, fill and paste return whether they changed anything,
 * or how many cells, and leave the day-number column 0, the date column 11 and header row 0 alone.
 */
#include "views/schedule/ColumnTools.h"

#include <gtest/gtest.h>

namespace nocturna::views {
namespace {

struct TimeShiftCase {
    const char* cell;
    std::int64_t seconds;
    const char* shifted;  // null: the cell holds no time and stays
};

TEST(ColumnToolsTest, TimeShiftsWrapAroundMidnight) {
    // A result drops the leading zero of the hour and drops the seconds when they are zero
    // ("0:30", yet "0:00:10"); the shift is taken modulo a day, so 86400+60 moves by one minute
    // and minus three days changes nothing; " 7:5 " is still read as 7:05.
    const TimeShiftCase cases[] = {
        {"23:30:00", 3600, "0:30"},
        {"10:00:15", 3600, "11:00:15"},
        {"00:10:00", -1200, "23:50"},
        {"00:00:10", -20, "23:59:50"},
        {"23:59:50", 20, "0:00:10"},
        {"07:45:00", 1, "7:45:01"},
        {"07:45", 0, "7:45"},
        {" 7:5 ", 60, "7:06"},
        {"12:00:00", 86400 + 60, "12:01"},
        {"12:00:00", -3 * 86400, "12:00"},
        {"", 3600, nullptr},
        {"255", 3600, nullptr},
        {"ab", 10, nullptr},
    };
    for (const TimeShiftCase& c : cases) {
        const auto shifted = ShiftedTimeText(c.cell, c.seconds);
        if (c.shifted == nullptr) {
            EXPECT_FALSE(shifted.has_value()) << c.cell;
        } else {
            ASSERT_TRUE(shifted.has_value()) << c.cell;
            EXPECT_EQ(*shifted, c.shifted) << c.cell << " by " << c.seconds;
        }
    }
}

struct ValueShiftCase {
    const char* cell;
    std::int64_t delta;
    const char* shifted;
};

TEST(ColumnToolsTest, ValueShiftsStayWithin0And255) {
    // Results clamp: 250+10 gives 255 and "300" gives 255 even with no shift; leading digits are
    // kept ("12abc"+1 gives 13) and no digits count as 0; empty and blank cells stay as they are;
    // a huge negative delta or a 20-digit number clamps without overflowing.
    const ValueShiftCase cases[] = {
        {"250", 10, "255"},
        {"5", -10, "0"},
        {"100", 1, "101"},
        {"0", -1, "0"},
        {"300", 0, "255"},
        {"12abc", 1, "13"},
        {"abc", 4, "4"},
        {"", 10, ""},
        {"  ", 10, "  "},
        {"1", -9'223'372'036'854'775'807LL, "0"},
        {"99999999999999999999", 1, "255"},
    };
    for (const ValueShiftCase& c : cases) {
        EXPECT_EQ(ShiftedValueText(c.cell, c.delta), c.shifted) << c.cell << " by " << c.delta;
    }
}

TEST(ColumnToolsTest, TypedAmountsAreReadLeniently) {
    // Leading spaces and trailing text such as a unit are ignored; no number gives 0.
    EXPECT_EQ(TypedAmount("3600"), 3600);
    EXPECT_EQ(TypedAmount(" 20 s"), 20);
    EXPECT_EQ(TypedAmount("-5"), -5);
    EXPECT_EQ(TypedAmount("abc"), 0);
    EXPECT_EQ(TypedAmount(""), 0);
}

class ColumnGridTest : public ::testing::Test {
  protected:
    ColumnGridTest() {
        grid.SetCell(1, 1, "23:30:00");
        grid.SetCell(1, 2, "250");
        grid.SetCell(2, 1, "10:00:15");
        grid.SetCell(2, 2, "5");
        grid.SetCell(3, 1, "not a time");
    }

    // 2024 is a leap year, so day rows run from 1 to 366; the name shows up in the column headers
    // ("DIMM 2" above column 4).
    ScheduleGrid grid{"DIMM", 2024};
};

TEST_F(ColumnGridTest, TimeShiftChangesOnlyCellsHoldingATime) {
    // Returns the number of cells changed: rows 1 and 2, while the text in row 3 is skipped.
    EXPECT_EQ(ShiftTimeColumn(grid, 1, 3600), 2);
    EXPECT_EQ(grid.Cell(1, 1), "0:30");
    EXPECT_EQ(grid.Cell(2, 1), "11:00:15");
    EXPECT_EQ(grid.Cell(3, 1), "not a time");
    EXPECT_EQ(grid.Cell(4, 1), "");
    EXPECT_EQ(ShiftTimeColumn(grid, 2, 3600), 0) << "levels are no times";
    EXPECT_EQ(grid.Cell(1, 2), "250");
}

TEST_F(ColumnGridTest, ValueShiftOnATimeColumnDoesNothing) {
    // Refused on a time column. Clamping loses information: 250+10 stores 255, and −10 then gives
    // 245, not 250.
    EXPECT_FALSE(ShiftValueColumn(grid, 1, 10));
    EXPECT_EQ(grid.Cell(1, 1), "23:30:00");
    EXPECT_EQ(grid.Cell(3, 1), "not a time");
    EXPECT_TRUE(ShiftValueColumn(grid, 2, 10));
    EXPECT_EQ(grid.Cell(1, 2), "255");
    EXPECT_EQ(grid.Cell(2, 2), "15");
    EXPECT_EQ(grid.Cell(3, 2), "") << "an empty entry stays empty";
    EXPECT_TRUE(ShiftValueColumn(grid, 2, -10));
    EXPECT_EQ(grid.Cell(1, 2), "245");
    EXPECT_EQ(grid.Cell(2, 2), "5");
}

TEST_F(ColumnGridTest, TimeColumnsStayTimesWhenTheirFirstDayIsEmpty) {
    // The default schedule leaves the later time columns empty on day 1; times the operator
    // typed there on other days are no values.
    grid.SetCell(2, 5, "18:00:00");
    // Later cells holding a time or a number do not change how a column is classed, since only day
    // 1 counts.
    grid.SetCell(3, 5, "7");
    for (int column : {3, 5, 7, 9}) {
        ASSERT_EQ(grid.Cell(1, column), "") << column;
        EXPECT_FALSE(HoldsValues(grid, column)) << column;
        EXPECT_FALSE(ShiftValueColumn(grid, column, 10)) << column;
    }
    EXPECT_EQ(grid.Cell(2, 5), "18:00:00");
    EXPECT_EQ(grid.Cell(3, 5), "7");
    for (int column : {4, 6, 8, 10}) {
        EXPECT_TRUE(HoldsValues(grid, column)) << column;
    }
    grid.SetCell(1, 4, "12:00");
    EXPECT_FALSE(HoldsValues(grid, 4)) << "a value column whose first day holds a time";
    EXPECT_FALSE(HoldsValues(grid, 0));
    EXPECT_FALSE(HoldsValues(grid, 11));
}

TEST_F(ColumnGridTest, FillAndPasteReachEveryDayRowOfEntryColumnsOnly) {
    // Fill reaches every day row up to 366 and refuses columns 0 and 11, whose day numbers, dates
    // and header stay unchanged.
    EXPECT_TRUE(FillColumn(grid, 4, "0"));
    for (int row : {1, 2, 183, 366}) {
        EXPECT_EQ(grid.Cell(row, 4), "0") << row;
    }
    EXPECT_FALSE(FillColumn(grid, 0, "x"));
    EXPECT_FALSE(FillColumn(grid, 11, "x"));
    EXPECT_EQ(grid.Cell(7, 0), "7");
    EXPECT_EQ(grid.Cell(0, 4), "DIMM 2");

    // Column 1 is copied row for row into column 9; pasting onto itself, from column 0 or into
    // column 11 is refused.
    EXPECT_TRUE(PasteColumn(grid, 1, 9));
    EXPECT_EQ(grid.Cell(1, 9), "23:30:00");
    EXPECT_EQ(grid.Cell(2, 9), "10:00:15");
    EXPECT_EQ(grid.Cell(366, 9), "");
    EXPECT_FALSE(PasteColumn(grid, 1, 1));
    EXPECT_FALSE(PasteColumn(grid, 0, 3));
    EXPECT_FALSE(PasteColumn(grid, 3, 11));
    EXPECT_EQ(grid.Cell(5, 11), "5 января");
}

}  // namespace
}  // namespace nocturna::views
