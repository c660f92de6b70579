#pragma once

#include <cstdint>
#include <string>

#include "alarms/AlarmKind.h"

namespace nocturna {

// Times of alarms are PC local seconds (the system clock less the standard time-zone bias),
// the time base the unit ages are measured in.
using AlarmSeconds = std::int64_t;

// One thing that went wrong: raised when its condition has held for the rule's delay,
// cleared by itself when the condition ends, acknowledged by an operator in either order.
struct Alarm {
    std::uint64_t id = 0;
    AlarmKind kind = AlarmKind::UnitSilent;
    // The unit's serial number in decimal, or the station's ID text.
    std::string object;
    // What inside the object: a meter's serial, a relay's number; empty for the object itself.
    std::string part;
    std::string text;
    AlarmSeconds began = 0;
    AlarmSeconds cleared = 0;  // 0 while active
    std::string acknowledgedBy;
    AlarmSeconds acknowledgedAt = 0;  // 0 while not acknowledged

    bool IsActive() const { return cleared == 0; }
    bool IsAcknowledged() const { return acknowledgedAt != 0; }

    friend bool operator==(const Alarm&, const Alarm&) = default;
};

}  // namespace nocturna
