/*
 * Cuts incoming topics into station ID, group, item and leaf, validates and decodes the ID
 * segment, and builds the relay and meter topics the console publishes. Splitting goes segment by
 * segment through ReadSegment, which returns only views into the caller's text, so the results
 * live no longer than the topic string. Built topics take the ID from its bytes, so they carry
 * lower-case hex.
 */
#include "lbs/LbsTopics.h"

#include <algorithm>

#include "device/Topics.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

constexpr char kSeparator = '/';

struct Segment {
    std::string_view text;
    std::string_view rest;  // behind the segment's "/"
};

// A segment must end with "/" before its 32nd character.
std::optional<Segment> ReadSegment(std::string_view text) {
    // A "/" at index 31 still passes, so a segment holds at most 31 characters; an empty segment,
    // a "/" at index 0, is accepted here and left to the callers.
    const auto end = text.find(kSeparator);
    if (end == std::string_view::npos || end > kMaxSegmentLength) {
        return std::nullopt;
    }
    return Segment{text.substr(0, end), text.substr(end + 1)};
}

std::string RelayTopic(const StationId& id, int relay, std::string_view leaf) {
    return std::string(kLbsTopicPrefix) + StationIdText(id) + kSeparator +
           std::string(kOutputGroup) + kSeparator + std::to_string(relay) + kSeparator +
           std::string(leaf);
}

}  // namespace

std::optional<StationTopic> SplitStationTopic(std::string_view topic) {
    if (!topic.starts_with(kLbsTopicPrefix)) {
        return std::nullopt;
    }
    const auto id = ReadSegment(topic.substr(kLbsTopicPrefix.size()));
    if (!id) {
        return std::nullopt;
    }
    return StationTopic{id->text, id->rest};
}

std::optional<ItemTopic> SplitItemTopic(std::string_view rest) {
    const auto group = ReadSegment(rest);
    if (!group) {
        return std::nullopt;
    }
    const auto item = ReadSegment(group->rest);
    if (!item) {
        return std::nullopt;
    }
    // The leaf is all that follows the item's "/", further slashes included.
    return ItemTopic{group->text, item->text, item->rest};
}

bool IsWellFormedStationId(std::string_view idSegment) {
    return !idSegment.empty() && std::all_of(idSegment.begin(), idSegment.end(),
                                             [](char c) { return HexDigitValue(c) >= 0; });
}

StationId StationIdFromText(std::string_view idSegment) {
    // Zeroed first so that bytes the text does not reach stay 0.
    StationId id{};
    HexToBytes(idSegment, id.data(), id.size());
    return id;
}

// These builders differ only in the leaf: relay 2 with "CRL" gives the prefix, the ID, then
// "/do/2/CRL".
std::string RelayCommandTopic(const StationId& id, int relay) {
    return RelayTopic(id, relay, "CRL");
}

std::string ScheduleCommandTopic(const StationId& id, int relay) {
    return RelayTopic(id, relay, "CHD");
}

std::string ScheduleReplyTopic(const StationId& id, int relay) {
    return RelayTopic(id, relay, "SHD");
}

std::string ModeCommandTopic(const StationId& id, int relay) {
    return RelayTopic(id, relay, "CMD");
}

std::string ModeReplyTopic(const StationId& id, int relay) {
    return RelayTopic(id, relay, "MOD");
}

std::string MeterQualityTopic(const StationId& id, std::string_view serial) {
    return std::string(kLbsTopicPrefix) + StationIdText(id) + kSeparator +
           std::string(kMeterGroup) + kSeparator + std::string(serial) + kSeparator +
           std::string(kStationQualityLeaf);
}

}  // namespace nocturna
