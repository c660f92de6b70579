/*
 * Sends each report and each once-a-second evaluation to the rule functions, and passes every
 * result to the book with the rule's enabled flag and delay. A unit report runs only that unit's
 * rules. A station report records when the station was heard and then checks its silence, meters
 * and relays. Evaluate runs every unit, then a limited slice of queued lamp checks, then every
 * station and the broker. The state kept between calls is the time each station was last heard,
 * the queue of lamp checks waiting for a schedule, and the broker flag.
 */
#include "alarms/AlarmMonitor.h"

#include "alarms/AlarmRules.h"

namespace nocturna {
namespace {

// The object of the single broker alarm.
constexpr const char* kBrokerObject = "MQTT";

}  // namespace

AlarmMonitor::AlarmMonitor(Sources sources, AlarmBook& book, AlarmSettings settings)
    : sources_(sources), book_(book), settings_(settings) {}

void AlarmMonitor::Report(AlarmKind kind, const std::string& object, std::string_view part,
                          const std::optional<std::string>& fault, LocalSeconds now) {
    const AlarmRuleSettings& rule = settings_.Rule(kind);
    // A disabled rule is reported as not holding, so the book gets the same call as for a healthy
    // object. The static empty string keeps the referenced text valid when there is no fault.
    const bool holds = rule.enabled && fault.has_value();
    static const std::string kNone;
    book_.Report(kind, object, part, holds, holds ? *fault : kNone, now, rule.delaySeconds);
}

void AlarmMonitor::ReportUnit(AlarmKind kind, std::uint32_t serial,
                              const std::optional<std::string>& fault, LocalSeconds now) {
    const AlarmRuleSettings& rule = settings_.Rule(kind);
    const bool holds = rule.enabled && fault.has_value();
    static const std::string kNone;
    book_.ReportUnit(kind, serial, holds, holds ? *fault : kNone, now, rule.delaySeconds);
}

void AlarmMonitor::CheckUnit(const BUS_LORA& unit, LocalSeconds now) {
    const std::uint32_t serial = unit.SerialNumber();
    ReportUnit(AlarmKind::UnitSilent, serial, UnitSilentFault(unit, now, settings_), now);
    CheckLamp(unit, now);
    ReportUnit(AlarmKind::Voltage, serial, VoltageFault(unit, settings_), now);
    ReportUnit(AlarmKind::SensorError, serial, SensorFault(unit), now);
    ReportUnit(AlarmKind::ClockError, serial, ClockFault(unit, settings_), now);
}

void AlarmMonitor::CheckLamp(const BUS_LORA& unit, LocalSeconds now) {
    const std::uint32_t serial = unit.SerialNumber();
    // When the rule is off or has nothing to judge, the lamp is reported as not holding rather
    // than skipped, so the book is told the rule does not hold.
    if (!settings_.Rule(AlarmKind::LampFault).enabled || !LampRuleApplies(unit)) {
        ReportUnit(AlarmKind::LampFault, serial, std::nullopt, now);
        return;
    }
    if (unit.SchedulePending()) {
        // The set keeps a unit that reports many times from being queued more than once. The lamp
        // alarm is left as it is until the schedule is read.
        if (lampsWaitingSet_.insert(serial).second) {
            lampsWaiting_.push_back(serial);
        }
        return;
    }
    ReportUnit(AlarmKind::LampFault, serial, LampFault(unit, settings_), now);
}

void AlarmMonitor::CheckWaitingLamps(LocalSeconds now) {
    // At most kWaitingLampsPerEvaluation units per call, oldest first. The set entry is erased
    // before CheckLamp, so if the schedule is still pending after the read, the unit is queued
    // again at the back.
    for (std::size_t done = 0; done < kWaitingLampsPerEvaluation && !lampsWaiting_.empty();
         ++done) {
        const std::uint32_t serial = lampsWaiting_.front();
        lampsWaiting_.pop_front();
        lampsWaitingSet_.erase(serial);
        // A unit deleted meanwhile has nothing left to check.
        if (const BUS_LORA* unit = sources_.units.FindBySerial(serial)) {
            (void)unit->Schedule();  // read now: the wait is over
            CheckLamp(*unit, now);
        }
    }
}

void AlarmMonitor::CheckStation(const LORA_BASE_STATION& station, LocalSeconds now, int day,
                                std::int32_t second) {
    const std::string object = station.IdText();
    // A station not yet heard starts counting silence from its first check. For example, first
    // seen at 1000, it can be silent no earlier than 1000 plus the threshold.
    const auto heard = stationHeard_.try_emplace(object, now).first->second;
    Report(AlarmKind::StationSilent, object, {}, StationSilentFault(heard, now, settings_), now);
    for (const LBS_METER& meter : station.meters) {
        // Free meter slots are not checked.
        if (!meter.IsFree()) {
            Report(AlarmKind::MeterOffline, object, meter.Name(), MeterFault(meter), now);
        }
    }
    for (int relay = 0; relay < kRelayCount; ++relay) {
        // Relays are named from 1 in the alarm's part, while the rule takes the index from 0.
        Report(AlarmKind::RelayMismatch, object, std::to_string(relay + 1),
               RelayFault(station, relay, day, second), now);
    }
}

void AlarmMonitor::UnitReported(const BUS_LORA& unit) {
    CheckUnit(unit, PcLocalSeconds(sources_.clock));
}

void AlarmMonitor::StationReported(const LORA_BASE_STATION& station) {
    const LocalSeconds now = PcLocalSeconds(sources_.clock);
    // The time is recorded before the check, so a station alarm for silence is reported as not
    // holding right away.
    stationHeard_[station.IdText()] = now;
    // The relay rule uses the wall-clock day and second, as the relay automation does.
    const AlarmMoment moment = WallMoment(sources_.clock.LocalNow());
    CheckStation(station, now, moment.day, moment.second);
}

void AlarmMonitor::Evaluate() {
    const LocalSeconds now = PcLocalSeconds(sources_.clock);
    for (std::size_t i = 0; i < sources_.units.Count(); ++i) {
        CheckUnit(*sources_.units.Item(i), now);
    }
    // Runs after the unit pass, so the queue also holds units that this pass has just queued.
    CheckWaitingLamps(now);
    const AlarmMoment moment = WallMoment(sources_.clock.LocalNow());
    for (std::size_t i = 0; i < sources_.stations.Count(); ++i) {
        CheckStation(*sources_.stations.Item(i), now, moment.day, moment.second);
    }
    // When the broker is up, no fault is passed, so the broker alarm is reported as not holding.
    Report(AlarmKind::BrokerDown, kBrokerObject, {},
           brokerUp_ ? std::nullopt : std::optional<std::string>(BrokerDownText()), now);
}

}  // namespace nocturna
