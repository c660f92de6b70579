/*
 * Evaluates each rule's condition over unit and station data and returns the operator's text when
 * the condition holds. It also splits PC local seconds, and wall-clock times, into a day of the
 * year and a second of the day. The lamp rule uses these to look up the unit's yearly schedule,
 * and the relay rule uses them for the relay schedules.
 */
#include "alarms/AlarmRules.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "lbs/RelayAutomation.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

// Schedule levels are percent of full light; anything from 100 up is full.
constexpr int kFullLevel = 100;
// Power is reported in tenths of a watt: for example, a value of 455 is 45.5 W.
constexpr double kTenthsOfWatt = 0.1;
constexpr double kPercent = 100.0;

std::string Number(std::int64_t value) {
    return std::to_string(value);
}

// The level of the latest entry of the day that has begun by `second`, if any.
std::optional<std::uint8_t> StartedLevel(const DayRecord& day, std::int32_t second) {
    // The walk stops at the first empty entry or the first entry later than `second`. So it
    // returns the latest begun entry only when the entries run in time order.
    std::optional<std::uint8_t> level;
    for (const DayEntry& entry : day.entries) {
        if (entry.IsEmpty()) {
            break;
        }
        // Entry times are in units of kSecondsPerTimeUnit, so they are scaled to seconds before
        // comparing.
        if (static_cast<std::int32_t>(entry.time) * kSecondsPerTimeUnit > second) {
            break;
        }
        level = entry.level;
    }
    return level;
}

bool LampIsDark(const BUS_LORA& unit) {
    // The lamp counts as dark only when a dimming value was received and it is 0.
    return unit.dimming.received && unit.dimming.value == 0;
}

}  // namespace

AlarmMoment SplitAlarmSeconds(LocalSeconds when) {
    using namespace std::chrono;
    const std::int64_t perDay = kSecondsPerDay;
    // Division rounds towards negative infinity, as in AlarmTimeText, so the second of the day
    // stays between 0 and 86399.
    const std::int64_t days = when >= 0 ? when / perDay : (when - perDay + 1) / perDay;
    const year_month_day date{sys_days{std::chrono::days{days}}};
    return {DayOfYear(date), static_cast<std::int32_t>(when - days * perDay)};
}

AlarmMoment WallMoment(const LocalDateTime& time) {
    using namespace std::chrono;
    const year_month_day date{year{time.year}, month{static_cast<unsigned>(time.month)},
                              day{static_cast<unsigned>(time.day)}};
    // The date must be valid, since only the year, month and day go into year_month_day.
    return {DayOfYear(date), time.hour * 3600 + time.minute * 60 + time.second};
}

std::uint8_t ScheduledUnitLevel(const BUS_LORA& unit, LocalSeconds when) {
    const AlarmMoment moment = SplitAlarmSeconds(when);
    if (const auto level = StartedLevel(unit.Schedule().Day(static_cast<std::size_t>(moment.day)),
                                        moment.second)) {
        return *level;
    }
    // Before the day's first entry, the level comes from the day before; day 0 wraps to the last
    // day of the year. Passing a full day's seconds counts every entry of that day as begun. For
    // example, at 03:00 on day 10 with the first entry at 06:00, the level is that of day 9's last
    // entry.
    const int previous = moment.day == 0 ? kDaysPerYear - 1 : moment.day - 1;
    return StartedLevel(unit.Schedule().Day(static_cast<std::size_t>(previous)),
                        static_cast<std::int32_t>(kSecondsPerDay))
        .value_or(0);
}

std::optional<std::string> UnitSilentFault(const BUS_LORA& unit, LocalSeconds now,
                                           const AlarmSettings& settings) {
    const std::int32_t period = settings.Rule(AlarmKind::UnitSilent).threshold;
    // The bound is inclusive: a unit silent for exactly the threshold is already in alarm.
    if (unit.SecondsSinceLastPacket(now) < period) {
        return std::nullopt;
    }
    return "Нет пакетов от БУС " + Number(period) + " с и более";
}

bool LampRuleApplies(const BUS_LORA& unit) {
    // A unit that has not reported its mode is judged as if it were in schedule mode.
    if (unit.mode.received && unit.mode.value != static_cast<std::int32_t>(UnitMode::Schedule)) {
        return false;
    }
    return LampIsDark(unit) || unit.power.received;
}

std::optional<std::string> LampFault(const BUS_LORA& unit, const AlarmSettings& settings) {
    if (!LampRuleApplies(unit)) {
        return std::nullopt;
    }
    // The schedule is read at the time of the last packet, not now, so the level matches the
    // moment the reading was taken.
    const std::uint8_t level = ScheduledUnitLevel(unit, unit.lastPacketTime);
    if (level == 0) {
        return std::nullopt;
    }
    const std::string levelText = " (по расписанию уровень " + Number(level) + ")";
    if (LampIsDark(unit)) {
        return "Лампа не горит" + levelText;
    }
    const double watts = unit.power.value * kTenthsOfWatt;
    // Levels above 100 count as full light, and the threshold is a percent of the needed power.
    // For example, with lampWatts 100, level 50 and threshold 70, needed is 50 W and lowest is 35
    // W; a power value of 300 (30.0 W) gives the low-power text.
    const double needed = settings.lampWatts * std::min<int>(level, kFullLevel) / kPercent;
    const double lowest = needed * settings.Rule(AlarmKind::LampFault).threshold / kPercent;
    // Zero power is reported as a lamp that is off, not as low power.
    if (unit.power.value == 0) {
        return "Лампа не горит" + levelText;
    }
    if (watts >= lowest) {
        return std::nullopt;
    }
    return "Мощность " + FormatDecimal(watts, "0.0", ',') + " Вт ниже нормы" + levelText;
}

std::optional<std::string> VoltageFault(const BUS_LORA& unit, const AlarmSettings& settings) {
    if (!unit.voltage.received) {
        return std::nullopt;
    }
    const std::int32_t low = settings.Rule(AlarmKind::Voltage).threshold;
    const std::int32_t volts = unit.voltage.value;
    // Both limits are inclusive: exactly `low` or exactly voltageMax is accepted.
    if (volts >= low && volts <= settings.voltageMax) {
        return std::nullopt;
    }
    return "Напряжение " + Number(volts) + " В вне диапазона " + Number(low) + "–" +
           Number(settings.voltageMax) + " В";
}

std::optional<std::string> SensorFault(const BUS_LORA& unit) {
    if (!unit.climate.received) {
        return std::nullopt;
    }
    const auto fault = TemperatureFaultText(unit.climate.value.temperature);
    if (!fault) {
        return std::nullopt;
    }
    return "Ошибка датчика температуры: " + std::string(*fault);
}

std::optional<std::string> ClockFault(const BUS_LORA& unit, const AlarmSettings& settings) {
    if (!unit.unitTime.received) {
        return std::nullopt;
    }
    // A positive error means the unit's clock is ahead of the PC. For example, unit time 1000
    // against PC time 990 gives +10 s.
    const std::int64_t error = static_cast<std::int64_t>(unit.unitTime.value) - unit.pcTimeAtReport;
    if (std::llabs(error) < settings.Rule(AlarmKind::ClockError).threshold) {
        return std::nullopt;
    }
    return "Часы БУС расходятся с ПК на " + Number(error) + " с";
}

std::optional<std::string> StationSilentFault(LocalSeconds lastHeard, LocalSeconds now,
                                              const AlarmSettings& settings) {
    const std::int32_t period = settings.Rule(AlarmKind::StationSilent).threshold;
    // The bound is inclusive, as in UnitSilentFault.
    if (now - lastHeard < period) {
        return std::nullopt;
    }
    return "Нет сообщений от БС " + Number(period) + " с и более";
}

std::optional<std::string> MeterFault(const LBS_METER& meter) {
    if (meter.IsFree() || !meter.offline) {
        return std::nullopt;
    }
    return "Счётчик " + std::string(meter.Name()) + " не подключен";
}

std::optional<std::string> RelayFault(const LORA_BASE_STATION& station, int relay, int day,
                                      std::int32_t secondOfDay) {
    // Only the relays the console drives: a station's own schedule may differ from the copy
    // the console keeps.
    if (!station.bySchedule[static_cast<std::size_t>(relay)]) {
        return std::nullopt;
    }
    const LBS_OUTPUT& output = station.outputs[static_cast<std::size_t>(relay)];
    const auto target =
        RelayTarget(station.schedules[static_cast<std::size_t>(relay)], day, secondOfDay);
    // When the schedule gives no target at this moment, there is nothing to compare, so no alarm
    // is raised.
    if (!target || *target == output.state) {
        return std::nullopt;
    }
    return "Реле " + Number(relay + 1) + (output.state ? " включено" : " выключено") +
           ", по расписанию " + (*target ? "включено" : "выключено");
}

std::string BrokerDownText() {
    return "Нет связи с брокером MQTT";
}

}  // namespace nocturna
