#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace nocturna {

// What went wrong. The numbers are kept in the alarm file: new kinds go at the end.
enum class AlarmKind : int {
    UnitSilent = 0,
    LampFault = 1,
    Voltage = 2,
    SensorError = 3,
    ClockError = 4,
    StationSilent = 5,
    MeterOffline = 6,
    RelayMismatch = 7,
    BrokerDown = 8,
};
inline constexpr std::size_t kAlarmKindCount = 9;

inline constexpr std::array<AlarmKind, kAlarmKindCount> kAllAlarmKinds = {
    AlarmKind::UnitSilent,   AlarmKind::LampFault,     AlarmKind::Voltage,
    AlarmKind::SensorError,  AlarmKind::ClockError,    AlarmKind::StationSilent,
    AlarmKind::MeterOffline, AlarmKind::RelayMismatch, AlarmKind::BrokerDown};

// Whether alarms of the kind are about a unit (their object is its serial number).
bool IsUnitAlarm(AlarmKind kind);

// The kind as the operator reads it in the window, the filter and the CSV.
std::string_view AlarmKindTitle(AlarmKind kind);
// The prefix of the kind's keys in the section "Alarms": "UnitSilent" + "On".
std::string_view AlarmKindKey(AlarmKind kind);
std::optional<AlarmKind> AlarmKindFromNumber(int number);
std::optional<AlarmKind> AlarmKindFromTitle(std::string_view title);

}  // namespace nocturna
