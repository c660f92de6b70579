/*
 * Decides when the demonstration's faults are on and which fault each unit or station carries.
 * Active measures from the tick given to Start, and OfUnit hands out consecutive index ranges:
 * silent units first, then failed lamps, then low voltage.
 */
#include "sim/SiteFaults.h"

namespace nocturna::sim {
namespace {

constexpr std::uint64_t kMillisecondsPerSecond = 1000;

}  // namespace

bool SiteFaults::Any() const {
    return faults_.silentUnits + faults_.failLamps + faults_.lowVoltage + faults_.stationOffline >
           0;
}

bool SiteFaults::Active(std::uint64_t tickMs) const {
    if (!Any() || tickMs < startMs_) {
        return false;
    }
    const std::uint64_t elapsed = tickMs - startMs_;
    const std::uint64_t from = std::uint64_t{faults_.afterSeconds} * kMillisecondsPerSecond;
    if (elapsed < from) {
        return false;
    }
    // A forSeconds of zero keeps the faults on for good once they start.
    return faults_.forSeconds == 0 ||
           elapsed < from + std::uint64_t{faults_.forSeconds} * kMillisecondsPerSecond;
}

// With 2 silent, 3 failed lamps and 1 low voltage, indices 0–1 are Silent, 2–4 FailedLamp, 5
// LowVoltage and 6 onward None.
SiteFaults::UnitFault SiteFaults::OfUnit(std::size_t index) const {
    std::size_t end = faults_.silentUnits;
    if (index < end) {
        return UnitFault::Silent;
    }
    end += faults_.failLamps;
    if (index < end) {
        return UnitFault::FailedLamp;
    }
    end += faults_.lowVoltage;
    if (index < end) {
        return UnitFault::LowVoltage;
    }
    return UnitFault::None;
}

}  // namespace nocturna::sim
