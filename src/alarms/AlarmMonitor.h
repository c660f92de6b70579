#pragma once

#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "alarms/AlarmBook.h"
#include "alarms/AlarmSettings.h"
#include "device/BusLoraList.h"
#include "lbs/LoraBaseStationList.h"
#include "storage/Clock.h"

namespace nocturna {

// Runs the rules over what the registries hold and keeps the book: a unit's rules when it
// reports, a station's when it sends anything, and every rule once a second on the timer
// (silence shows only there). Times are the clock's PC local seconds.
class AlarmMonitor {
  public:
    struct Sources {
        const BUS_LORA_LIST& units;
        const LORA_BASE_STATION_LIST& stations;
        const Clock& clock;
    };

    AlarmMonitor(Sources sources, AlarmBook& book, AlarmSettings settings);

    void SetSettings(const AlarmSettings& settings) { settings_ = settings; }
    const AlarmSettings& Settings() const { return settings_; }

    // A unit's uplink was decoded: only that unit's rules run.
    void UnitReported(const BUS_LORA& unit);
    // A station's message was parsed: it is heard, and its meters and relays are checked.
    void StationReported(const LORA_BASE_STATION& station);
    // Whether the console is logged in to the broker; checked at the next evaluation.
    void SetBrokerUp(bool up) { brokerUp_ = up; }
    // Every rule over every unit and station, and the broker. The lamp rule of a unit whose
    // schedule is not read yet waits for an evaluation, which reads at most
    // kWaitingLampsPerEvaluation of them.
    void Evaluate();

    static constexpr std::size_t kWaitingLampsPerEvaluation = 2000;

  private:
    void CheckUnit(const BUS_LORA& unit, LocalSeconds now);
    void CheckLamp(const BUS_LORA& unit, LocalSeconds now);
    void CheckWaitingLamps(LocalSeconds now);
    void CheckStation(const LORA_BASE_STATION& station, LocalSeconds now, int day,
                      std::int32_t second);
    void Report(AlarmKind kind, const std::string& object, std::string_view part,
                const std::optional<std::string>& fault, LocalSeconds now);
    void ReportUnit(AlarmKind kind, std::uint32_t serial, const std::optional<std::string>& fault,
                    LocalSeconds now);

    Sources sources_;
    AlarmBook& book_;
    AlarmSettings settings_;
    std::unordered_map<std::string, LocalSeconds> stationHeard_;
    // Units whose lamp rule waits until their schedule is read, oldest first. Reading a
    // schedule means reading the unit's file: after a power cut a whole city reports at once,
    // and reading 100,000 files then would hold up the uplinks behind them.
    std::deque<std::uint32_t> lampsWaiting_;
    std::unordered_set<std::uint32_t> lampsWaitingSet_;
    bool brokerUp_ = true;
};

}  // namespace nocturna
