#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lbs/LoraBaseStation.h"

namespace nocturna {

// The base-station topic tree "lbs/{id}/...": reading the topics stations publish and
// building the ones the console publishes (always with the lower-case ID text).

inline constexpr std::string_view kStationQualityLeaf = "QLT";
inline constexpr std::string_view kStateLeaf = "STT";
inline constexpr std::string_view kOutputGroup = "do";
inline constexpr std::string_view kInputGroup = "di";
inline constexpr std::string_view kMeterGroup = "em";

// Payloads the console sends.
inline constexpr std::string_view kRelayOnPayload = "1";
inline constexpr std::string_view kRelayOffPayload = "0";
inline constexpr std::string_view kScheduleQueryPayload = "?";
inline constexpr std::string_view kScheduleModePayload = "1";
inline constexpr std::string_view kRemoteModePayload = "0";
inline constexpr std::string_view kMeterNotConnectedPayload = "1";

// A topic cut after its station ID: the ID segment as written and everything behind its "/".
struct StationTopic {
    std::string_view id;
    std::string_view rest;
};
// None unless the topic begins with "lbs/" and the ID segment ends with "/" within
// kMaxSegmentLength characters.
std::optional<StationTopic> SplitStationTopic(std::string_view topic);

// The part behind the ID: group "/" item "/" leaf.
struct ItemTopic {
    std::string_view group;
    std::string_view item;
    std::string_view leaf;
};
// None when the group or the item does not end with "/" within kMaxSegmentLength
// characters.
std::optional<ItemTopic> SplitItemTopic(std::string_view rest);

// An ID segment a station can have: one or more hex digits and nothing else. An empty or
// malformed segment would otherwise name the all-zero station or alias a real one.
bool IsWellFormedStationId(std::string_view idSegment);

// The ID bytes of an ID segment, two hex digits a byte; characters that are not hex digits
// count as 0 and bytes the text does not reach stay 0.
StationId StationIdFromText(std::string_view idSegment);

// lbs/{id}/do/{n}/CRL: switch relay n (kRelayOnPayload / kRelayOffPayload).
std::string RelayCommandTopic(const StationId& id, int relay);
// lbs/{id}/do/{n}/CHD: store a schedule list, or kScheduleQueryPayload to ask for it.
std::string ScheduleCommandTopic(const StationId& id, int relay);
// lbs/{id}/do/{n}/SHD: the station's answer to the query.
std::string ScheduleReplyTopic(const StationId& id, int relay);
// lbs/{id}/do/{n}/CMD: kScheduleModePayload or kRemoteModePayload.
std::string ModeCommandTopic(const StationId& id, int relay);
// lbs/{id}/do/{n}/MOD: the relay's mode as the station reports it.
std::string ModeReplyTopic(const StationId& id, int relay);
// lbs/{id}/em/{serial}/QLT: with kMeterNotConnectedPayload marks the meter offline.
std::string MeterQualityTopic(const StationId& id, std::string_view serial);

}  // namespace nocturna
