#pragma once

#include <cstdint>

#include "device/BusLora.h"
#include "device/JobHooks.h"
#include "jobs/BusTaskList.h"

namespace nocturna {

// The open schedule editors: each call reaches the unit's editor window when one is open
// and does nothing otherwise.
class ScheduleEditors {
  public:
    virtual ~ScheduleEditors() = default;
    virtual void RefreshRow(const BUS_LORA& unit, int day) = 0;
    virtual void RefreshAll(const BUS_LORA& unit) = 0;
};

// Moves schedule days between the units and their copies in the registry: read and write
// jobs for a range of days, and the days units send back (item 7).
class ScheduleStorage final : public ScheduleStore {
  public:
    // The queue takes the read and write jobs and hears of every day stored.
    explicit ScheduleStorage(BUS_TASK_LIST& jobs, ScheduleEditors* editors = nullptr)
        : answers_(jobs), queue_(&jobs), editors_(editors) {}
    // Stores the days units send and tells `answers`; without a queue no job can be made,
    // so ReadDays and WriteDays do nothing.
    explicit ScheduleStorage(JobHooks& answers, ScheduleEditors* editors = nullptr)
        : answers_(answers), queue_(nullptr), editors_(editors) {}

    void SetEditors(ScheduleEditors* editors) { editors_ = editors; }

    // Days first..last; nothing unless 0 <= first <= last <= 365 and there is a queue. Marks
    // the days as requested and creates one read job for the range.
    BUS_TASK* ReadDays(BUS_LORA& unit, int first, int last);
    // One write job for the range, same rule; the days must already be in the record.
    BUS_TASK* WriteDays(const BUS_LORA& unit, int first, int last);
    // A day the unit sent: kept as read from the unit, shown, and the unit's schedule jobs
    // move on. Days above 365 change nothing.
    void StoreDay(BUS_LORA& unit, std::uint16_t day, const DayRecord& record) override;
    // The built-in schedule, every day unmarked.
    static void ResetSchedule(BUS_LORA& unit);

  private:
    BUS_TASK* AddScheduleJob(const BUS_LORA& unit, JobKind kind, int first, int last);

    JobHooks& answers_;
    BUS_TASK_LIST* queue_;
    ScheduleEditors* editors_;
};

}  // namespace nocturna
