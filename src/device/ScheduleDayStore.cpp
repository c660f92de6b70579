/*
 * Writes one day a unit sent back into its schedule, marks that day as read from the unit, and
 * tells the job queue when there is one.
 */
#include "device/ScheduleDayStore.h"

#include "device/BusLora.h"

namespace nocturna {

void ScheduleDayStore::StoreDay(BUS_LORA& unit, std::uint16_t day, const DayRecord& record) {
    // A day number past the year's table is dropped without a trace, so the schedule arrays are
    // never indexed out of range and no job is told.
    if (day >= kDaysPerYear) {
        return;
    }
    unit.schedule[day] = record;
    unit.dayStates[day] = DayState::ReadFromUnit;
    if (jobs_ != nullptr) {
        jobs_->OnScheduleDay(unit.devEui, day);
    }
}

}  // namespace nocturna
