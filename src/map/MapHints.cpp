/*
 * Builds the state and hover text of unit pictures and the text of station pictures. DescribeUnit
 * appends to one string: identity lines first, then either an unavailable line or, for a recently
 * heard unit, lamp state, mode, clock error, electrical values and receptions. The state starts as
 * the caller's previous one and is replaced only by unavailable or by what LampState finds.
 */
#include "map/MapHints.h"

#include <algorithm>

#include "map/PictureChoice.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

constexpr std::string_view kLineBreak = "\n";
constexpr std::string_view kUnavailable = "Недоступен";
constexpr std::int64_t kSecondsPerMinute = 60;
// A lamp drawing less than this is off, whatever else it says.
constexpr std::uint16_t kLampOnCurrentMa = 50;
constexpr double kPowerStep = 0.1;

void AppendLine(std::string& text, std::string_view line) {
    text += line;
    text += kLineBreak;
}

// Step 6: the lamp's state from its dimming level, else from its current; neither known
// keeps the state it had.
int LampState(const BUS_LORA& unit, int previousState, std::string& hint) {
    // Dimming wins over current: a level of 0 means off even when the current would say on.
    if (unit.dimming.received) {
        if (unit.dimming.value != 0) {
            AppendLine(hint, "Включён " + std::to_string(unit.dimming.value));
            return kUnitOn;
        }
        AppendLine(hint, "ВЫКЛЮЧЕН");
        return kUnitOff;
    }
    if (unit.current.received) {
        // Below 50 mA is off: 49 mA gives ВЫКЛЮЧЕН, 50 mA gives Включён.
        if (unit.current.value < kLampOnCurrentMa) {
            AppendLine(hint, "ВЫКЛЮЧЕН");
            return kUnitOff;
        }
        AppendLine(hint, "Включён");
        return kUnitOn;
    }
    return previousState;
}

void AppendElectrical(const BUS_LORA& unit, char separator, std::string& hint) {
    // Voltage and current end with ", " on the same line; a line break follows only when the power
    // was received.
    if (unit.voltage.received) {
        hint += "U=" + std::to_string(unit.voltage.value) + " В, ";
    }
    if (unit.current.received) {
        hint += "I=" + std::to_string(unit.current.value) + " мА, ";
    }
    if (unit.power.received) {
        // Power is scaled by 0.1, so a received 125 shows as 12.5 with the system's decimal
        // separator.
        AppendLine(hint,
                   "P=" + FormatDecimal(unit.power.value * kPowerStep, "0.0", separator) + " ВТ");
    }
}

void AppendReceptions(const BUS_LORA& unit, char separator, std::string& hint) {
    // The count is clamped into 0..kMaxReceptions, so a negative count shows nothing and a larger
    // one shows only kMaxReceptions entries.
    const auto count = static_cast<std::size_t>(std::clamp<std::int32_t>(
        unit.receptionCount, 0, static_cast<std::int32_t>(kMaxReceptions)));
    for (std::size_t i = 0; i < count; ++i) {
        const Reception& reception = unit.receptions[i];
        // Each reception opens its own line, so the hint ends without a trailing break.
        hint += "\nБС " + GatewayText(reception.gateway) + ": " + RssiText(reception.rssi) + " (" +
                SnrText(reception.snr, separator) + ") dB";
    }
}

}  // namespace

UnitAppearance DescribeUnit(const UnitHintInput& input) {
    // Starts from the previous state; only the unavailable branches and LampState replace it.
    UnitAppearance result{input.previousState, {}};
    std::string& hint = result.hint;
    hint.reserve(256);
    if (!input.location.empty()) {
        AppendLine(hint, "БУС: " + std::string(input.location));
    }
    AppendLine(hint, "S/N: " + std::to_string(SerialNumber(input.devEui)));
    AppendLine(hint, "DevEUI: " + DevEuiText(input.devEui));
    if (input.unit == nullptr) {
        result.state = kUnitUnavailable;
        hint += kUnavailable;
        return result;
    }
    const BUS_LORA& unit = *input.unit;
    const std::int64_t age = unit.SecondsSinceLastPacket(input.now);
    // A unit silent 725 s with a 10-minute timeout is unavailable, since 725 is at least 600, and
    // the hint says 12 min, the seconds divided by 60 and truncated.
    if (age >= static_cast<std::int64_t>(input.timeoutMinutes) * kSecondsPerMinute) {
        result.state = kUnitUnavailable;
        hint += kUnavailable;
        hint += "\nНет данных " + std::to_string(age / kSecondsPerMinute) + " мин";
        return result;
    }
    result.state = LampState(unit, input.previousState, hint);
    if (unit.mode.received) {
        AppendLine(hint, "Режим: " + unit.ModeText());
    }
    if (unit.unitTime.received) {
        AppendLine(hint, "Ошибка времени: " + unit.ClockErrorText(input.now));
    }
    AppendElectrical(unit, input.decimalSeparator, hint);
    AppendReceptions(unit, input.decimalSeparator, hint);
    return result;
}

std::string StationHint(std::string_view id, std::string_view location, bool available) {
    std::string hint = "Базовая станция: ";
    hint += id;
    hint += kLineBreak;
    if (!location.empty()) {
        hint += location;
        hint += kLineBreak;
    }
    hint += available ? "Доступна" : "Недоступна";
    return hint;
}

}  // namespace nocturna
