#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "device/DevEui.h"
#include "device/RandomSource.h"
#include "schedule/DayRecord.h"
#include "schedule/DefaultSchedule.h"

namespace nocturna::sim {

// A base station that hears a unit, and how well on average.
struct UnitLink {
    std::size_t gateway = 0;  // index of the site's base station
    std::int32_t meanRssi = 0;
};

// What makes one unit of the site differ from the next. Some facts follow the unit's index
// so that tests can rely on them (see the predicates below); the rest is drawn from the
// site's random source in unit order, so a seed gives the same site every time.
struct UnitProfile {
    std::uint32_t index = 0;
    std::uint32_t serial = 0;
    DevEui devEui{};
    std::uint16_t version = 0;  // high byte major
    std::uint8_t type = 1;
    std::uint32_t dataRate = 5;
    std::uint32_t frequency = 0;  // Hz
    bool nightDimming = false;    // its schedule dims the lamp around midnight
    bool climate = false;         // carries a climate sensor
    double ratedWatts = 0.0;
    double supplyVolts = 0.0;
    double sensitivity = 1.0;  // of the photosensor
    double climateOffset = 0.0;
    double clockOffsetSeconds = 0.0;  // at start, against the local standard time
    double driftSecondsPerDay = 0.0;
    double energyWh = 0.0;  // the meter's reading at start
    std::vector<UnitLink> links;
};

// Units whose index leaves 1 when divided by 3 run firmware 1.x (the first update
// protocol); the others 2.x.
bool HasFirstLineFirmware(std::uint32_t index);
// Units with an odd index are programmed with night dimming.
bool HasNightDimming(std::uint32_t index);
// Every fourth unit (index 3, 7, ...) carries a climate sensor.
bool HasClimateSensor(std::uint32_t index);

// A day of the schedule a unit of the site holds from the start: the built-in schedule, or
// with night dimming: half light from midnight, dark at dawn, full light at dusk and half
// light again from 23:00.
DayRecord SiteScheduleDay(bool nightDimming, int day);
// The whole year of SiteScheduleDay, made once and shared by every unit that starts with it.
const std::shared_ptr<const YearSchedule>& SiteSchedule(bool nightDimming);

UnitProfile MakeUnitProfile(std::uint32_t index, std::uint32_t serial,
                            const std::array<std::uint8_t, 4>& oui, std::size_t gateways,
                            RandomSource& random);

}  // namespace nocturna::sim
