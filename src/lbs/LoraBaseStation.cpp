/*
 * Turns station IDs into their hex text and display number, finds meter value codes in topic
 * leaves, and keeps a meter's serial in its fixed, zero-terminated name buffer.
 */
#include "lbs/LoraBaseStation.h"

#include <algorithm>
#include <cstring>

namespace nocturna {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::size_t kNumberHighByte = 5;
constexpr std::uint8_t kNumberHighMask = 0x0F;

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

}  // namespace

std::string StationIdText(const StationId& id) {
    std::string text;
    text.reserve(kStationIdSize * 2);
    for (std::uint8_t byte : id) {
        // High nibble first, so the byte 0x3F becomes "3f".
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0x0F];
    }
    return text;
}

std::string StationIdUpperText(const StationId& id) {
    std::string text = StationIdText(id);
    std::transform(text.begin(), text.end(), text.begin(), AsciiUpper);
    return text;
}

std::uint32_t StationNumber(const StationId& id) {
    // Example: bytes 5, 6, 7 = 0xAB, 0x12, 0x34 keep only the low nibble B of byte 5 and give
    // 0xB1234 = 725556.
    return (static_cast<std::uint32_t>(id[kNumberHighByte] & kNumberHighMask) << 16) |
           (static_cast<std::uint32_t>(id[6]) << 8) | id[7];
}

std::optional<std::size_t> MeterValueIndex(std::string_view leaf) {
    for (std::size_t index = 0; index < kMeterValueCodes.size(); ++index) {
        if (leaf.starts_with(kMeterValueCodes[index])) {
            return index;
        }
    }
    return std::nullopt;
}

std::string_view LBS_METER::Name() const {
    return std::string_view(name.data(), ::strnlen(name.data(), name.size()));
}

void LBS_METER::SetName(std::string_view serial) {
    name.fill('\0');
    // Filling with zeros and copying at most 31 characters leaves the last byte zero, so Name()
    // stops inside the array.
    serial.copy(name.data(), std::min(serial.size(), kMaxSegmentLength));
}

}  // namespace nocturna
