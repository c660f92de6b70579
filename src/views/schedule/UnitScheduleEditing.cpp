/*
 * Implements the unit schedule editor over the registry and the storage jobs. Each call finds the
 * unit again through Unit(). Once the unit has left the registry, the read, store and write calls
 * do nothing, and the row queries return defaults. Row ranges go through Clamped, and rows map to
 * day indices by DayOfRow. StoreRows turns grid rows into day records with DayFromCells, stores
 * them into the added units and then into the unit, marks the days and redraws them. WriteRows
 * starts the storage write jobs for the same range.
 */
#include "views/schedule/UnitScheduleEditing.h"

#include <algorithm>

#include "views/schedule/UnitScheduleText.h"

namespace nocturna::views {
namespace {

// Orders and bounds a selection: {10, 5} becomes {5, 10}, and {400, 0} becomes {1, 366}.
RowRange Clamped(RowRange rows) {
    return {std::clamp(std::min(rows.first, rows.last), kFirstDayRow, kLastDayRow),
            std::clamp(std::max(rows.first, rows.last), kFirstDayRow, kLastDayRow)};
}

}  // namespace

// editors may be null; StoreRows then tells no other editor.
UnitScheduleEditing::UnitScheduleEditing(BUS_LORA_LIST& registry, ScheduleStorage& storage,
                                         const DevEui& unit, int year, ScheduleEditors* editors)
    : registry_(registry),
      storage_(storage),
      editors_(editors),
      unit_(unit),
      grid_(kLevelHeader, year) {}

BUS_LORA* UnitScheduleEditing::Find(const DevEui& unit) const {
    return registry_.FindByDevEUI(unit);
}

BUS_LORA* UnitScheduleEditing::Unit() const {
    return Find(unit_);
}

bool UnitScheduleEditing::AddUnit(const DevEui& unit) {
    // Linear search; a repeated DevEUI is not added, so each unit gets at most one write per row.
    if (unit == unit_ || std::find(added_.begin(), added_.end(), unit) != added_.end()) {
        return false;
    }
    added_.push_back(unit);
    return true;
}

// Resolved on every call, so an added unit that has left the registry is dropped here without
// being removed from added_.
std::vector<BUS_LORA*> UnitScheduleEditing::AddedUnitsPresent() const {
    std::vector<BUS_LORA*> present;
    for (const DevEui& unit : added_) {
        if (BUS_LORA* record = Find(unit)) {
            present.push_back(record);
        }
    }
    return present;
}

void UnitScheduleEditing::RefreshAll() {
    // Cleared first, so the grid ends empty when the unit is gone, because RefreshRow then sets
    // nothing.
    grid_.ClearEntries();
    for (int day = 0; day < kDaysPerYear; ++day) {
        RefreshRow(day);
    }
}

void UnitScheduleEditing::RefreshRow(int day) {
    const BUS_LORA* unit = Unit();
    if (unit != nullptr && day >= 0 && day < kDaysPerYear) {
        grid_.SetRow(RowOfDay(day),
                     DayCellsOf(unit->Schedule().Day(static_cast<std::size_t>(day))));
    }
}

DayState UnitScheduleEditing::StateOfRow(int row) const {
    const BUS_LORA* unit = Unit();
    if (unit == nullptr || !IsDayRow(row)) {
        return DayState::Default;
    }
    return unit->Schedule().State(static_cast<std::size_t>(DayOfRow(row)));
}

bool UnitScheduleEditing::IsStoredDayValid(int row) const {
    const BUS_LORA* unit = Unit();
    if (unit == nullptr || !IsDayRow(row)) {
        return true;
    }
    return IsValidDay(unit->Schedule().Day(static_cast<std::size_t>(DayOfRow(row))));
}

void UnitScheduleEditing::ReadRows(RowRange rows) {
    rows = Clamped(rows);
    if (BUS_LORA* unit = Unit()) {
        // The clamped rows become inclusive day indices: rows 1 to 31 give days 0 to 30.
        storage_.ReadDays(*unit, DayOfRow(rows.first), DayOfRow(rows.last));
    }
}

void UnitScheduleEditing::ReadAll() {
    ReadRows({kFirstDayRow, kLastDayRow});
}

void UnitScheduleEditing::ReadInterval(int fromDay, int toDay) {
    BUS_LORA* unit = Unit();
    // Equal or reversed days start no job; ReadDay covers a single day.
    if (unit != nullptr && fromDay < toDay) {
        storage_.ReadDays(*unit, fromDay, toDay);
    }
}

void UnitScheduleEditing::ReadDay(int day) {
    if (BUS_LORA* unit = Unit()) {
        storage_.ReadDays(*unit, day, day);
    }
}

std::vector<int> UnitScheduleEditing::StoreRows(RowRange rows) {
    rows = Clamped(rows);
    std::vector<int> errors;
    BUS_LORA* unit = Unit();
    if (unit == nullptr) {
        return errors;
    }
    // Looked up once, so every row of this call goes to the same set of added units.
    const std::vector<BUS_LORA*> added = AddedUnitsPresent();
    for (int row = rows.first; row <= rows.last; ++row) {
        const std::optional<DayRecord> day = DayFromCells(grid_.Row(row));
        // A bad row is only recorded; the rows after it are still stored.
        if (!day) {
            errors.push_back(row);
            continue;
        }
        const auto index = static_cast<std::size_t>(DayOfRow(row));
        // The added units get the day first, and their open editors redraw that day's row.
        for (BUS_LORA* each : added) {
            each->EditSchedule().SetDay(index, *day);
            each->EditSchedule().SetState(index, DayState::WrittenToSend);
            if (editors_ != nullptr) {
                editors_->RefreshRow(*each, DayOfRow(row));
            }
        }
        unit->EditSchedule().SetDay(index, *day);
        unit->EditSchedule().SetState(index, DayState::WrittenToSend);
        // Redrawn from the stored record, so the cells show the parsed form: a level typed as " 7"
        // comes back as "7".
        RefreshRow(DayOfRow(row));
    }
    return errors;
}

void UnitScheduleEditing::WriteRows(RowRange rows) {
    rows = Clamped(rows);
    BUS_LORA* unit = Unit();
    if (unit == nullptr) {
        return;
    }
    // Sends what the units hold for these days; the grid is not read here, so only rows already
    // stored reach the units.
    storage_.WriteDays(*unit, DayOfRow(rows.first), DayOfRow(rows.last));
    for (BUS_LORA* each : AddedUnitsPresent()) {
        storage_.WriteDays(*each, DayOfRow(rows.first), DayOfRow(rows.last));
    }
}

// Only the editor's own unit loses its marks; the added units keep theirs.
void UnitScheduleEditing::ClearMarks(RowRange rows) {
    rows = Clamped(rows);
    if (BUS_LORA* unit = Unit()) {
        for (int row = rows.first; row <= rows.last; ++row) {
            unit->EditSchedule().SetState(static_cast<std::size_t>(DayOfRow(row)),
                                          DayState::Default);
        }
    }
}

void UnitScheduleEditing::LoadDefault() {
    if (BUS_LORA* unit = Unit()) {
        ScheduleStorage::ResetSchedule(*unit);
        RefreshAll();
    }
}

}  // namespace nocturna::views
