#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "device/LinkSinks.h"
#include "history/HistoryStore.h"
#include "jobs/JobPanel.h"
#include "lbs/LoraBaseStation.h"
#include "lbs/StationSinks.h"
#include "storage/Clock.h"

namespace nocturna::app {

// Turns what the router, the command sender, the job queue and the base stations report into
// history rows. Each call builds its row and hands it to the store, which never waits.
// Stations report their whole state in every message, so their rows are the changes against
// what was seen last: a relay or input that switched, a meter value with a new time, the
// station going off line or coming back.
class HistoryRecorder final : public UnitHistorySink, public StationHistorySink, public JobEndSink {
  public:
    HistoryRecorder(HistoryStore& store, const Clock& clock);

    void UnitReported(const BUS_LORA& unit) override;
    void UnitJoined(const DevEui& devEui) override;
    void CommandEnded(const DevEui& devEui, CommandOutcome outcome, std::string_view text) override;
    void StationHeard(const LORA_BASE_STATION& station) override;
    void JobEnded(const BUS_TASK& job, JobState state, bool cancelled) override;

    // Milliseconds since 1970 UTC by the console's clock.
    HistoryTimeMs NowMs() const;

  private:
    struct MeterSeen {
        std::string name;
        std::array<std::int32_t, kMeterValueCount> times{};
        std::array<double, kMeterValueCount> values{};
    };
    // What was last recorded of a station; a station first heard starts off line with
    // every relay off, every input 0 and no meter values.
    struct StationSeen {
        bool offline = true;
        std::array<bool, kRelayCount> relays{};
        std::array<std::int32_t, kRelayCount> relayTimes{};
        std::array<std::uint8_t, kInputCount> inputs{};
        std::array<std::int32_t, kInputCount> inputTimes{};
        std::array<MeterSeen, kMeterSlots> meters{};
    };
    struct StationIdHash {
        std::size_t operator()(const StationId& id) const noexcept;
    };

    void RecordSwitches(const LORA_BASE_STATION& station, StationSeen& seen, HistoryTimeMs now);
    void RecordMeters(const LORA_BASE_STATION& station, StationSeen& seen, HistoryTimeMs now);

    HistoryStore& store_;
    const Clock& clock_;
    std::unordered_map<StationId, StationSeen, StationIdHash> stations_;
};

// The history row of a decoded uplink: the values the uplink itself carried (none of those
// kept from earlier uplinks), the strongest reception and how many stations heard it.
UplinkRow UplinkRowOf(const BUS_LORA& unit, HistoryTimeMs time);

}  // namespace nocturna::app
