#pragma once

#include <cstdint>
#include <optional>

#include "lbs/LbsSchedule.h"
#include "lbs/LoraBaseStationList.h"
#include "lbs/StationPublisher.h"
#include "storage/Clock.h"

namespace nocturna {

// The state relay schedule asks for at second `second` of day `day` (0 = 1 January): the
// latest valid point of the day at or before that second; before the day's first point, the
// last valid point of the day before (day 365 before day 0). None, and the relay is left
// alone, when the day has no valid point, or it is too early and the day before has none.
std::optional<bool> RelayTarget(const RelaySchedule& schedule, int day, std::int32_t second);

// Drives the relays the operator put under the console's schedule: once a second, every such
// relay of every station on line whose reported state differs from its schedule is switched.
// The reported state is set at once, so the command goes out once per change, and again
// only after the station reports the old state anew.
class RelayAutomation {
  public:
    RelayAutomation(LORA_BASE_STATION_LIST& stations, StationPublisher& publisher,
                    const Clock& clock);

    // The one-second tick: runs at the clock's local time.
    void Tick() { Run(clock_.LocalNow()); }
    void Run(const LocalDateTime& now);

  private:
    void RunRelay(LORA_BASE_STATION& station, int relay, int day, std::int32_t second);

    LORA_BASE_STATION_LIST& stations_;
    StationPublisher& publisher_;
    const Clock& clock_;
};

}  // namespace nocturna
