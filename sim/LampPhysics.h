#pragma once

#include <cstdint>

#include "schedule/DayRecord.h"

namespace nocturna::sim {

// Local wall-clock seconds since 1970 (the time units keep), split into the day of the
// year (0 = 1 January) and the second of that day.
struct LocalMoment {
    int dayOfYear = 0;
    std::int32_t secondOfDay = 0;
};
LocalMoment SplitLocalSeconds(std::int64_t localSeconds);

// How light it is outside: 0 at night, 1 in daylight, a ramp through twilight around the
// default schedule's dawn and dusk of the day.
double Daylight(const LocalMoment& moment);

// What a photosensor reads at that light, 0 to 255: a few counts at night, around 200 by
// day, scaled by the sensor's own sensitivity (1 = nominal).
std::uint8_t PhotosensorReading(double daylight, double sensitivity);

// The lamp level a schedule asks for: the level of the last entry of the day that has
// begun; before the day's first entry, the last entry of the day before; 0 when neither
// day has an entry. `previous` is the day before `today`.
std::uint8_t ScheduledLevel(const DayRecord& today, const DayRecord& previous,
                            std::int32_t secondOfDay);

// Share of full light for a dimming or schedule level: levels are percent, and anything
// from 100 up (255 is "full") is full light.
double LightShare(std::uint8_t level);

// What the unit's meter reads for a lamp at that share of its rated power.
struct LampElectrics {
    std::uint8_t volts = 0;
    std::uint16_t milliamps = 0;
    std::uint16_t decawatts = 0;  // 0.1 W
    double watts = 0.0;
};
// supplyVolts is the mains voltage at the lamp; the driver draws a little even when dark.
LampElectrics LampLoad(double share, double ratedWatts, double supplyVolts);

// The mains voltage at a lamp whose nominal supply is `nominalVolts`: it sags in the evening
// when every household draws, swells at night, wanders over some minutes and carries a
// little noise of its own. `utcSeconds` is the site's time, `salt` tells units apart; the same
// arguments give the same voltage.
double SupplyVoltsAt(double nominalVolts, const LocalMoment& moment, std::int64_t utcSeconds,
                     std::uint32_t salt);

// A climate sensor's raw values (item 19): temperature in 1/16 degree (two's complement),
// pressure in 0.1 mbar, humidity in 1/16384 of 100 %.
struct ClimateRaw {
    std::uint16_t temperature = 0;
    std::uint16_t pressure = 0;
    std::uint16_t humidity = 0;
};
// A temperate continental climate: colder in winter and at night, damper when cold.
ClimateRaw ClimateAt(const LocalMoment& moment, double offsetDegrees);

}  // namespace nocturna::sim
