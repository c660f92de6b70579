#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "device/BusLora.h"
#include "storage/SettingsCatalogue.h"

namespace nocturna {

// What a unit object shows after a refresh: its state (0 unavailable, 1 on, 2 off) and the
// hint text under the mouse.
struct UnitAppearance {
    int state = 0;
    std::string hint;
};

struct UnitHintInput {
    // The unit's record in the registry; null when the registry does not hold it.
    const BUS_LORA* unit = nullptr;
    DevEui devEui{};
    std::string_view location;
    // PC local seconds.
    LocalSeconds now = 0;
    // "Map"/"UnknownTimeout": a unit silent this long is unavailable.
    std::int32_t timeoutMinutes = settings::kMapUnknownTimeout.defaultValue;
    // Kept when the unit reported neither its dimming level nor its lamp current.
    int previousState = 0;
    // The system's, for the power and the SNR.
    char decimalSeparator = '.';
};

// The unit's state and hint from its record, line by line: location, serial, DevEUI, then
// either why it is unavailable or its lamp state, mode, clock error, electrical values and
// the stations that heard its last uplink.
UnitAppearance DescribeUnit(const UnitHintInput& input);

// "Базовая станция: " + ID, the location when there is one, "Доступна" or "Недоступна".
std::string StationHint(std::string_view id, std::string_view location, bool available);

}  // namespace nocturna
