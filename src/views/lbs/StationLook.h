#pragma once

#include <cstddef>
#include <string>

#include "lbs/LoraBaseStation.h"

namespace nocturna::app {

// How the base-station window shows a station's state: the colours and hints of its relay
// and input indicators, the list icons, and its status texts. No widgets.

// Yellow: nothing trustworthy to show; lime and silver: the reported state.
enum class Lamp { Unknown, Lime, Silver };

struct IndicatorLook {
    Lamp lamp = Lamp::Unknown;
    std::string hint;
};

// The list icons, in the order of the window's image list.
enum class ListIcon { Warning = 0, Good = 1, Base = 2 };

inline constexpr const char* kRelayHint = "Нажать для управления";
inline constexpr const char* kUnavailableHint = "Недоступно";

// "Сообщение в " and the message time, or empty when there is no time.
std::string MessageAtText(std::int32_t time);

// Relay n (1..3): yellow with no hint while its quality flag is set or the station is off
// line; else lime when on and silver when off.
IndicatorLook RelayLook(const LORA_BASE_STATION& station, int relay);
// Input n (1..2): as a relay, but lime when the input reads 0 and silver otherwise (a
// closed contact pulls the input down).
IndicatorLook InputLook(const LORA_BASE_STATION& station, int input);

ListIcon StationIcon(const LORA_BASE_STATION& station);

// The meter slots in use: from the first up to the first free one.
std::size_t MeterCount(const LORA_BASE_STATION& station);
// Its values may be trusted: neither the meter nor the station is off line.
bool MeterAvailable(const LORA_BASE_STATION& station, const LBS_METER& meter);
// Warning when unavailable; Base when the meter's last "QLT" is more than a day older than
// the station's (compared as unsigned 32-bit numbers, so a station without a status time
// marks every meter); Good otherwise.
ListIcon MeterIcon(const LORA_BASE_STATION& station, const LBS_METER& meter);

// Status bar parts 1 to 3 of a selected station.
std::string StationNumberText(const LORA_BASE_STATION& station);
std::string StationStateText(const LORA_BASE_STATION& station);

}  // namespace nocturna::app
