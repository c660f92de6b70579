#pragma once

#include <cstdint>

// The identifiers of the items an uplink's payload is made of: each item is its identifier
// byte followed by a value of a fixed width.
namespace nocturna::uplink_item {

inline constexpr std::uint8_t kType = 0;
inline constexpr std::uint8_t kMode = 1;
inline constexpr std::uint8_t kDimming = 2;
inline constexpr std::uint8_t kVoltage = 3;
inline constexpr std::uint8_t kCurrent = 4;
inline constexpr std::uint8_t kPower = 5;
inline constexpr std::uint8_t kVersion = 6;
inline constexpr std::uint8_t kScheduleDay = 7;
inline constexpr std::uint8_t kLevel = 8;
inline constexpr std::uint8_t kSetups = 9;
inline constexpr std::uint8_t kClock = 12;
inline constexpr std::uint8_t kPacketNumber = 14;
inline constexpr std::uint8_t kUpdateAck = 15;
inline constexpr std::uint8_t kConfig = 16;
inline constexpr std::uint8_t kChecksumReply = 17;
inline constexpr std::uint8_t kEnergy = 18;
inline constexpr std::uint8_t kClimate = 19;

}  // namespace nocturna::uplink_item
