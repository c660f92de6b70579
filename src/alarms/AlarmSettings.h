#pragma once

#include <array>
#include <cstdint>

#include "alarms/AlarmKind.h"

namespace nocturna {

class TFastIniFile;

// One rule's switch, its threshold (seconds, volts, percent: each rule says) and how long
// its condition must hold before the alarm is raised.
struct AlarmRuleSettings {
    bool enabled = true;
    std::int32_t threshold = 0;
    std::int32_t delaySeconds = 0;
};

struct AlarmSettings {
    std::array<AlarmRuleSettings, kAlarmKindCount> rules{};
    // The voltage rule's threshold is the lowest good voltage; this the highest.
    std::int32_t voltageMax = 0;
    // The power a lamp draws at full level; the lamp rule's threshold is the share of it
    // (times the level) below which the lamp counts as failing.
    std::int32_t lampWatts = 0;

    const AlarmRuleSettings& Rule(AlarmKind kind) const {
        return rules[static_cast<std::size_t>(kind)];
    }
    AlarmRuleSettings& Rule(AlarmKind kind) { return rules[static_cast<std::size_t>(kind)]; }
};

inline constexpr const char* kAlarmSection = "Alarms";

// The defaults: every rule on. A unit is silent after the summary table's alarm period.
AlarmSettings DefaultAlarmSettings(std::int32_t unitAlarmPeriod);
// Keys "<Kind>On", "<Kind>Threshold", "<Kind>Delay", "VoltageMax" and "LampWatts" of the
// section "Alarms". The silent-unit threshold defaults to "AlarmPeriod" of "FormBusTable",
// the period the summary table paints red.
AlarmSettings LoadAlarmSettings(const TFastIniFile& ini);
void SaveAlarmSettings(TFastIniFile& ini, const AlarmSettings& settings);

}  // namespace nocturna
