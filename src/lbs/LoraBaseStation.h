#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lbs/LbsSchedule.h"

namespace nocturna {

// The LoRa gateway ID of a base station, in the order of its hex digits in the topic.
inline constexpr std::size_t kStationIdSize = 8;
using StationId = std::array<std::uint8_t, kStationIdSize>;

// 16 lower-case hex digits: the form of every topic the console builds, of the station's
// data file names and of its settings section. Being made from the bytes, it never holds
// anything but hex digits, whatever the topic that named the station held.
std::string StationIdText(const StationId& id);
// The same digits upper-cased; the map keys stations by it.
std::string StationIdUpperText(const StationId& id);
// The number shown to the operator: the low 20 bits of the ID read big-endian.
std::uint32_t StationNumber(const StationId& id);

inline constexpr int kRelayCount = 3;
inline constexpr int kInputCount = 2;
inline constexpr std::size_t kMeterSlots = 16;
inline constexpr std::size_t kMeterValueCount = 20;
// A meter's serial number is at most this long, like every segment of a topic.
inline constexpr std::size_t kMaxSegmentLength = 31;

// The meter value codes of the topic tree, in the order a meter stores them.
inline constexpr std::array<std::string_view, kMeterValueCount> kMeterValueCodes = {
    "UA", "UB", "UC", "IA", "IB",   "IC",   "PS",   "PA",   "PB",   "PC",
    "QS", "QA", "QB", "QC", "COSS", "COSA", "COSB", "COSC", "ESAP", "ESRP"};

// The index of the code a topic leaf begins with, or none. Leaves are recognised by their
// first characters, so "UAx" is "UA".
std::optional<std::size_t> MeterValueIndex(std::string_view leaf);

// Times below are LBS message times: local standard seconds since 1970, 0 = none.

struct LBS_OUTPUT {
    bool quality = false;  // the last "QLT" of this output was not 0
    bool state = false;    // relay on
    std::int32_t time = 0;
};

struct LBS_INPUT {
    bool quality = false;
    std::uint8_t state = 0;  // the low byte of the reported value, not reduced to 0 or 1
    std::int32_t time = 0;
};

struct LBS_METER_VALUE {
    double value = 0.0;  // as received, no scaling
    std::int32_t time = 0;
};

struct LBS_METER {
    std::array<char, kMaxSegmentLength + 1> name{};  // zero-terminated; empty = free slot
    bool offline = false;
    std::array<LBS_METER_VALUE, kMeterValueCount> values{};
    std::int32_t qualityTime = 0;

    // The serial number exactly as the topic wrote it.
    std::string_view Name() const;
    bool IsFree() const { return name[0] == '\0'; }
    // Takes the first kMaxSegmentLength characters.
    void SetName(std::string_view serial);
};

// One base station: everything it reported, its relay schedules and which relays the
// console drives by them. Records are made once and live until the program ends.
struct LORA_BASE_STATION {
    StationId id{};
    // The last station "QLT" value was not 0; a new station is offline until it says so.
    bool offline = true;
    std::array<LBS_OUTPUT, kRelayCount> outputs{};
    std::array<LBS_INPUT, kInputCount> inputs{};
    std::array<LBS_METER, kMeterSlots> meters{};
    std::array<RelaySchedule, kRelayCount> schedules{};
    std::array<bool, kRelayCount> bySchedule{};
    std::int32_t statusTime = 0;

    bool IsOnLine() const { return !offline; }
    std::string IdText() const { return StationIdText(id); }
    std::string IdUpperText() const { return StationIdUpperText(id); }
};

}  // namespace nocturna
