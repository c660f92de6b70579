// A unit's schedule editor without its window: the rows as day records, the rows that
// cannot be written, and the read and write jobs against a simulated unit behind the
// console's real command sender, router and decoder.

#include <gtest/gtest.h>

#include "jobs/JobFixture.h"
#include "schedule/DefaultSchedule.h"
#include "views/schedule/UnitScheduleEditing.h"
#include "views/schedule/UnitScheduleText.h"

namespace nocturna::views {
namespace {

using nocturna::testing::JobFixture;

// Builds one grid row from (time, level) text pairs, filling slots in order from index 0; slots
// past the last pair keep whatever a default-constructed DayCells holds, so callers pass no more
// pairs than a row has slots.
DayCells Cells(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    DayCells cells;
    std::size_t i = 0;
    for (const auto& [time, level] : pairs) {
        cells[i].time = time;
        cells[i].level = level;
        ++i;
    }
    return cells;
}

// Decodes a stored 15-byte day and checks that its three filled entries become cell text, while
// its two empty entries leave the remaining cells as a default row.
TEST(UnitScheduleTextTest, StoredDaysBecomeCells) {
    // 07:45:00-0, 16:51:00-255, 23:59:00-0 and two empty entries.
    const std::array<std::uint8_t, 15> bytes = {0x7E, 0x36, 0x00, 0x7A, 0x76, 0xFF, 0xA2, 0xA8,
                                                0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const DayCells cells = DayCellsOf(DayRecord::FromBytes(bytes));
    EXPECT_EQ(cells, Cells({{"07:45:00", "0"}, {"16:51:00", "255"}, {"23:59:00", "0"}}));
}

// One row of the validity table: a label printed on failure, the typed cells, and whether
// DayFromCells should accept them.
struct RowCase {
    const char* name;
    DayCells cells;
    bool valid;
};

// As this table checks, DayFromCells needs times that rise strictly, at least two entries and no
// blank row between entries. Any entry with a time must have a level of at most 255. A level
// without a time is ignored, "24:00" ends the day without failing it, and a blank level reads as
// 0.
TEST(UnitScheduleTextTest, RowsThatAreNoValidDay) {
    const RowCase cases[] = {
        {"evening then morning", Cells({{"18:00", "255"}, {"06:00", "0"}}), false},
        {"morning then evening", Cells({{"06:00", "0"}, {"18:00", "255"}}), true},
        {"a single entry", Cells({{"06:00", "0"}}), false},
        {"equal times", Cells({{"06:00", "0"}, {"06:00", "10"}}), false},
        {"a gap", Cells({{"06:00", "0"}, {"", ""}, {"18:00", "255"}}), false},
        {"level above 255", Cells({{"06:00", "0"}, {"18:00", "256"}}), false},
        {"level above 255 in a last entry",
         Cells({{"06:00", "0"}, {"18:00", "255"}, {"23:00", "300"}}), false},
        {"level above 255 without a time", Cells({{"06:00", "0"}, {"18:00", "255"}, {"", "300"}}),
         true},
        {"a time past midnight ends the day",
         Cells({{"06:00", "0"}, {"18:00", "255"}, {"24:00", "0"}}), true},
        {"no level reads 0", Cells({{"06:00", ""}, {"18:00", "255"}}), true},
    };
    for (const RowCase& c : cases) {
        EXPECT_EQ(DayFromCells(c.cells).has_value(), c.valid) << c.name;
    }
    // Times are normalised: "7:5" becomes 07:05:00 and "12:00:01" comes back as 12:00:00. An odd
    // second is dropped, while 23:59:58 in the write test survives unchanged.
    const auto day = DayFromCells(Cells({{"7:5", "10"}, {"12:00:01", "1"}}));
    ASSERT_TRUE(day.has_value());
    EXPECT_EQ(EntryText(day->entries[0]), "07:05:00-10");
    EXPECT_EQ(EntryText(day->entries[1]), "12:00:00-1") << "odd seconds are lost";
}

// The caption shows serial 12345, which is 0x3039, the end of the EUI. The messages must match
// exactly, including the space before "!" and before ")".
TEST(UnitScheduleTextTest, CaptionAndMessages) {
    BUS_LORA unit;
    unit.devEui = DevEuiFromText("0102030400003039");
    EXPECT_EQ(EditorCaption(unit), "Расписание БУС 12345 (0102030400003039)");
    EXPECT_EQ(WriteRowErrorText(5),
              "Строка номер 5 содержит ошибочные данные !\nЗапись строки не выполнена !");
    EXPECT_EQ(ManyUnitsQuestion(3),
              "Запись будет выполнена в несколько БУС (всего 3 ) !\nПродолжить ?");
    EXPECT_EQ(SelectedUnitsText(2), "Выбрано БУС: 2");
}

// Fixture with one simulated unit registered under kUnitText and an editor for it in year 2024.
// The constructor refreshes so the grid starts from the stored schedule.
class UnitEditingTest : public JobFixture {
  protected:
    // unit is declared before editing, so AddUnit runs before the editing object is built.
    UnitEditingTest()
        : unit(AddUnit(kUnitText)), editing(registry, schedules, Eui(kUnitText), 2024, &editors) {
        editing.RefreshAll();
    }

    // True only when every day index in the inclusive range is ReadFromUnit. Days are zero-based
    // while grid rows are one-based, so row r is day r-1.
    bool AllRead(int firstDay, int lastDay) {
        for (int day = firstDay; day <= lastDay; ++day) {
            if (Record().Schedule().State(static_cast<std::size_t>(day)) !=
                DayState::ReadFromUnit) {
                return false;
            }
        }
        return true;
    }

    SimulatedUnit& unit;
    UnitScheduleEditing editing;
};

// Row 1 shows day 0 and row 366 shows day 365. Blanking day 4 makes row 5 invalid.
TEST_F(UnitEditingTest, GridShowsTheStoredSchedule) {
    EXPECT_EQ(editing.Grid().Row(1), DayCellsOf(DefaultDay(0)));
    EXPECT_EQ(editing.Grid().Row(1)[1].time, "16:51:00");
    EXPECT_EQ(editing.Grid().Row(366), DayCellsOf(DefaultDay(365)));
    EXPECT_EQ(editing.StateOfRow(1), DayState::Default);
    EXPECT_TRUE(editing.IsStoredDayValid(1));
    Record().EditSchedule().SetDay(4, DayRecord{});  // no entry at all
    EXPECT_FALSE(editing.IsStoredDayValid(5));
}

// Three typed rows are stored, written to the simulated unit and awaited until each day is
// ReadFromUnit. The unit's own days must then match the typed text, including 23:59:58. 60'000 is
// the limit passed to RunUntil.
TEST_F(UnitEditingTest, WrittenDaysReachTheUnitAndComeBackWhenRead) {
    const std::array<DayCells, 3> typed = {
        Cells({{"06:00:00", "0"}, {"18:00:00", "255"}, {"23:00:00", "128"}}),
        Cells({{"05:30:00", "0"}, {"17:45:00", "200"}}),
        Cells({{"00:00:00", "10"},
               {"06:10:00", "0"},
               {"19:00:00", "255"},
               {"22:00:00", "90"},
               {"23:59:58", "0"}}),
    };
    for (int row = 1; row <= 3; ++row) {
        editing.Grid().SetRow(row, typed[static_cast<std::size_t>(row - 1)]);
    }
    // An empty result means no row in 1..3 was rejected.
    EXPECT_TRUE(editing.StoreRows({1, 3}).empty());
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(editing.StateOfRow(row), DayState::WrittenToSend) << row;
    }
    editing.WriteRows({1, 3});
    ASSERT_TRUE(RunUntil([&] { return AllRead(0, 2); }, 60'000));
    for (int day = 0; day <= 2; ++day) {
        EXPECT_EQ(DayCellsOf(unit.Day(day)), typed[static_cast<std::size_t>(day)]) << day;
    }

    // The console's copy goes back to the default; reading the rows brings the unit's days.
    editing.LoadDefault();
    // LoadDefault resets both the grid row and its state.
    EXPECT_EQ(editing.Grid().Row(2), DayCellsOf(DefaultDay(1)));
    EXPECT_EQ(editing.StateOfRow(2), DayState::Default);
    editing.ReadRows({1, 3});
    // Reading marks days ReadRequested at once, before the job has run.
    EXPECT_EQ(editing.StateOfRow(3), DayState::ReadRequested);
    ASSERT_TRUE(RunUntil([&] { return AllRead(0, 2); }, 60'000));
    // RefreshAll reloads the grid from the record before the comparison.
    editing.RefreshAll();
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(editing.Grid().Row(row), typed[static_cast<std::size_t>(row - 1)]) << row;
    }
}

// StoreRows accepts its range in either order and returns the one-based numbers of the rejected
// rows; here row 4 is stored and rows 5 and 6 are not. A rejected row leaves the record's day and
// state untouched and keeps the operator's text. A stored row is redrawn in normalised form. Level
// 300 is refused, not kept as 300 modulo 256, which is 44.
TEST_F(UnitEditingTest, InvalidRowsAreReportedAndLeftUnstored) {
    editing.Grid().SetRow(4, Cells({{"06:00", "0"}, {"18:00", "255"}}));
    editing.Grid().SetRow(5, Cells({{"18:00", "255"}, {"06:00", "0"}}));
    editing.Grid().SetRow(6, Cells({{"06:00", "0"}, {"18:00", "255"}, {"23:00", "300"}}));
    EXPECT_EQ(editing.StoreRows({6, 4}), (std::vector<int>{5, 6}));
    EXPECT_EQ(Record().Schedule().State(3), DayState::WrittenToSend);
    EXPECT_EQ(Record().Schedule().State(4), DayState::Default);
    EXPECT_EQ(Record().Schedule().Day(4), DefaultDay(4));
    EXPECT_EQ(Record().Schedule().Day(5), DefaultDay(5)) << "300 never wraps to level 44";
    EXPECT_EQ(editing.Grid().Row(5)[0].time, "18:00") << "the operator's text stays";
    EXPECT_EQ(editing.Grid().Row(4)[0].time, "06:00:00") << "a stored row is shown as stored";
}

// Adding the same unit twice, or the editor's own unit, returns false, which leaves three units
// selected. After the third is deleted from the registry, storing row 10 copies day 9 to the
// remaining added unit and reports entry (15000, 9) to the open editors. Writing then queues one
// job per registered unit, two in all.
TEST_F(UnitEditingTest, WritesGoToTheAddedUnitsStillInTheRegistry) {
    AddUnit(kOtherUnitText);
    const std::string third = "0102030400004e20";  // serial 20000
    AddUnit(third);
    EXPECT_TRUE(editing.AddUnit(Eui(kOtherUnitText)));
    EXPECT_TRUE(editing.AddUnit(Eui(third)));
    EXPECT_FALSE(editing.AddUnit(Eui(third)));
    EXPECT_FALSE(editing.AddUnit(Eui(kUnitText)));
    EXPECT_EQ(editing.SelectedUnits(), 3u);
    // IndexOf yields a signed index, which is cast for Delete.
    registry.Delete(static_cast<std::size_t>(registry.IndexOf(&Record(third))));

    editing.Grid().SetRow(10, Cells({{"04:00", "0"}, {"20:00", "255"}}));
    EXPECT_TRUE(editing.StoreRows({10, 10}).empty());
    EXPECT_EQ(Record(kOtherUnitText).Schedule().Day(9), Record().Schedule().Day(9));
    EXPECT_EQ(Record(kOtherUnitText).Schedule().State(9), DayState::WrittenToSend);
    EXPECT_NE(std::find(editors.rows.begin(), editors.rows.end(), std::make_pair(15000u, 9)),
              editors.rows.end())
        << "an open editor of the added unit shows the row";
    const std::size_t jobsBefore = tasks.Count();
    editing.WriteRows({10, 10});
    EXPECT_EQ(tasks.Count(), jobsBefore + 2) << "the deleted unit gets no job";
    ASSERT_TRUE(RunUntil(
        [&] { return Record(kOtherUnitText).Schedule().State(9) == DayState::ReadFromUnit; },
        60'000));
    EXPECT_EQ(DayCellsOf(units[kOtherUnitText]->Day(9)),
              Cells({{"04:00:00", "0"}, {"20:00:00", "255"}}));
}

// ReadInterval queues nothing when the first bound is not before the second; (4, 6) queues a
// single job, marks state 4 and leaves state 7 at Default. ClearMarks over rows 1..366 returns
// state 200 to Default, and ReadAll marks days 0 through 365.
TEST_F(UnitEditingTest, ReadRangesFollowTheDialogRules) {
    const std::size_t before = tasks.Count();
    editing.ReadInterval(5, 4);
    editing.ReadInterval(5, 5);
    EXPECT_EQ(tasks.Count(), before) << "only a first date before the second reads";
    editing.ReadInterval(4, 6);
    EXPECT_EQ(tasks.Count(), before + 1);
    EXPECT_EQ(Record().Schedule().State(4), DayState::ReadRequested);
    EXPECT_EQ(Record().Schedule().State(7), DayState::Default);
    editing.ReadDay(200);
    EXPECT_EQ(Record().Schedule().State(200), DayState::ReadRequested);
    editing.ClearMarks({1, 366});
    EXPECT_EQ(Record().Schedule().State(200), DayState::Default);
    editing.ReadAll();
    EXPECT_EQ(Record().Schedule().State(0), DayState::ReadRequested);
    EXPECT_EQ(Record().Schedule().State(365), DayState::ReadRequested);
}

// With the registry emptied, Unit() is null, and the read, store and write calls queue no job and
// change no state. StoreRows still reports no rejected row.
TEST_F(UnitEditingTest, AUnitGoneFromTheRegistryIsLeftAlone) {
    registry.Clear();
    EXPECT_EQ(editing.Unit(), nullptr);
    const std::size_t before = tasks.Count();
    editing.ReadAll();
    editing.Grid().SetRow(1, Cells({{"06:00", "0"}, {"18:00", "255"}}));
    EXPECT_TRUE(editing.StoreRows({1, 1}).empty());
    editing.WriteRows({1, 1});
    EXPECT_EQ(tasks.Count(), before);
    EXPECT_EQ(editing.StateOfRow(1), DayState::Default);
}

}  // namespace
}  // namespace nocturna::views
