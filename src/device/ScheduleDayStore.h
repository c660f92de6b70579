#pragma once

#include "device/JobHooks.h"

namespace nocturna {

// Keeps the days a unit sends back in its record and lets the schedule jobs move on.
class ScheduleDayStore final : public ScheduleStore {
  public:
    // jobs may be null while there is no job queue.
    explicit ScheduleDayStore(JobHooks* jobs) : jobs_(jobs) {}

    void StoreDay(BUS_LORA& unit, std::uint16_t day, const DayRecord& record) override;

  private:
    JobHooks* jobs_;
};

}  // namespace nocturna
