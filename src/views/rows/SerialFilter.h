#pragma once

#include <cstdint>
#include <string_view>

namespace nocturna::views {

// The "БУС №" and "Все БУС" filter of the sent-packets and join windows.
struct SerialFilter {
    bool any = true;
    std::uint32_t number = 0;

    bool Passes(std::uint32_t serial) const { return any || serial == number; }
};

// The leading decimal number of the "БУС №" text (blanks and a sign may come first), 0
// when there is none; it wraps into 32 bits as the serial-number dialog does, so "-1" and
// "4294967295" name the same unit.
std::uint32_t FilterNumber(std::string_view text);

// "SerNum" is kept as a 32-bit signed integer; every serial survives the round trip.
inline std::int32_t StoredSerial(std::uint32_t serial) {
    return static_cast<std::int32_t>(serial);
}
inline std::uint32_t SerialFromStored(std::int32_t stored) {
    return static_cast<std::uint32_t>(stored);
}

}  // namespace nocturna::views
