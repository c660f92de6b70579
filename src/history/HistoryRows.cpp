/*
 * Turns a HistoryId into a unit's serial number, taken from its last four bytes, and into its
 * hexadecimal text.
 */
#include "history/HistoryRows.h"

namespace nocturna {

std::uint32_t HistorySerial(const HistoryId& devEui) {
    // Example: bytes 4 to 7 of 00 01 02 03 0A 0B 0C 0D give 0x0A0B0C0D.
    return (static_cast<std::uint32_t>(devEui[4]) << 24) |
           (static_cast<std::uint32_t>(devEui[5]) << 16) |
           (static_cast<std::uint32_t>(devEui[6]) << 8) | static_cast<std::uint32_t>(devEui[7]);
}

std::string HistoryIdText(const HistoryId& id, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(id.size() * 2);
    for (const std::uint8_t byte : id) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

}  // namespace nocturna
