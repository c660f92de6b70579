#pragma once

#include <string_view>

#include "device/LinkSinks.h"
#include "lbs/StationSinks.h"
#include "map/MapObjects.h"

namespace nocturna {

// What the router, the uplink decoder and the station routing tell the map, passed to its
// objects: the map window plugs this into the sinks while it is open.
class MapRouting final : public MapSink, public StationMapSink {
  public:
    explicit MapRouting(MapObjects& objects) : objects_(objects) {}

    // A gateway that heard a unit is available.
    void GatewayHeard(std::string_view gatewayText) override;
    // The unit's links follow its receptions.
    void UnitHeard(const DevEui& devEui) override;
    // The unit's object shows its new state.
    void UnitChanged(BUS_LORA& unit) override;
    // A station's own report of its state.
    void StationState(std::string_view upperIdText, bool onLine) override;

  private:
    MapObjects& objects_;
};

}  // namespace nocturna
