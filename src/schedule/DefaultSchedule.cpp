#include "schedule/DefaultSchedule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace nocturna {

namespace {

// The default curve is the twilight timetable of a site near Tambov, 52.74° N 41.25° E,
// clocks at UTC+3: lamps go off when the sun climbs to 5.93° below the horizon and come on
// when it sinks to 6.00° below (about civil twilight). The constants were fitted to the
// reference rows below; on those days the plain model is within 0.84 min of them.
constexpr double kLatitudeDeg = 52.74;
constexpr double kLongitudeDeg = 41.25;
constexpr double kUtcOffsetMinutes = 3 * 60;
constexpr double kDawnAltitudeDeg = -5.93;
constexpr double kDuskAltitudeDeg = -6.00;

constexpr double kMinutesPerDegreeOfRotation = 4.0;
constexpr double kSolarNoonUtcMinutes = 12 * 60;
constexpr int kSecondsPerMinute = 60;

constexpr double Clock(int hours, int minutes) {
    return hours * 60.0 + minutes;
}

// The plain model is only good to a minute, yet the reference rows must come out exactly,
// so each pin's offset from the model is blended smoothly (smoothstep) into the next one:
// a correction of at most 0.84 min that adds no steps. Besides the reference rows, pins
// hold the year's extremes, which the model misses by under a minute: earliest dawn 02:59,
// earliest dusk 16:41, and latest dusk 21:34 (unpinned it lands 3 s short of rounding up
// to 21:35). With these values every unrounded time is at least 0.3 s away from a
// half-minute, so the table does not depend on the maths library's last bits.
struct Pin {
    int day;
    double minutes;
};
constexpr std::array kDawnPins{
    Pin{0, Clock(7, 45)},  Pin{59, Clock(6, 30)},  Pin{120, Clock(4, 7)},  Pin{169, Clock(2, 59)},
    Pin{172, Clock(3, 0)}, Pin{243, Clock(4, 47)}, Pin{304, Clock(6, 33)}, Pin{365, Clock(7, 45)},
};
constexpr std::array kDuskPins{
    Pin{0, Clock(16, 51)},   Pin{59, Clock(18, 26)},  Pin{120, Clock(20, 18)},
    Pin{172, Clock(21, 34)}, Pin{176, Clock(21, 34)}, Pin{243, Clock(19, 45)},
    Pin{304, Clock(17, 24)}, Pin{347, Clock(16, 41)}, Pin{365, Clock(16, 50)},
};

constexpr auto kNightOffTime =
    static_cast<std::uint16_t>(Clock(23, 59) * kSecondsPerMinute / kSecondsPerTimeUnit);
constexpr std::uint8_t kLampOff = 0;
constexpr std::uint8_t kLampOn = 255;

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

struct SunOfDay {
    double declination;  // radians
    double equationOfTimeMinutes;
};

// NOAA's fractional-year series (Spencer 1971) over a leap year, day 0 being 1 January.
SunOfDay SunOn(int day) {
    const double g = 2.0 * std::numbers::pi * day / kDaysPerYear;
    const double equation = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                      0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
    const double declination = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) -
                               0.006758 * std::cos(2 * g) + 0.000907 * std::sin(2 * g) -
                               0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
    return {declination, equation};
}

// Half the time, in minutes, that the sun spends above the given altitude on that day.
double HalfArcMinutes(const SunOfDay& sun, double altitudeDeg) {
    const double latitude = Radians(kLatitudeDeg);
    const double cosHourAngle =
        (std::sin(Radians(altitudeDeg)) - std::sin(latitude) * std::sin(sun.declination)) /
        (std::cos(latitude) * std::cos(sun.declination));
    const double hourAngleDeg =
        std::acos(std::clamp(cosHourAngle, -1.0, 1.0)) * 180.0 / std::numbers::pi;
    return kMinutesPerDegreeOfRotation * hourAngleDeg;
}

double LocalNoonMinutes(const SunOfDay& sun) {
    return kSolarNoonUtcMinutes - kMinutesPerDegreeOfRotation * kLongitudeDeg -
           sun.equationOfTimeMinutes + kUtcOffsetMinutes;
}

double ModelDawn(int day) {
    const SunOfDay sun = SunOn(day);
    return LocalNoonMinutes(sun) - HalfArcMinutes(sun, kDawnAltitudeDeg);
}

double ModelDusk(int day) {
    const SunOfDay sun = SunOn(day);
    return LocalNoonMinutes(sun) + HalfArcMinutes(sun, kDuskAltitudeDeg);
}

double SmoothStep(double t) {
    return t * t * (3.0 - 2.0 * t);
}

template <std::size_t N>
double Pinned(const std::array<Pin, N>& pins, double (*model)(int), int day) {
    std::size_t next = 1;
    while (next + 1 < N && pins[next].day < day) {
        ++next;
    }
    const Pin& from = pins[next - 1];
    const Pin& to = pins[next];
    const double fromOffset = from.minutes - model(from.day);
    const double toOffset = to.minutes - model(to.day);
    const double t = static_cast<double>(day - from.day) / (to.day - from.day);
    return model(day) + fromOffset + (toOffset - fromOffset) * SmoothStep(t);
}

int ClampDay(int day) {
    return std::clamp(day, 0, kDaysPerYear - 1);
}

std::uint16_t TimeUnitsOf(double minutes) {
    const auto wholeMinutes = static_cast<int>(std::floor(minutes + 0.5));
    return static_cast<std::uint16_t>(wholeMinutes * kSecondsPerMinute / kSecondsPerTimeUnit);
}

DayRecord BuildDay(int day) {
    const SwitchMinutes times = DefaultSwitchMinutes(day);
    DayRecord record;
    record.entries[0] = {TimeUnitsOf(times.dawn), kLampOff};
    record.entries[1] = {TimeUnitsOf(times.dusk), kLampOn};
    record.entries[2] = {kNightOffTime, kLampOff};
    return record;
}

YearSchedule BuildSchedule() {
    YearSchedule schedule;
    for (int day = 0; day < kDaysPerYear; ++day) {
        schedule[static_cast<std::size_t>(day)] = BuildDay(day);
    }
    return schedule;
}

}  // namespace

SwitchMinutes DefaultSwitchMinutes(int day) {
    day = ClampDay(day);
    return {Pinned(kDawnPins, ModelDawn, day), Pinned(kDuskPins, ModelDusk, day)};
}

const YearSchedule& DefaultSchedule() {
    static const YearSchedule schedule = BuildSchedule();
    return schedule;
}

DayRecord DefaultDay(int day) {
    return DefaultSchedule()[static_cast<std::size_t>(ClampDay(day))];
}

}  // namespace nocturna
