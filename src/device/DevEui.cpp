#include "device/DevEui.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>

#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

constexpr std::size_t kDevEuiDigits = 16;
// A DevEUI text may lack its last digit; one shorter than this is no DevEUI at all.
constexpr std::size_t kMinDevEuiDigits = 15;
// The serial is the last four bytes: digits 9 to 16.
constexpr std::size_t kSerialFirstDigit = 8;
constexpr std::size_t kSerialDigits = 8;
constexpr std::size_t kSerialFirstByte = 4;

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

std::string HexText(const std::array<std::uint8_t, 8>& bytes, const char* digits) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

// Any character that is not a hex digit counts as the digit 0.
std::uint32_t LenientNibble(char c) {
    return static_cast<std::uint32_t>(std::max(HexDigitValue(c), 0));
}

}  // namespace

std::uint32_t SerialNumber(const DevEui& devEui) {
    std::uint32_t serial = 0;
    for (std::size_t i = kSerialFirstByte; i < devEui.size(); ++i) {
        serial = (serial << 8) | devEui[i];
    }
    return serial;
}

std::string DevEuiText(const DevEui& devEui) {
    return HexText(devEui, kLowerDigits);
}

std::string GatewayText(const GatewayId& gateway) {
    return HexText(gateway, kUpperDigits);
}

DevEui DevEuiFromText(std::string_view text) {
    DevEui devEui{};
    if (text.size() < kMinDevEuiDigits) {
        return devEui;
    }
    // HexToBytes pairs an odd last digit with 0, which is the rule for a missing 16th digit.
    HexToBytes(text.substr(0, kDevEuiDigits), devEui.data(), devEui.size());
    return devEui;
}

GatewayId GatewayFromText(std::string_view text) {
    GatewayId gateway{};
    HexToBytes(text, gateway.data(), gateway.size());
    return gateway;
}

// A missing or non-hex character counts as the digit 0, so for any text of 16 or more
// characters this equals SerialNumber(DevEuiFromText(text)). Shorter texts still give
// whatever digits they have, shifted as if the missing ones were zeros.
std::uint32_t SerialFromDevEUIText(std::string_view devEuiText) {
    std::uint32_t serial = 0;
    for (std::size_t i = kSerialFirstDigit; i < kSerialFirstDigit + kSerialDigits; ++i) {
        const char c = i < devEuiText.size() ? devEuiText[i] : '0';
        serial = (serial << 4) | LenientNibble(c);
    }
    return serial;
}

DevEui DevEuiFromParts(const std::array<std::uint8_t, 4>& oui, std::uint32_t serial) {
    DevEui devEui{};
    for (std::size_t i = 0; i < oui.size(); ++i) {
        devEui[i] = oui[i];
    }
    for (std::size_t i = 0; i < kSerialDigits / 2; ++i) {
        const unsigned shift = 8U * static_cast<unsigned>(kSerialDigits / 2 - 1 - i);
        devEui[kSerialFirstByte + i] = static_cast<std::uint8_t>(serial >> shift);
    }
    return devEui;
}

std::size_t DevEuiHash::operator()(const DevEui& devEui) const noexcept {
    std::uint64_t value = 0;
    std::memcpy(&value, devEui.data(), sizeof value);
    return std::hash<std::uint64_t>{}(value);
}

}  // namespace nocturna
