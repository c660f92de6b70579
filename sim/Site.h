#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "device/RandomSource.h"
#include "sim/ServerJson.h"
#include "sim/ServerShape.h"
#include "sim/SimOptions.h"
#include "sim/SiteFaults.h"
#include "sim/SiteStation.h"
#include "sim/SiteUnit.h"
#include "storage/Clock.h"

namespace nocturna::sim {

// Where the site's messages go: the network server's events of units, and the
// publications of each base station (a station is its own broker client).
class SiteOutput {
  public:
    virtual ~SiteOutput() = default;
    virtual void PublishServer(std::string_view topic, std::string_view payload) = 0;
    virtual void PublishStation(std::size_t station, const StationMessage& message) = 0;
};

// One line of the site's log.
using SiteLog = std::function<void(std::string_view line)>;

struct SiteCounters {
    std::uint64_t uplinks = 0;  // published
    std::uint64_t lostUplinks = 0;
    std::uint64_t downlinks = 0;  // reached their unit
    std::uint64_t lostDownlinks = 0;
    std::uint64_t refusedDownlinks = 0;  // too long for the unit's data rate
    std::uint64_t stationCommands = 0;
    std::uint64_t ignored = 0;  // malformed or not understood
};

// The topic filters the site's connection subscribes: downlink requests of the
// application and, with stations, the station commands.
std::vector<std::string> SiteSubscriptions(const SimOptions& options);

// Downlink payload limits of EU868 by data rate, as the network server enforces them.
std::size_t MaxDownlinkBytes(std::uint32_t dataRate);

// The virtual site: the units behind the network server and the base stations. Driven from
// one thread: Start once connected, Tick as often as convenient, OnMessage for every
// message of the subscriptions, Stop before disconnecting. Bad input is logged and ignored.
class Site {
  public:
    Site(const SimOptions& options, Clock& clock, SiteOutput& output, SiteLog log);

    // Units join and plan their first report within the next seconds; stations publish
    // their whole tree.
    void Start();
    // After the broker connection came back: stations publish their whole tree again.
    void Republish();
    // Due unit reports, station relays in schedule mode, due station refreshes.
    void Tick();
    void OnMessage(std::string_view topic, std::string_view payload);
    // Stations report that they have gone off line.
    void Stop();
    // One state report of unit `n` modulo the number of units, never lost (benchmarks).
    void PublishUplink(std::uint64_t n);
    // The join of unit `n` modulo the number of units (a power-cut burst).
    void PublishJoin(std::uint64_t n);

    std::size_t UnitCount() const { return units_.size(); }
    const SiteUnit& Unit(std::size_t index) const { return *units_[index]; }
    std::size_t StationCount() const { return stations_.size(); }
    const SiteStation& Station(std::size_t index) const { return *stations_[index]; }
    const SiteCounters& Counters() const { return counters_; }
    // The counters as one line for the end of a run.
    std::string Summary() const;

  private:
    void OnDownlink(SiteUnit& unit, std::string_view topic, const Downlink& downlink,
                    const SiteTime& now);
    void OnStationCommand(std::string_view topic, std::string_view payload, const SiteTime& now);
    void SendReport(SiteUnit& unit, const SiteTime& now);
    void SendUplink(SiteUnit& unit, std::span<const std::uint8_t> payload);
    void PublishServer(const std::string& topic, const std::string& payload);
    void PublishStation(std::size_t station, const std::vector<StationMessage>& messages);
    RadioFrame Frame(SiteUnit& unit, std::uint32_t fCnt);
    DeviceRef Device(const SiteUnit& unit) const;
    std::uint64_t Jittered(std::uint32_t periodSeconds);
    bool Lose();
    // Turns the demonstration's faults on or off when their time has come.
    void UpdateFaults(const SiteTime& now);
    bool UnitSilent(std::size_t index) const;
    void ScheduleReport(std::size_t index, std::uint64_t atTickMs);
    void SendDueReports(const SiteTime& now);
    bool StationSilent(std::size_t index) const;
    void Verbose(std::string_view line) const;
    void Ignore(std::string_view topic, std::string_view reason);

    SimOptions options_;
    Clock& clock_;
    SiteOutput& output_;
    SiteLog log_;
    DefaultRandom random_;
    std::vector<std::unique_ptr<SiteUnit>> units_;
    // The units' next reports, earliest first, so a tick looks only at the units that are
    // due, not at a city's every unit. An entry whose time is no longer its unit's (a new
    // period moved it) is stale and skipped.
    using DueReport = std::pair<std::uint64_t, std::size_t>;  // tick, unit index
    std::priority_queue<DueReport, std::vector<DueReport>, std::greater<>> dueReports_;
    std::unordered_map<std::string, std::size_t> unitByDevEui_;
    std::unordered_map<std::string, std::size_t> unitByName_;  // The Things Stack's ids
    std::vector<std::unique_ptr<SiteStation>> stations_;
    std::unordered_map<std::string, std::size_t> stationById_;
    std::vector<std::string> gatewayIds_;
    ServerShape shape_;
    std::uint64_t lastStationStep_ = 0;
    SiteFaults faults_;
    bool faultsOn_ = false;
    SiteCounters counters_;
};

}  // namespace nocturna::sim
