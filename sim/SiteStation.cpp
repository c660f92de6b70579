/*
 * Models a lighting base station as the retained topic tree it publishes under "lbs/<id>/".
 * MakeStationProfile derives the id, meter serials and randomised electrical figures from the
 * station index, and the constructor builds the meters and sets each relay from its stored
 * schedule. FullTree publishes everything, Refresh only quality flags and meter readings, and Step
 * moves relays that are in schedule mode. Obey parses relay commands into switch, mode and
 * schedule handlers. Every relay change goes through Switch, which keeps relay 1's feedback input
 * in step.
 */
#include "sim/SiteStation.h"

#include <cstdio>
#include <optional>

#include "sim/LampPhysics.h"

namespace nocturna::sim {

namespace {

constexpr std::uint32_t kFirstStationNumber = 1001;
constexpr std::uint32_t kFirstMeterSerial = 24100000;
constexpr std::uint32_t kMeterSerialStep = 10;
constexpr std::uint32_t kMaxMetersPerStation = 2;

constexpr double kMinRelayAmps = 3.0;
constexpr std::uint32_t kRelayAmpsTenths = 50;  // up to 5 A more
constexpr double kMinNominalVolts = 227.0;
constexpr std::uint32_t kNominalTenths = 60;
constexpr double kTenth = 0.1;
constexpr std::uint32_t kMaxStartKwh = 90000;
constexpr double kReactiveShare = 0.3;

constexpr double kStandingAmps = 0.4;  // the station's own controller and modem
constexpr PhaseAmps kAuxiliaryAmps{0.6, 0.2, 0.2};

constexpr std::string_view kOk = "0";
constexpr std::string_view kOn = "1";
constexpr std::string_view kOff = "0";
constexpr std::string_view kQuery = "?";
constexpr std::string_view kRelayGroup = "do/";
constexpr int kFeedbackInput = 2;
constexpr int kDoorInput = 1;
constexpr int kFeedbackRelay = 1;

// Only the exact payloads "1" and "0" are accepted; anything else yields nullopt so the caller can
// refuse it.
std::optional<bool> OnOff(std::string_view payload) {
    if (payload == kOn) {
        return true;
    }
    if (payload == kOff) {
        return false;
    }
    return std::nullopt;
}

std::string RelayName(int relay) {
    return "relay " + std::to_string(relay);
}

StationAnswer Refuse(std::string reason) {
    return StationAnswer{false, std::move(reason), {}};
}

}  // namespace

std::string StationId(std::uint32_t index) {
    char id[24];
    // Index 0 gives number 1001 = 0x3e9 and the id "00800000a00003e9"; the six-digit hex field
    // keeps every id 16 characters long.
    std::snprintf(id, sizeof id, "00800000a0%06x", kFirstStationNumber + index);
    return id;
}

StationProfile MakeStationProfile(std::uint32_t index, RandomSource& random) {
    StationProfile profile;
    profile.id = StationId(index);
    // Even indices get one meter and odd indices two. Serials are spaced ten apart per station
    // number, so station 0 (1001) has 24110010, and station 1 has 24110020 and 24110021.
    const std::uint32_t meters = 1 + index % kMaxMetersPerStation;
    for (std::uint32_t m = 0; m < meters; ++m) {
        profile.meterSerials.push_back(std::to_string(
            kFirstMeterSerial + kMeterSerialStep * (kFirstStationNumber + index) + m));
    }
    for (double& amps : profile.relayAmps) {
        amps = kMinRelayAmps + kTenth * random.Below(kRelayAmpsTenths);
    }
    profile.nominalVolts = kMinNominalVolts + kTenth * random.Below(kNominalTenths);
    profile.activeKwh = random.Below(kMaxStartKwh);
    // Reactive energy starts at 30% of the random active energy.
    profile.reactiveKvarh = profile.activeKwh * kReactiveShare;
    return profile;
}

SiteStation::SiteStation(StationProfile profile, const SiteTime& now)
    : profile_(std::move(profile)), lastReadingTick_(now.tickMs) {
    for (const std::string& serial : profile_.meterSerials) {
        meters_.emplace_back(serial, profile_.nominalVolts, profile_.activeKwh,
                             profile_.reactiveKvarh);
    }
    // The relays are where the stored schedule left them before the station was handed to
    // remote control.
    const LocalMoment moment = SplitLocalSeconds(now.LocalSeconds());
    for (Relay& relay : relays_) {
        // Where the schedule yields no state for this moment, the relay starts off.
        relay.on = ScheduledRelayState(relay.schedule, moment.dayOfYear, moment.secondOfDay)
                       .value_or(false);
    }
}

std::string SiteStation::TopicPrefix() const {
    return "lbs/" + profile_.id + "/";
}

std::string SiteStation::Topic(std::string_view rest) const {
    return TopicPrefix() + std::string(rest);
}

std::string SiteStation::Timed(std::string_view value, const SiteTime& now) const {
    // Values are sent as "value@milliseconds", using the UTC milliseconds of this site reading.
    return std::string(value) + "@" + std::to_string(now.UtcMilliseconds());
}

bool SiteStation::RelayOn(int relay) const {
    return RelayAt(relay).on;
}

bool SiteStation::InScheduleMode(int relay) const {
    return RelayAt(relay).scheduleMode;
}

const RelayYear& SiteStation::Schedule(int relay) const {
    return RelayAt(relay).schedule;
}

void SiteStation::AddQuality(std::vector<StationMessage>& out, const SiteTime& now) const {
    // Quality "0" goes out for the station, each relay and each input: 1 + 3 + 2 = 6 messages.
    out.push_back({Topic("QLT"), Timed(kOk, now)});
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        out.push_back({Topic("do/" + std::to_string(relay) + "/QLT"), Timed(kOk, now)});
    }
    for (int input = 1; input <= kInputCount; ++input) {
        out.push_back({Topic("di/" + std::to_string(input) + "/QLT"), Timed(kOk, now)});
    }
}

void SiteStation::AddRelay(std::vector<StationMessage>& out, int relay) const {
    const std::string group = "do/" + std::to_string(relay) + "/";
    // STT is the switch state and MOD the mode flag, where "1" means schedule mode; both use the
    // retained default.
    out.push_back({Topic(group + "STT"), std::string(RelayAt(relay).on ? kOn : kOff)});
    out.push_back({Topic(group + "MOD"), std::string(RelayAt(relay).scheduleMode ? kOn : kOff)});
}

PhaseAmps SiteStation::MeterLoad(std::size_t meter) const {
    // Meter 0 carries the station: the standing draw on every phase, plus each switched-on relay's
    // amps on all three phases. Any further meter sees only the fixed auxiliary load. With relays
    // 1 and 3 on at 4.0 A and 5.5 A, each phase reads 0.4 + 4.0 + 5.5 = 9.9 A.
    if (meter > 0) {
        return kAuxiliaryAmps;
    }
    PhaseAmps load{kStandingAmps, kStandingAmps, kStandingAmps};
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        if (RelayAt(relay).on) {
            for (double& phase : load) {
                phase += profile_.relayAmps[static_cast<std::size_t>(relay - 1)];
            }
        }
    }
    return load;
}

void SiteStation::AddMeters(std::vector<StationMessage>& out, const SiteTime& now,
                            RandomSource& random) {
    // Energy accrues over the ticks since the previous reading, or since construction. A second
    // call at the same tick integrates zero seconds.
    const double seconds =
        static_cast<double>(now.tickMs - lastReadingTick_) / kMillisecondsPerSecond;
    lastReadingTick_ = now.tickMs;
    for (std::size_t m = 0; m < meters_.size(); ++m) {
        const std::string group = "em/" + meters_[m].Serial() + "/";
        out.push_back({Topic(group + "QLT"), Timed(kOk, now)});
        const MeterValues values = meters_[m].Read(MeterLoad(m), seconds, random);
        // Each meter adds its quality flag plus one timed message per value code.
        for (std::size_t code = 0; code < kMeterValueCount; ++code) {
            out.push_back({Topic(group + std::string(kMeterCodes[code])),
                           Timed(MeterModel::ValueText(code, values[code]), now)});
        }
    }
}

std::vector<StationMessage> SiteStation::FullTree(const SiteTime& now, RandomSource& random) {
    std::vector<StationMessage> out;
    AddQuality(out, now);
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        AddRelay(out, relay);
    }
    // The door input is always reported as "0", and input 2 mirrors relay 1 as its contactor
    // feedback.
    out.push_back({Topic("di/" + std::to_string(kDoorInput) + "/STT"), std::string(kOff)});
    out.push_back({Topic("di/" + std::to_string(kFeedbackInput) + "/STT"),
                   std::string(RelayOn(kFeedbackRelay) ? kOn : kOff)});
    AddMeters(out, now, random);
    return out;
}

// Relay and input states are left out here because they change only through Switch, which
// publishes them itself.
std::vector<StationMessage> SiteStation::Refresh(const SiteTime& now, RandomSource& random) {
    std::vector<StationMessage> out;
    AddQuality(out, now);
    AddMeters(out, now, random);
    return out;
}

StationMessage SiteStation::Offline(const SiteTime& now) const {
    // Unlike every other quality flag, "1" here marks the station off line, the same status the
    // link registers as each station's will.
    return {Topic("QLT"), Timed(kOn, now)};
}

std::vector<StationMessage> SiteStation::Switch(int relay, bool on) {
    // Switch does not check the mode; the callers decide whether a switch is allowed.
    RelayAt(relay).on = on;
    std::vector<StationMessage> out{
        {Topic("do/" + std::to_string(relay) + "/STT"), std::string(on ? kOn : kOff)}};
    if (relay == kFeedbackRelay) {
        out.push_back(
            {Topic("di/" + std::to_string(kFeedbackInput) + "/STT"), std::string(on ? kOn : kOff)});
    }
    return out;
}

std::vector<StationMessage> SiteStation::Step(const SiteTime& now) {
    std::vector<StationMessage> out;
    const LocalMoment moment = SplitLocalSeconds(now.LocalSeconds());
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        const Relay& current = RelayAt(relay);
        if (!current.scheduleMode) {
            continue;
        }
        const std::optional<bool> wanted =
            ScheduledRelayState(current.schedule, moment.dayOfYear, moment.secondOfDay);
        // A relay moves only when the schedule yields a state that differs from the current one,
        // so repeated Steps publish nothing while nothing changes.
        if (wanted && *wanted != current.on) {
            for (StationMessage& message : Switch(relay, *wanted)) {
                out.push_back(std::move(message));
            }
        }
    }
    return out;
}

StationAnswer SiteStation::Obey(std::string_view topic, std::string_view payload,
                                const SiteTime& now) {
    // The topic must be "lbs/<id>/do/<n>/<leaf>"; for example, ".../do/2/CRL" gives number "2" and
    // leaf "CRL".
    const std::string prefix = TopicPrefix() + std::string(kRelayGroup);
    if (!topic.starts_with(prefix)) {
        return Refuse("not a relay topic of this station");
    }
    const std::string_view rest = topic.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    const std::string_view number = rest.substr(0, slash);
    // Only a single digit from 1 to 3 names a relay, so "0", "4" and "12" are refused. With no
    // slash, the substring takes the whole rest.
    if (number.size() != 1 || number[0] < '1' || number[0] > '0' + kRelayCount) {
        return Refuse("no relay " + std::string(number));
    }
    if (slash == std::string_view::npos) {
        return Refuse("no command for relay " + std::string(number));
    }
    const int relay = number[0] - '0';
    const std::string_view leaf = rest.substr(slash + 1);
    if (leaf == "CRL") {
        return SwitchCommand(relay, payload);
    }
    if (leaf == "CMD") {
        return ModeCommand(relay, payload, now);
    }
    if (leaf == "CHD") {
        return ScheduleCommand(relay, payload);
    }
    return Refuse("no command " + std::string(leaf));
}

StationAnswer SiteStation::SwitchCommand(int relay, std::string_view payload) {
    const std::optional<bool> on = OnOff(payload);
    if (!on) {
        return Refuse(RelayName(relay) + " switch with '" + std::string(payload) + "'");
    }
    // A manual switch is refused while the relay follows its schedule, so a relay in schedule mode
    // is moved only by Step.
    if (RelayAt(relay).scheduleMode) {
        return Refuse(RelayName(relay) + " is in schedule mode");
    }
    return StationAnswer{true, RelayName(relay) + (*on ? " on" : " off"), Switch(relay, *on)};
}

StationAnswer SiteStation::ModeCommand(int relay, std::string_view payload, const SiteTime& now) {
    const std::optional<bool> scheduleMode = OnOff(payload);
    if (!scheduleMode) {
        return Refuse(RelayName(relay) + " mode '" + std::string(payload) + "'");
    }
    // The mode change is published first, then Step runs at once, so a relay entering schedule
    // mode jumps to its scheduled state within the same answer. Leaving schedule mode leaves the
    // relay where it is.
    RelayAt(relay).scheduleMode = *scheduleMode;
    StationAnswer answer{
        true,
        RelayName(relay) + (*scheduleMode ? " schedule mode" : " remote control"),
        {{Topic("do/" + std::to_string(relay) + "/MOD"), std::string(*scheduleMode ? kOn : kOff)}}};
    for (StationMessage& message : Step(now)) {
        answer.messages.push_back(std::move(message));
    }
    return answer;
}

StationAnswer SiteStation::ScheduleCommand(int relay, std::string_view payload) {
    const std::string group = "do/" + std::to_string(relay) + "/";
    // A "?" payload reads the schedule back as a non-retained SHD message. Any other payload must
    // pass IsScheduleList before it replaces the stored year; storing publishes nothing and does
    // not Step the relay.
    if (payload == kQuery) {
        return StationAnswer{
            true,
            RelayName(relay) + " schedule read",
            {{Topic(group + "SHD"), EncodeScheduleList(RelayAt(relay).schedule), false}}};
    }
    if (!IsScheduleList(payload)) {
        return Refuse(RelayName(relay) + " schedule is not a list of numbers");
    }
    RelayAt(relay).schedule = DecodeScheduleList(payload);
    return StationAnswer{true, RelayName(relay) + " schedule stored", {}};
}

}  // namespace nocturna::sim
