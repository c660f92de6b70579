/*
 * Simulates a three-phase feeder meter. Each Read draws voltage and current noise per phase from
 * the caller's RandomSource, picks a power factor from the current, derives active and reactive
 * power, sums the phases and advances the energy counters by the elapsed time. Results land in
 * kMeterCodes order through the index offsets below. The two counters are the only state kept
 * between reads, so reads must be given the seconds since the previous one.
 */
#include "sim/MeterModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nocturna::sim {

namespace {

// Index of the first code of each group in kMeterCodes; a phase adds its number, so kIA + 1 = 4 is
// "IB".
enum Code : std::size_t {
    kUA = 0,
    kIA = 3,
    kPS = 6,
    kPA = 7,
    kQS = 10,
    kQA = 11,
    kCOSS = 14,
    kCOSA = 15,
    kESAP = 18,
    kESRP = 19,
};

constexpr double kLampPowerFactor = 0.96;
constexpr double kIdlePowerFactor = 0.65;
constexpr double kLampThresholdAmps = 1.0;  // above this a phase carries lamps
constexpr double kPhaseUnbalance = 0.8;     // V between phases
constexpr std::uint32_t kNoiseSteps = 41;   // noise of ±2 V in 0.1 V steps
constexpr double kNoiseStep = 0.1;
constexpr double kCurrentNoiseStep = 0.0005;  // share: ±1 % in all
constexpr double kSecondsPerHour = 3600.0;
constexpr double kWattsPerKilowatt = 1000.0;

double Noise(RandomSource& random, std::uint32_t steps, double step) {
    // Centres the draw by subtracting steps / 2 (20 for 41 steps) before scaling by step.
    return (static_cast<double>(random.Below(steps)) - static_cast<double>(steps / 2)) * step;
}

}  // namespace

MeterModel::MeterModel(std::string serial, double nominalVolts, double activeKwh,
                       double reactiveKvarh)
    : serial_(std::move(serial)),
      nominalVolts_(nominalVolts),
      activeKwh_(activeKwh),
      reactiveKvarh_(reactiveKvarh) {}

MeterValues MeterModel::Read(const PhaseAmps& load, double seconds, RandomSource& random) {
    MeterValues values{};
    double active = 0.0;
    double reactive = 0.0;
    for (std::size_t phase = 0; phase < kPhases; ++phase) {
        // Phase B sits 0.8 V and phase C 1.6 V above nominal, before noise is added.
        const double volts = nominalVolts_ + kPhaseUnbalance * static_cast<double>(phase) +
                             Noise(random, kNoiseSteps, kNoiseStep);
        const double amps =
            std::max(0.0, load[phase] * (1.0 + Noise(random, kNoiseSteps, kCurrentNoiseStep)));
        // Loads above 1 A get the lamp drivers' power factor; smaller standing loads get 0.65.
        const double cosine = amps > kLampThresholdAmps ? kLampPowerFactor : kIdlePowerFactor;
        const double apparent = volts * amps;
        const double watts = apparent * cosine;
        // Uses sin φ from cos φ: with cos 0.96, the reactive power is 0.28 × the apparent power.
        const double vars = apparent * std::sqrt(1.0 - cosine * cosine);
        values[kUA + phase] = volts;
        values[kIA + phase] = amps;
        values[kPA + phase] = watts;
        values[kQA + phase] = vars;
        values[kCOSA + phase] = cosine;
        active += watts;
        reactive += vars;
    }
    const double apparent = std::hypot(active, reactive);
    values[kPS] = active;
    values[kQS] = reactive;
    // With no load, apparent power is 0, so the total power factor reads 1.0 instead of dividing
    // by zero.
    values[kCOSS] = apparent > 0.0 ? active / apparent : 1.0;
    const double hours = seconds / kSecondsPerHour;
    // Energy accumulates as watts × hours: 1000 W for 60 s adds 1/60 kWh.
    activeKwh_ += active / kWattsPerKilowatt * hours;
    reactiveKvarh_ += reactive / kWattsPerKilowatt * hours;
    values[kESAP] = activeKwh_;
    values[kESRP] = reactiveKvarh_;
    return values;
}

std::string MeterModel::ValueText(std::size_t code, double value) {
    int decimals = 1;
    // Chosen by code range: IA..IC, COSS..COSC and ESAP onward get 2, 3 and 2 decimals; every
    // other code gets 1.
    if (code >= kIA && code < kPS) {
        decimals = 2;
    } else if (code >= kCOSS && code < kESAP) {
        decimals = 3;
    } else if (code >= kESAP) {
        decimals = 2;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace nocturna::sim
