/*
 * Maps each AlarmKind to its operator title and its settings key by indexing one table kept in
 * enum order. It also turns numbers read from the file, and titles, back into kinds.
 */
#include "alarms/AlarmKind.h"

namespace nocturna {
namespace {

struct KindNames {
    std::string_view title;
    std::string_view key;
};

// In the order of the enumeration.
constexpr std::array<KindNames, kAlarmKindCount> kNames = {{
    {"Нет связи с БУС", "UnitSilent"},
    {"Лампа", "LampFault"},
    {"Напряжение", "Voltage"},
    {"Датчик температуры", "SensorError"},
    {"Часы БУС", "ClockError"},
    {"Нет связи с БС", "StationSilent"},
    {"Счётчик", "MeterOffline"},
    {"Реле", "RelayMismatch"},
    {"Брокер MQTT", "BrokerDown"},
}};

}  // namespace

// Depends on the unit kinds being numbered first, 0 to 4. A unit kind added at the end of the
// enumeration would not count.
bool IsUnitAlarm(AlarmKind kind) {
    return kind <= AlarmKind::ClockError;
}

std::string_view AlarmKindTitle(AlarmKind kind) {
    // No range check: `kind` must be a valid enumerator, or the index runs past the table.
    return kNames[static_cast<std::size_t>(kind)].title;
}

std::string_view AlarmKindKey(AlarmKind kind) {
    return kNames[static_cast<std::size_t>(kind)].key;
}

std::optional<AlarmKind> AlarmKindFromNumber(int number) {
    // Guards the cast, so a kind number from the file outside 0..kAlarmKindCount-1 is rejected
    // instead of becoming an invalid enumerator.
    if (number < 0 || static_cast<std::size_t>(number) >= kAlarmKindCount) {
        return std::nullopt;
    }
    return static_cast<AlarmKind>(number);
}

std::optional<AlarmKind> AlarmKindFromTitle(std::string_view title) {
    // A linear search over the nine titles; the first match wins, and an unknown title gives
    // nullopt.
    for (const AlarmKind kind : kAllAlarmKinds) {
        if (AlarmKindTitle(kind) == title) {
            return kind;
        }
    }
    return std::nullopt;
}

}  // namespace nocturna
