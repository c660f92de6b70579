/*
 * Builds the alarm rules' default values and moves them between the settings file and an
 * AlarmSettings value. LoadAlarmSettings starts from the defaults, with the silent-unit threshold
 * taken from the summary table's alarm period, and lets each key found in the "Alarms" section
 * override one field. SaveAlarmSettings writes every rule's three keys and the two extra values.
 * Each rule's keys are the kind's key text followed by "On", "Threshold" or "Delay", so all rules
 * share one section without clashing.
 */
#include "alarms/AlarmSettings.h"

#include <string>

#include "storage/IniFile.h"

namespace nocturna {
namespace {

constexpr const char* kSummarySection = "FormBusTable";
constexpr const char* kSummaryPeriodKey = "AlarmPeriod";
constexpr std::int32_t kSummaryPeriodDefault = 1800;

// Mains voltage: 230 V less 14 % to plus 10 %.
constexpr std::int32_t kVoltageMin = 198;
constexpr std::int32_t kVoltageMax = 253;
constexpr std::int32_t kLampWatts = 60;
constexpr std::int32_t kLampSharePercent = 50;
// A clock off by this many seconds makes the console set the unit's time; it should have
// taken well within the delay.
constexpr std::int32_t kClockErrorSeconds = 10;
constexpr std::int32_t kClockDelaySeconds = 600;
constexpr std::int32_t kStationSilentSeconds = 900;
constexpr std::int32_t kRelayDelaySeconds = 120;
constexpr std::int32_t kBrokerDelaySeconds = 60;
constexpr std::int32_t kLampDelaySeconds = 60;

// Appends the suffix to the kind's key text, which gives every rule its own three key names inside
// the shared section.
std::string Key(AlarmKind kind, const char* suffix) {
    return std::string(AlarmKindKey(kind)) + suffix;
}

}  // namespace

// Fields not set here keep AlarmRuleSettings' initialisers: enabled true, threshold 0, delay 0. So
// the silent-unit, voltage and station-silent rules get no delay, and the relay and broker rules
// get a threshold of 0.
AlarmSettings DefaultAlarmSettings(std::int32_t unitAlarmPeriod) {
    AlarmSettings settings;
    settings.Rule(AlarmKind::UnitSilent).threshold = unitAlarmPeriod;
    // The brace assignment replaces the whole rule, so it has to repeat enabled = true along with
    // the threshold and the delay.
    settings.Rule(AlarmKind::LampFault) = {true, kLampSharePercent, kLampDelaySeconds};
    settings.Rule(AlarmKind::Voltage).threshold = kVoltageMin;
    settings.Rule(AlarmKind::ClockError) = {true, kClockErrorSeconds, kClockDelaySeconds};
    settings.Rule(AlarmKind::StationSilent).threshold = kStationSilentSeconds;
    settings.Rule(AlarmKind::RelayMismatch).delaySeconds = kRelayDelaySeconds;
    settings.Rule(AlarmKind::BrokerDown).delaySeconds = kBrokerDelaySeconds;
    // These two values belong to no rule. The voltage rule's own threshold holds the lower bound,
    // 198.
    settings.voltageMax = kVoltageMax;
    settings.lampWatts = kLampWatts;
    return settings;
}

AlarmSettings LoadAlarmSettings(const TFastIniFile& ini) {
    // The summary period is read first because it becomes the silent-unit rule's default. When
    // "AlarmPeriod" is missing, that threshold is 1800 s.
    AlarmSettings settings = DefaultAlarmSettings(
        ini.ReadInteger(kSummarySection, kSummaryPeriodKey, kSummaryPeriodDefault));
    for (const AlarmKind kind : kAllAlarmKinds) {
        AlarmRuleSettings& rule = settings.Rule(kind);
        // Each read falls back to the value already in the rule. A missing key keeps the default,
        // and a partial section overrides only the keys it names.
        rule.enabled = ini.ReadBool(kAlarmSection, Key(kind, "On"), rule.enabled);
        rule.threshold = ini.ReadInteger(kAlarmSection, Key(kind, "Threshold"), rule.threshold);
        rule.delaySeconds = ini.ReadInteger(kAlarmSection, Key(kind, "Delay"), rule.delaySeconds);
    }
    settings.voltageMax = ini.ReadInteger(kAlarmSection, "VoltageMax", settings.voltageMax);
    settings.lampWatts = ini.ReadInteger(kAlarmSection, "LampWatts", settings.lampWatts);
    return settings;
}

// Every key is written, defaults included. Once saved, the silent-unit threshold has its own key,
// and on the next load that key overrides the summary table's period.
void SaveAlarmSettings(TFastIniFile& ini, const AlarmSettings& settings) {
    for (const AlarmKind kind : kAllAlarmKinds) {
        const AlarmRuleSettings& rule = settings.Rule(kind);
        ini.WriteBool(kAlarmSection, Key(kind, "On"), rule.enabled);
        ini.WriteInteger(kAlarmSection, Key(kind, "Threshold"), rule.threshold);
        ini.WriteInteger(kAlarmSection, Key(kind, "Delay"), rule.delaySeconds);
    }
    ini.WriteInteger(kAlarmSection, "VoltageMax", settings.voltageMax);
    ini.WriteInteger(kAlarmSection, "LampWatts", settings.lampWatts);
}

}  // namespace nocturna
