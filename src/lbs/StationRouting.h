#pragma once

#include <functional>
#include <string_view>

#include "lbs/LoraBaseStationList.h"
#include "lbs/StationSinks.h"

namespace nocturna {

// The message router's branch for "lbs/" topics: the registry reads the message, then the
// windows that are open hear of the station it touched. A message the registry refuses
// reaches none of them, not even a schedule window waiting for exactly that topic.
class StationRouting {
  public:
    using Handler = std::function<void(std::string_view topic, std::string_view payload)>;

    // The sinks are read at every message, so windows may come and go meanwhile.
    StationRouting(LORA_BASE_STATION_LIST& stations, const StationSinks& sinks);

    void HandleMessage(std::string_view topic, std::string_view payload);
    // For MessageRouter::Context::stations; valid while this object lives.
    Handler AsHandler();

  private:
    LORA_BASE_STATION_LIST& stations_;
    const StationSinks& sinks_;
};

}  // namespace nocturna
