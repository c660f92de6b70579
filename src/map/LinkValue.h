#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "device/BusLora.h"

namespace nocturna {

// How links are drawn on a map ("SETUP"/"LinkType" of the map file).
enum class LinkType : std::int32_t {
    Marker = 0,    // black line with a label box holding the value
    Coloured = 1,  // line in the text colour, no label
    Wedge = 2,     // wedge in the text colour, no label
};
inline constexpr std::int32_t kLinkTypeCount = 3;

// The value a link stands for ("Map"/"Marker" of the settings).
enum class LinkValueChoice : std::int32_t { RssiSnr = 0, Rssi = 1, Snr = 2 };
inline constexpr std::int32_t kLinkValueChoiceCount = 3;

// The setup dialog's captions.
std::string_view LinkTypeCaption(LinkType type);
std::string_view LinkValueCaption(LinkValueChoice choice);

// Numbers outside the ranges give none.
bool IsLinkType(std::int32_t value);
bool IsLinkValueChoice(std::int32_t value);

// RSSI + SNR, RSSI or SNR of one reception, as a 32-bit float.
float LinkValue(const Reception& reception, LinkValueChoice choice);

// The value truncated toward zero as a decimal integer (-89.5 gives "-89"); empty for a
// value that is not a number, infinite or beyond 64 bits.
std::string LinkLabel(float value);

// A double as a 32-bit float without overflow: beyond the float range it saturates.
float ToLinkFloat(double value);

}  // namespace nocturna
