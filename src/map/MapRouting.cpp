/*
 * Turns each sink event into one call on the map objects: availability for gateways and stations,
 * links for a heard unit, and a refresh by DevEui for a changed one.
 */
#include "map/MapRouting.h"

namespace nocturna {

void MapRouting::GatewayHeard(std::string_view gatewayText) {
    objects_.SetStationAvailability(gatewayText, true);
}

void MapRouting::UnitHeard(const DevEui& devEui) {
    objects_.UpdateLinks(devEui);
}

void MapRouting::UnitChanged(BUS_LORA& unit) {
    objects_.RefreshUnit(unit.devEui);
}

void MapRouting::StationState(std::string_view upperIdText, bool onLine) {
    objects_.SetStationAvailability(upperIdText, onLine);
}

}  // namespace nocturna
