/*
 * Turns a unit's local time and settings into simulated outdoor light, photosensor counts,
 * scheduled lamp levels, meter electrics, mains voltage and climate readings. Callers first split
 * local seconds into a LocalMoment, then pass it to Daylight, SupplyVoltsAt and ClimateAt. Those
 * three shape their values from cosine cycles over a day, a year or a week, and SupplyVoltsAt adds
 * hash-based noise that depends only on its arguments. The functions keep no state between calls,
 * so the same inputs always give the same outputs.
 */
#include "sim/LampPhysics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>

#include "schedule/DefaultSchedule.h"

namespace nocturna::sim {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr double kSecondsPerMinute = 60.0;
// 2400 s: Daylight's ramp runs from 20 minutes before dawn or dusk to 20 minutes after it.
constexpr double kTwilightSeconds = 40 * 60;  // from dark to full daylight
constexpr double kNightReading = 3.0;
constexpr double kDayReading = 200.0;
constexpr double kMaxReading = 255.0;
constexpr std::uint8_t kFullLevel = 100;
constexpr double kPercent = 100.0;

constexpr double kDriverWatts = 1.5;  // drawn with the lamp dark
constexpr double kPowerFactorLit = 0.95;
constexpr double kPowerFactorDark = 0.5;
constexpr double kMilli = 1000.0;
constexpr double kTenths = 10.0;

constexpr int kPeakLoadSecond = 19 * 3600;  // the mains sag deepest at 19:00
constexpr double kEveningSagVolts = 4.0;
constexpr std::int64_t kWanderSeconds = 600;
constexpr double kWanderVolts = 1.5;
constexpr double kNoiseVolts = 1.0;
// Used for both multiplications of the noise hash in SupplyVoltsAt.
constexpr std::uint64_t kNoiseMultiplier = 0x9E3779B97F4A7C15ULL;
// Taking bits modulo 1001 gives 0..1000, which maps onto -1..1 in steps of 0.002.
constexpr std::uint64_t kNoiseSteps = 1001;

constexpr double kMeanTemperature = 7.0;
constexpr double kSeasonalSwing = 15.0;
constexpr double kDailySwing = 4.0;
constexpr int kColdestDay = 15;
constexpr int kWarmestHourSecond = 15 * 3600;
constexpr double kSixteenths = 16.0;
constexpr double kSeaLevelTenthsMbar = 10132.0;
constexpr double kPressureSwing = 60.0;
constexpr double kMeanHumidity = 0.70;
constexpr double kHumiditySwing = 0.2;
constexpr double kFullHumidity = 16384.0;
constexpr double kDaysPerYearNominal = 365.0;
constexpr double kWeatherDays = 7.0;  // highs and lows pass in about a week

// Gives 1 at position 0 and at every whole period, and -1 at half a period; callers shift position
// so that the peak falls on the moment they choose.
double Cycle(double position, double period) {
    return std::cos(2.0 * std::numbers::pi * position / period);
}

// The level of the last entry of the day that begins at or before `second`, if any.
std::optional<std::uint8_t> LastStartedLevel(const DayRecord& day, std::int32_t second) {
    std::optional<std::uint8_t> level;
    for (const DayEntry& entry : day.entries) {
        // Empty entries never count, and entry times are scaled to seconds. Because the loop keeps
        // overwriting, the entry that wins is the last qualifying one in array order, not
        // necessarily the one with the latest time.
        if (!entry.IsEmpty() && entry.time * kSecondsPerTimeUnit <= second) {
            level = entry.level;
        }
    }
    return level;
}

}  // namespace

LocalMoment SplitLocalSeconds(std::int64_t localSeconds) {
    // Floor division, so times before the epoch fall on the earlier day: -1 gives days = (-1 -
    // 86400 + 1) / 86400 = -1, and the second of day becomes -1 + 86400 = 86399.
    const std::int64_t days = localSeconds >= 0
                                  ? localSeconds / kSecondsPerDay
                                  : (localSeconds - kSecondsPerDay + 1) / kSecondsPerDay;
    // A count of days since the system clock's epoch becomes a calendar date, which DayOfYear then
    // reads.
    const std::chrono::sys_days date{std::chrono::days(days)};
    return LocalMoment{DayOfYear(std::chrono::year_month_day(date)),
                       static_cast<std::int32_t>(localSeconds - days * kSecondsPerDay)};
}

double Daylight(const LocalMoment& moment) {
    const SwitchMinutes sun = DefaultSwitchMinutes(moment.dayOfYear);
    const double dawn = sun.dawn * kSecondsPerMinute;
    const double dusk = sun.dusk * kSecondsPerMinute;
    const double second = moment.secondOfDay;
    // At dawn sinceDawn is 0.5; 20 minutes earlier it is 0 and 20 minutes later it is 1. untilDusk
    // mirrors this around dusk, so min follows whichever edge is nearer.
    const double sinceDawn = (second - dawn) / kTwilightSeconds + 0.5;
    const double untilDusk = (dusk - second) / kTwilightSeconds + 0.5;
    // The clamp holds night at 0 and midday at 1; if dawn and dusk lie less than 40 minutes apart,
    // the peak stays below 1.
    return std::clamp(std::min(sinceDawn, untilDusk), 0.0, 1.0);
}

std::uint8_t PhotosensorReading(double daylight, double sensitivity) {
    // Daylight 0 gives 3 × sensitivity and daylight 1 gives 200 × sensitivity. Daylight 0.5 at
    // nominal sensitivity gives 101.5, which lround turns into 102.
    const double reading = (kNightReading + (kDayReading - kNightReading) * daylight) * sensitivity;
    // Keeps the result within a byte: sensitivity 2 in full daylight gives 400, which is clamped
    // to 255.
    return static_cast<std::uint8_t>(
        std::clamp(std::lround(reading), 0L, std::lround(kMaxReading)));
}

std::uint8_t ScheduledLevel(const DayRecord& today, const DayRecord& previous,
                            std::int32_t secondOfDay) {
    // An entry of today that has already started takes priority over anything from the day before.
    if (const auto level = LastStartedLevel(today, secondOfDay)) {
        return *level;
    }
    // Passing a whole day's seconds lets every non-empty entry of the previous day within the day
    // qualify, so its last one in array order carries over past midnight.
    return LastStartedLevel(previous, static_cast<std::int32_t>(kSecondsPerDay)).value_or(0);
}

double LightShare(std::uint8_t level) {
    // min caps the level at 100 before dividing, so 255 gives 1.0 and 50 gives 0.5.
    return std::min(level, kFullLevel) / kPercent;
}

LampElectrics LampLoad(double share, double ratedWatts, double supplyVolts) {
    // The driver's 1.5 W is always drawn. With share 0.5, 100 W rated and 230 V, watts = 51.5,
    // amps = 51.5 / (230 × 0.95) ≈ 0.2357, so milliamps = 236 and decawatts = 515.
    const double watts = kDriverWatts + std::clamp(share, 0.0, 1.0) * ratedWatts;
    // Tests the unclamped share, so zero or negative shares are treated as dark.
    const double powerFactor = share > 0.0 ? kPowerFactorLit : kPowerFactorDark;
    const double amps = watts / (supplyVolts * powerFactor);
    LampElectrics electrics;
    // Each field is clamped to the range of its integer type before the narrowing cast.
    electrics.volts = static_cast<std::uint8_t>(std::clamp(std::lround(supplyVolts), 0L, 255L));
    electrics.milliamps =
        static_cast<std::uint16_t>(std::clamp(std::lround(amps * kMilli), 0L, 65535L));
    electrics.decawatts =
        static_cast<std::uint16_t>(std::clamp(std::lround(watts * kTenths), 0L, 65535L));
    // The unrounded wattage is kept as well, for callers that need more precision than tenths.
    electrics.watts = watts;
    return electrics;
}

double SupplyVoltsAt(double nominalVolts, const LocalMoment& moment, std::int64_t utcSeconds,
                     std::uint32_t salt) {
    // evening is 1 at 19:00, taking 4 V off the voltage, and -1 at 07:00, adding 4 V.
    const double evening = Cycle(moment.secondOfDay - kPeakLoadSecond, kSecondsPerDay);
    // utcSeconds modulo 600 places the time in a ten-minute window, giving a ±1.5 V swing with
    // that period.
    const double wander = std::sin(
        2.0 * std::numbers::pi * static_cast<double>(utcSeconds % kWanderSeconds) / kWanderSeconds);
    // A splitmix step of the second and the unit: noise that repeats for the same arguments.
    std::uint64_t bits = static_cast<std::uint64_t>(utcSeconds) * kNoiseMultiplier ^ salt;
    // The multiplication before this line is done before the xor with salt, because * binds
    // tighter than ^. The xor-shifts and second multiply mix high bits into the low bits that the
    // modulo reads.
    bits ^= bits >> 31U;
    bits *= kNoiseMultiplier;
    bits ^= bits >> 29U;
    // Maps bits onto -1..1, which kNoiseVolts scales to ±1 V.
    const double noise = static_cast<double>(bits % kNoiseSteps) / (kNoiseSteps - 1) * 2.0 - 1.0;
    // At nominal 230 V, 19:00, with zero wander and zero noise, the result is 226 V.
    return nominalVolts - kEveningSagVolts * evening + kWanderVolts * wander + kNoiseVolts * noise;
}

ClimateRaw ClimateAt(const LocalMoment& moment, double offsetDegrees) {
    // The negation makes day 15 the coldest (-1); half a nominal year later it reaches +1.
    const double seasonal = -Cycle(moment.dayOfYear - kColdestDay, kDaysPerYearNominal);
    // 1 at 15:00 and -1 at 03:00.
    const double daily = Cycle(moment.secondOfDay - kWarmestHourSecond, kSecondsPerDay);
    // On day 15 at 15:00 with no offset: 7 - 15 + 4 = -4 °C.
    const double celsius =
        kMeanTemperature + kSeasonalSwing * seasonal + kDailySwing * daily + offsetDegrees;
    const double humidity =
        std::clamp(kMeanHumidity - kHumiditySwing * (seasonal + daily) / 2.0, 0.0, 1.0);
    const double pressure =
        kSeaLevelTenthsMbar + kPressureSwing * Cycle(moment.dayOfYear, kWeatherDays);
    ClimateRaw raw;
    // Going through int16 stores negative values in two's complement: -4 °C gives -64, which is
    // stored as 65472.
    raw.temperature =
        static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(celsius * kSixteenths)));
    raw.pressure = static_cast<std::uint16_t>(std::lround(pressure));
    // 0.7 × 16384 = 11468.8, which rounds to 11469.
    raw.humidity = static_cast<std::uint16_t>(std::lround(humidity * kFullHumidity));
    return raw;
}

}  // namespace nocturna::sim
