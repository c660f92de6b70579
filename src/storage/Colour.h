#pragma once

#include <cstdint>

namespace nocturna {

// Colours are kept as in the settings files: 0x00BBGGRR.
using Colour = std::uint32_t;

inline constexpr Colour kWhite = 0xFFFFFF;
inline constexpr Colour kBlack = 0x000000;

// Text colour for a cell of the given background: black on light backgrounds, white on
// dark ones.
Colour ContrastColour(Colour background);

}  // namespace nocturna
