#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/SimOptions.h"

namespace nocturna::sim {

// The faults a demonstration asks for: after a spell of normal work, some units stop
// reporting, some lamps fail, some units see low mains and some stations fall silent, all
// for a while or for good. Each fault takes units of its own, from the first unit on, so
// every alarm the console raises names one fault.
class SiteFaults {
  public:
    explicit SiteFaults(const SimFaults& faults) : faults_(faults) {}

    // The site started at this tick.
    void Start(std::uint64_t tickMs) { startMs_ = tickMs; }
    // Whether the faults are on at this tick.
    bool Active(std::uint64_t tickMs) const;
    bool Any() const;

    enum class UnitFault { None, Silent, FailedLamp, LowVoltage };
    // The fault of unit `index` while the faults are on.
    UnitFault OfUnit(std::size_t index) const;
    // Whether station `index` is silent while the faults are on.
    bool StationSilent(std::size_t index) const { return index < faults_.stationOffline; }

  private:
    SimFaults faults_;
    std::uint64_t startMs_ = 0;
};

}  // namespace nocturna::sim
