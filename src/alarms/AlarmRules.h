#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "alarms/AlarmSettings.h"
#include "device/BusLora.h"
#include "lbs/LoraBaseStation.h"
#include "storage/Clock.h"

namespace nocturna {

// The conditions of the rules, each on what the registries hold. A rule gives the text the
// operator reads while its condition holds, and nothing while all is well. `now` is PC
// local seconds. Switching a rule off is the monitor's business, not theirs.

// The lamp level a unit's yearly schedule asks for at PC local seconds `when`: the level of
// the day's latest entry that has begun; before the day's first entry, the last entry of
// the day before; 0 when neither has one.
std::uint8_t ScheduledUnitLevel(const BUS_LORA& unit, LocalSeconds when);

// Silent for at least the threshold in seconds.
std::optional<std::string> UnitSilentFault(const BUS_LORA& unit, LocalSeconds now,
                                           const AlarmSettings& settings);
// Its schedule asked for light when it last reported (a unit in another mode is left
// alone), but it reported off (dimming 0 or no power), or a power below threshold percent
// of what the level needs from a lamp of `lampWatts`.
std::optional<std::string> LampFault(const BUS_LORA& unit, const AlarmSettings& settings);
// Whether the lamp rule has anything to judge: a unit in schedule mode (or of unknown mode)
// that reported its lamp dark or its power. Only then is its schedule looked at.
bool LampRuleApplies(const BUS_LORA& unit);
// The reported voltage below the threshold or above voltageMax.
std::optional<std::string> VoltageFault(const BUS_LORA& unit, const AlarmSettings& settings);
// The temperature sensor reports one of its fault codes.
std::optional<std::string> SensorFault(const BUS_LORA& unit);
// The unit's clock was off by at least the threshold in seconds at its last report.
std::optional<std::string> ClockFault(const BUS_LORA& unit, const AlarmSettings& settings);

// Stations: `lastHeard` is when the console last had a message of the station.
std::optional<std::string> StationSilentFault(LocalSeconds lastHeard, LocalSeconds now,
                                              const AlarmSettings& settings);
std::optional<std::string> MeterFault(const LBS_METER& meter);
// A relay the console drives by its schedule whose reported state differs from what the
// schedule asks for at that moment.
std::optional<std::string> RelayFault(const LORA_BASE_STATION& station, int relay, int day,
                                      std::int32_t secondOfDay);

std::string BrokerDownText();

// Day of the year (0 = 1 January) and second of the day of PC local seconds.
struct AlarmMoment {
    int day = 0;
    std::int32_t second = 0;
};
AlarmMoment SplitAlarmSeconds(LocalSeconds when);
// The same of a wall-clock time, as the relay automation reads its schedules.
AlarmMoment WallMoment(const LocalDateTime& time);

}  // namespace nocturna
