#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "device/BusLora.h"
#include "device/BusLoraList.h"
#include "jobs/ScheduleStorage.h"
#include "views/schedule/ScheduleGrid.h"

namespace nocturna::views {

// A run of day rows the operator selected, rows 1 to 366.
struct RowRange {
    int first = kFirstDayRow;
    int last = kFirstDayRow;
};

// What one unit's schedule editor does, without the window: it keeps the grid the operator
// edits, fills it from the unit's stored schedule, stores the rows the operator writes and
// starts the read and write jobs. The unit (and every unit added from the map) is looked up
// in the registry by its DevEUI each time, so a unit that has left the registry is simply
// skipped.
class UnitScheduleEditing {
  public:
    // editors: the open editors of other units, told when a write stores days in their unit.
    UnitScheduleEditing(BUS_LORA_LIST& registry, ScheduleStorage& storage, const DevEui& unit,
                        int year, ScheduleEditors* editors = nullptr);

    const DevEui& UnitId() const { return unit_; }
    // Null once the unit has left the registry.
    BUS_LORA* Unit() const;

    ScheduleGrid& Grid() { return grid_; }
    const ScheduleGrid& Grid() const { return grid_; }

    // Units the same writes also go to. The editor's own unit and a unit already added are
    // not added again; false then.
    bool AddUnit(const DevEui& unit);
    // The editor's unit and the added ones.
    std::size_t SelectedUnits() const { return 1 + added_.size(); }

    // The entry cells of every row, or of one day, from the stored schedule.
    void RefreshAll();
    void RefreshRow(int day);

    // How a row shows its day: the day's state, and whether its stored record is a valid
    // day. A row of a unit no longer in the registry reads as a default, valid day.
    DayState StateOfRow(int row) const;
    bool IsStoredDayValid(int row) const;

    // Read jobs for the days of the rows, for all days, for the days from `from` to `to`
    // (only when from < to), for one day.
    void ReadRows(RowRange rows);
    void ReadAll();
    void ReadInterval(int fromDay, int toDay);
    void ReadDay(int day);

    // Every row of the range that holds a valid day is stored in the unit and in every added
    // unit still in the registry, as written by the operator (state 2), and shown again; the
    // rows that do not are left unstored and returned in order.
    std::vector<int> StoreRows(RowRange rows);
    // One write job for the range into the unit and one into each added unit still there.
    void WriteRows(RowRange rows);

    // The rows' days lose their marks (state 0).
    void ClearMarks(RowRange rows);
    // The built-in schedule, every day unmarked, then the grid from it.
    void LoadDefault();

  private:
    BUS_LORA* Find(const DevEui& unit) const;
    std::vector<BUS_LORA*> AddedUnitsPresent() const;

    BUS_LORA_LIST& registry_;
    ScheduleStorage& storage_;
    ScheduleEditors* editors_;
    DevEui unit_;
    std::vector<DevEui> added_;
    ScheduleGrid grid_;
};

}  // namespace nocturna::views
