#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nocturna {

// A unit's 8-byte identity, and the 8-byte identity of a gateway.
using DevEui = std::array<std::uint8_t, 8>;
using GatewayId = std::array<std::uint8_t, 8>;

// Bytes 4 to 7 read big-endian.
std::uint32_t SerialNumber(const DevEui& devEui);

// 16 lower-case hexadecimal digits.
std::string DevEuiText(const DevEui& devEui);

// 16 upper-case hexadecimal digits, as gateways are shown.
std::string GatewayText(const GatewayId& gateway);

// Up to 8 pairs of hexadecimal digits from the start (either case; any other character
// counts as 0, a missing 16th character as 0, characters after the 16th are ignored).
// A text shorter than 15 characters gives the all-zero DevEUI.
DevEui DevEuiFromText(std::string_view text);

// Up to 8 pairs of hexadecimal digits from the start, the rest zero.
GatewayId GatewayFromText(std::string_view text);

// Characters 9 to 16 of a DevEUI text read as 8 hexadecimal digits.
std::uint32_t SerialFromDevEUIText(std::string_view devEuiText);

// The four prefix bytes of the site's units followed by the serial, most significant first.
DevEui DevEuiFromParts(const std::array<std::uint8_t, 4>& oui, std::uint32_t serial);

// For hash maps keyed by unit.
struct DevEuiHash {
    std::size_t operator()(const DevEui& devEui) const noexcept;
};

}  // namespace nocturna
