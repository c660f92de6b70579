#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/RandomSource.h"

namespace nocturna::sim {

// The value codes a station's three-phase meter publishes under "em/<serial>/", in the
// order the console keeps them.
inline constexpr std::size_t kMeterValueCount = 20;
inline constexpr std::array<std::string_view, kMeterValueCount> kMeterCodes{
    "UA", "UB", "UC", "IA", "IB",   "IC",   "PS",   "PA",   "PB",   "PC",
    "QS", "QA", "QB", "QC", "COSS", "COSA", "COSB", "COSC", "ESAP", "ESRP"};

inline constexpr std::size_t kPhases = 3;
using PhaseAmps = std::array<double, kPhases>;

// One reading of every value, in code order.
using MeterValues = std::array<double, kMeterValueCount>;

// A three-phase electricity meter on a station's feeder: mains near 230 V with a little
// unbalance and noise, the load it is given, the power factor of lamp drivers (lower when
// only the small standing load is on), and energy counters that keep counting.
class MeterModel {
  public:
    MeterModel(std::string serial, double nominalVolts, double activeKwh, double reactiveKvarh);

    const std::string& Serial() const { return serial_; }

    // A reading with the load current of each phase, `seconds` after the previous one.
    MeterValues Read(const PhaseAmps& load, double seconds, RandomSource& random);

    // The text a value is published with (voltages and powers to 0.1, currents to 0.01,
    // power factors to 0.001, energies to 0.01).
    static std::string ValueText(std::size_t code, double value);

  private:
    std::string serial_;
    double nominalVolts_;
    double activeKwh_;
    double reactiveKvarh_;
};

}  // namespace nocturna::sim
