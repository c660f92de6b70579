#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/RandomSource.h"
#include "sim/MeterModel.h"
#include "sim/RelaySchedule.h"
#include "sim/SiteTime.h"

namespace nocturna::sim {

// One publication of a base station.
struct StationMessage {
    std::string topic;
    std::string payload;
    bool retained = true;  // a station keeps its state on the broker

    friend bool operator==(const StationMessage&, const StationMessage&) = default;
};

// What a station made of a command: whether it took it, what it did (for the log) and
// what it published in answer.
struct StationAnswer {
    bool understood = false;
    std::string action;
    std::vector<StationMessage> messages;
};

inline constexpr int kRelayCount = 3;
inline constexpr int kInputCount = 2;

// What makes one station of the site differ from the next.
struct StationProfile {
    std::string id;  // 16 lower-case hexadecimal digits; the low 20 bits are 1001 + index
    std::vector<std::string> meterSerials;
    std::array<double, kRelayCount> relayAmps{};  // per phase while the relay is on
    double nominalVolts = 230.0;
    double activeKwh = 0.0;
    double reactiveKvarh = 0.0;
};
StationProfile MakeStationProfile(std::uint32_t index, RandomSource& random);
// The identifier of the site's station `index`.
std::string StationId(std::uint32_t index);

// A LoRa base station with three lighting relays, two digital inputs (a door contact, and
// the feedback contact of relay 1's contactor) and one or two three-phase meters, on its
// "lbs/<id>/" topic tree. Relays start in remote control mode ("MOD" 0), where "CRL"
// switches them; in schedule mode ("MOD" 1) they follow the schedule stored in the station
// and "CRL" is refused.
class SiteStation {
  public:
    SiteStation(StationProfile profile, const SiteTime& now);

    const std::string& Id() const { return profile_.id; }
    const StationProfile& Profile() const { return profile_; }
    // "lbs/<id>/"
    std::string TopicPrefix() const;

    // Every retained value of the tree: the station, relays, inputs and meters.
    std::vector<StationMessage> FullTree(const SiteTime& now, RandomSource& random);
    // What the station publishes every period: quality flags and meter readings.
    std::vector<StationMessage> Refresh(const SiteTime& now, RandomSource& random);
    // Relays in schedule mode follow the stored schedule; the states that changed.
    std::vector<StationMessage> Step(const SiteTime& now);
    // A command on "lbs/<id>/do/<n>/CRL", ".../CMD" or ".../CHD".
    StationAnswer Obey(std::string_view topic, std::string_view payload, const SiteTime& now);
    // The station going off line on an orderly stop.
    StationMessage Offline(const SiteTime& now) const;

    bool RefreshDue(const SiteTime& now) const { return now.tickMs >= nextRefreshTick_; }
    void ScheduleRefresh(std::uint64_t atTickMs) { nextRefreshTick_ = atTickMs; }

    // Relays are numbered 1 to 3.
    bool RelayOn(int relay) const;
    bool InScheduleMode(int relay) const;
    const RelayYear& Schedule(int relay) const;

  private:
    struct Relay {
        bool on = false;
        bool scheduleMode = false;
        RelayYear schedule = DefaultRelayYear();
    };

    Relay& RelayAt(int relay) { return relays_[static_cast<std::size_t>(relay - 1)]; }
    const Relay& RelayAt(int relay) const { return relays_[static_cast<std::size_t>(relay - 1)]; }
    std::string Topic(std::string_view rest) const;
    std::string Timed(std::string_view value, const SiteTime& now) const;
    void AddQuality(std::vector<StationMessage>& out, const SiteTime& now) const;
    void AddRelay(std::vector<StationMessage>& out, int relay) const;
    void AddMeters(std::vector<StationMessage>& out, const SiteTime& now, RandomSource& random);
    // Switches a relay and reports the new state (and the contactor feedback for relay 1).
    std::vector<StationMessage> Switch(int relay, bool on);
    StationAnswer SwitchCommand(int relay, std::string_view payload);
    StationAnswer ModeCommand(int relay, std::string_view payload, const SiteTime& now);
    StationAnswer ScheduleCommand(int relay, std::string_view payload);
    PhaseAmps MeterLoad(std::size_t meter) const;

    StationProfile profile_;
    std::array<Relay, kRelayCount> relays_{};
    std::vector<MeterModel> meters_;
    std::uint64_t lastReadingTick_;
    std::uint64_t nextRefreshTick_ = 0;
};

}  // namespace nocturna::sim
