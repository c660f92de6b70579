/*
 * Builds the fixed traits of each simulated unit and the year schedules the units start with. The
 * firmware line, night dimming and the climate sensor follow from the unit's index alone. Every
 * other trait is drawn from the shared RandomSource in one fixed order, so the seed and the unit
 * order together decide the whole site. Each dimming choice gets one year schedule, built once and
 * shared by every unit that uses it.
 */
#include "sim/UnitProfile.h"

#include <algorithm>

#include "schedule/DefaultSchedule.h"

namespace nocturna::sim {

namespace {

// Index 1, 4, 7, ... leave remainder 1 and so run the first firmware line.
constexpr std::uint32_t kFirstLineEvery = 3;
constexpr std::uint32_t kFirstLineRemainder = 1;
constexpr std::uint32_t kClimateEvery = 4;
constexpr std::uint32_t kClimateRemainder = 3;

constexpr std::uint8_t kFirstLineMajor = 1;
constexpr std::uint8_t kSecondLineMajor = 2;
constexpr std::uint32_t kMinorVersions = 10;
constexpr std::uint8_t kUnitType = 1;

// EU868 channels: the three default ones and five more.
constexpr std::array<std::uint32_t, 8> kChannels{868100000, 868300000, 868500000, 867100000,
                                                 867300000, 867500000, 867700000, 867900000};

// Data rates by share of units, in percent: most units are close enough for DR5.
struct DataRateShare {
    std::uint32_t dataRate;
    std::uint32_t percent;
};
constexpr std::array<DataRateShare, 5> kDataRates{{{5, 70}, {4, 10}, {3, 10}, {2, 5}, {0, 5}}};

constexpr std::uint32_t kMaxLinks = 3;
constexpr std::int32_t kBestRssi = -70;
constexpr std::uint32_t kRssiSpread = 40;
constexpr std::uint32_t kFartherGatewayMin = 5;
constexpr std::uint32_t kFartherGatewaySpread = 11;

constexpr std::uint32_t kMinRatedWatts = 60;
constexpr std::uint32_t kRatedWattsSteps = 10;
constexpr std::uint32_t kRatedWattsStep = 10;
constexpr double kMinSupplyVolts = 222.0;
constexpr std::uint32_t kSupplyTenthsSpread = 160;
constexpr std::uint32_t kPercentRange = 100;
constexpr double kTenth = 0.1;
constexpr double kHundredth = 0.01;

constexpr std::int32_t kSensitivitySpread = 15;  // percent
constexpr std::int32_t kMaxClockOffset = 25;     // s
constexpr std::int32_t kMaxDriftPerDay = 40;     // s
constexpr std::int32_t kMaxClimateOffset = 3;    // degrees
constexpr std::uint32_t kMaxEnergyWh = 400000;

// A number in [-limit, limit].
double Symmetric(RandomSource& random, std::int32_t limit) {
    // Below(2 * limit + 1) gives 0..2*limit, and subtracting limit centres it. For limit 3:
    // Below(7) gives 0..6, which becomes -3..3.
    return static_cast<double>(random.Below(static_cast<std::uint32_t>(2 * limit + 1))) - limit;
}

std::uint32_t PickDataRate(RandomSource& random) {
    // Walks the shares as running totals. For a draw of 85: 85 is not below 70, leaving 15; 15 is
    // not below 10, leaving 5; 5 is below 10, so the unit gets DR3.
    std::uint32_t draw = random.Below(kPercentRange);
    for (const DataRateShare& share : kDataRates) {
        if (draw < share.percent) {
            return share.dataRate;
        }
        draw -= share.percent;
    }
    // Reached only if the draw outruns the summed shares; the shares here add up to exactly 100.
    return kDataRates.front().dataRate;
}

std::vector<UnitLink> PickLinks(std::uint32_t index, std::size_t gateways, RandomSource& random) {
    std::vector<UnitLink> links;
    // One to three links, never more than the site has base stations.
    const std::size_t count = std::min<std::size_t>(gateways, 1 + random.Below(kMaxLinks));
    // The strongest link lies between -70 and -109 dBm. Each further station is 5 to 15 dB weaker
    // than the one before.
    std::int32_t rssi = kBestRssi - static_cast<std::int32_t>(random.Below(kRssiSpread));
    for (std::size_t i = 0; i < count; ++i) {
        // Stations are taken in a row starting at the unit's index and wrapping. Unit 7 with 5
        // stations and 3 links hears stations 2, 3 and 4.
        links.push_back(UnitLink{(index + i) % gateways, rssi});
        rssi -= static_cast<std::int32_t>(kFartherGatewayMin + random.Below(kFartherGatewaySpread));
    }
    return links;
}

constexpr std::uint8_t kNightLevel = 50;
constexpr std::uint16_t kMidnight = 0;
// 23:00 in the schedule's time units rather than in seconds.
constexpr std::uint16_t kLateEvening = 23 * 3600 / kSecondsPerTimeUnit;
constexpr std::size_t kDawnEntry = 0;
constexpr std::size_t kDuskEntry = 1;

}  // namespace

DayRecord SiteScheduleDay(bool nightDimming, int day) {
    const DayRecord standard = DefaultDay(day);
    if (!nightDimming) {
        return standard;
    }
    DayRecord dimmed;
    // The dimmed day keeps the built-in dawn and dusk entries and puts a half-light entry before
    // and after them.
    dimmed.entries[0] = DayEntry{kMidnight, kNightLevel};
    dimmed.entries[1] = standard.entries[kDawnEntry];
    dimmed.entries[2] = standard.entries[kDuskEntry];
    dimmed.entries[3] = DayEntry{kLateEvening, kNightLevel};
    return dimmed;
}

namespace {

std::shared_ptr<const YearSchedule> MakeSiteSchedule(bool nightDimming) {
    auto year = std::make_shared<YearSchedule>();
    for (int day = 0; day < kDaysPerYear; ++day) {
        (*year)[static_cast<std::size_t>(day)] = SiteScheduleDay(nightDimming, day);
    }
    return year;
}

}  // namespace

const std::shared_ptr<const YearSchedule>& SiteSchedule(bool nightDimming) {
    // Function-local statics: both years are built together on the first call and then shared
    // read-only.
    static const std::shared_ptr<const YearSchedule> plain = MakeSiteSchedule(false);
    static const std::shared_ptr<const YearSchedule> dimmed = MakeSiteSchedule(true);
    return nightDimming ? dimmed : plain;
}

bool HasFirstLineFirmware(std::uint32_t index) {
    return index % kFirstLineEvery == kFirstLineRemainder;
}

bool HasNightDimming(std::uint32_t index) {
    return index % 2 == 1;
}

bool HasClimateSensor(std::uint32_t index) {
    return index % kClimateEvery == kClimateRemainder;
}

UnitProfile MakeUnitProfile(std::uint32_t index, std::uint32_t serial,
                            const std::array<std::uint8_t, 4>& oui, std::size_t gateways,
                            RandomSource& random) {
    UnitProfile profile;
    profile.index = index;
    profile.serial = serial;
    profile.devEui = DevEuiFromParts(oui, serial);
    const std::uint8_t major = HasFirstLineFirmware(index) ? kFirstLineMajor : kSecondLineMajor;
    // The major version goes in the high byte and the minor (0..9) in the low byte. Unit 4 (4 % 3
    // == 1) with minor 7 gets 0x0107.
    profile.version = static_cast<std::uint16_t>(major << 8 | random.Below(kMinorVersions));
    profile.type = kUnitType;
    // Each draw below consumes the random source, so changing their order or count changes every
    // later unit for the same seed.
    profile.dataRate = PickDataRate(random);
    profile.frequency = kChannels[random.Below(static_cast<std::uint32_t>(kChannels.size()))];
    profile.nightDimming = HasNightDimming(index);
    profile.climate = HasClimateSensor(index);
    profile.ratedWatts = kMinRatedWatts + kRatedWattsStep * random.Below(kRatedWattsSteps);
    // Rated power is 60..150 W in steps of 10. Supply voltage is 222.0..237.9 V in tenths.
    // Photosensor sensitivity is 0.85..1.15.
    profile.supplyVolts = kMinSupplyVolts + kTenth * random.Below(kSupplyTenthsSpread);
    profile.sensitivity = 1.0 + kHundredth * Symmetric(random, kSensitivitySpread);
    profile.climateOffset = Symmetric(random, kMaxClimateOffset);
    profile.clockOffsetSeconds = Symmetric(random, kMaxClockOffset);
    profile.driftSecondsPerDay = Symmetric(random, kMaxDriftPerDay);
    profile.energyWh = random.Below(kMaxEnergyWh);
    // With at least one station, the modulo in PickLinks never divides by zero.
    profile.links = PickLinks(index, std::max<std::size_t>(gateways, 1), random);
    return profile;
}

}  // namespace nocturna::sim
