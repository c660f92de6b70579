/*
 * Turns requests for a range of days into queued schedule read and write jobs, and stores the days
 * units send back. Ranges are checked before anything changes. A read first marks its days as
 * requested and refreshes the open editor, then adds the job.
 */
#include "jobs/ScheduleStorage.h"

namespace nocturna {

namespace {

bool IsDayRange(int first, int last) {
    return first >= 0 && first <= last && last < kDaysPerYear;
}

}  // namespace

BUS_TASK* ScheduleStorage::ReadDays(BUS_LORA& unit, int first, int last) {
    if (queue_ == nullptr || !IsDayRange(first, last)) {
        return nullptr;
    }
    for (int day = first; day <= last; ++day) {
        unit.EditSchedule().SetState(static_cast<std::size_t>(day), DayState::ReadRequested);
    }
    if (editors_ != nullptr) {
        editors_->RefreshAll(unit);
    }
    return AddScheduleJob(unit, JobKind::ReadSchedule, first, last);
}

BUS_TASK* ScheduleStorage::WriteDays(const BUS_LORA& unit, int first, int last) {
    if (queue_ == nullptr || !IsDayRange(first, last)) {
        return nullptr;
    }
    return AddScheduleJob(unit, JobKind::WriteSchedule, first, last);
}

BUS_TASK* ScheduleStorage::AddScheduleJob(const BUS_LORA& unit, JobKind kind, int first, int last) {
    BUS_TASK& job = queue_->AddJob(unit.devEui, kind);
    job.day = static_cast<std::uint16_t>(first);
    // The job keeps an end that is one past the last day: days 3 to 5 give day 3 and endDay 6.
    job.endDay = static_cast<std::uint16_t>(last + 1);
    queue_->Describe(job);
    return &job;
}

void ScheduleStorage::StoreDay(BUS_LORA& unit, std::uint16_t day, const DayRecord& record) {
    // Day 366 and above are dropped before anything is stored, shown or passed on.
    if (day >= kDaysPerYear) {
        return;
    }
    unit.EditSchedule().SetDay(day, record);
    unit.EditSchedule().SetState(day, DayState::ReadFromUnit);
    if (editors_ != nullptr) {
        editors_->RefreshRow(unit, day);
    }
    answers_.OnScheduleDay(unit.devEui, day, record);
}

void ScheduleStorage::ResetSchedule(BUS_LORA& unit) {
    unit.ResetSchedule();
}

}  // namespace nocturna
