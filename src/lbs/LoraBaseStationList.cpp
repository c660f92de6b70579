#include "lbs/LoraBaseStationList.h"

#include <algorithm>

#include "lbs/LbsTopics.h"
#include "lbs/RelayScheduleFile.h"
#include "lbs/StationMessage.h"
#include "storage/AsciiCase.h"
#include "storage/SettingsCatalogue.h"

namespace nocturna {
namespace {

// Relays are numbered 1..3 in topics, files and settings keys.
std::optional<std::size_t> RelayIndex(int relay) {
    if (relay < 1 || relay > kRelayCount) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(relay - 1);
}

// A topic read as a C string ends at its first zero byte, as it did when it was received.
std::string_view UpToZero(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

}  // namespace

LORA_BASE_STATION_LIST::LORA_BASE_STATION_LIST(Context context) : context_(std::move(context)) {}

LORA_BASE_STATION* LORA_BASE_STATION_LIST::ParseMessage(std::string_view topic,
                                                        std::string_view payload) {
    topic = UpToZero(topic);
    payload = UpToZero(payload);
    const auto station = SplitStationTopic(topic);
    if (!station || !IsAllowed(station->id)) {
        return nullptr;
    }
    const StationId id = StationIdFromText(station->id);
    LORA_BASE_STATION* record = FindById(id);
    if (record == nullptr) {
        record = &AddStation(id);
    }
    const int bias = context_.clock.StandardBiasMinutes();
    if (station->rest.starts_with(kStationQualityLeaf)) {
        ApplyStationQuality(*record, payload, bias);
        return record;
    }
    const auto item = SplitItemTopic(station->rest);
    if (!item) {
        return nullptr;
    }
    ApplyItemMessage(*record, *item, payload, bias);
    return record;
}

LORA_BASE_STATION* LORA_BASE_STATION_LIST::Item(std::size_t index) {
    return index < stations_.size() ? stations_[index].get() : nullptr;
}

const LORA_BASE_STATION* LORA_BASE_STATION_LIST::Item(std::size_t index) const {
    return index < stations_.size() ? stations_[index].get() : nullptr;
}

std::ptrdiff_t LORA_BASE_STATION_LIST::IndexOf(const LORA_BASE_STATION* station) const {
    const auto found = std::find_if(stations_.begin(), stations_.end(),
                                    [&](const auto& record) { return record.get() == station; });
    return found == stations_.end() ? -1 : found - stations_.begin();
}

LORA_BASE_STATION* LORA_BASE_STATION_LIST::FindById(const StationId& id) {
    const auto found = std::find_if(stations_.begin(), stations_.end(),
                                    [&](const auto& record) { return record->id == id; });
    return found == stations_.end() ? nullptr : found->get();
}

LORA_BASE_STATION* LORA_BASE_STATION_LIST::FindByText(std::string_view idText) {
    return Item(IndexOfText(idText));
}

const LORA_BASE_STATION* LORA_BASE_STATION_LIST::FindByText(std::string_view idText) const {
    return Item(IndexOfText(idText));
}

bool LORA_BASE_STATION_LIST::IsOnLine(std::string_view idText) const {
    const LORA_BASE_STATION* station = FindByText(idText);
    return station != nullptr && station->IsOnLine();
}

void LORA_BASE_STATION_LIST::Sort() {
    std::stable_sort(stations_.begin(), stations_.end(),
                     [](const auto& a, const auto& b) { return a->id < b->id; });
}

bool LORA_BASE_STATION_LIST::ReloadRelaySchedule(LORA_BASE_STATION& station, int relay) {
    const auto index = RelayIndex(relay);
    if (!index || context_.dataFolder.empty()) {
        return false;
    }
    return LoadRelaySchedule(RelayScheduleFilePath(context_.dataFolder, station.id, relay),
                             station.schedules[*index]);
}

void LORA_BASE_STATION_LIST::SetBySchedule(LORA_BASE_STATION& station, int relay, bool bySchedule) {
    const auto index = RelayIndex(relay);
    if (!index) {
        return;
    }
    station.bySchedule[*index] = bySchedule;
    if (context_.settings != nullptr) {
        context_.settings->WriteBool(station.IdText(), settings::kRelayKeys[*index], bySchedule);
    }
}

LORA_BASE_STATION& LORA_BASE_STATION_LIST::AddStation(const StationId& id) {
    auto station = std::make_unique<LORA_BASE_STATION>();
    station->id = id;
    station->schedules.fill(DefaultRelaySchedule());
    const std::string section = station->IdText();
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        ReloadRelaySchedule(*station, relay);
        const auto index = static_cast<std::size_t>(relay - 1);
        station->bySchedule[index] =
            context_.settings == nullptr
                ? settings::kRelayFollowsScheduleDefault
                : context_.settings->ReadBool(section, settings::kRelayKeys[index],
                                              settings::kRelayFollowsScheduleDefault);
    }
    stations_.push_back(std::move(station));
    return *stations_.back();
}

std::size_t LORA_BASE_STATION_LIST::IndexOfText(std::string_view idText) const {
    const auto found = std::find_if(stations_.begin(), stations_.end(), [&](const auto& record) {
        return EqualsIgnoreAsciiCase(record->IdUpperText(), idText);
    });
    return static_cast<std::size_t>(found - stations_.begin());
}

bool LORA_BASE_STATION_LIST::IsAllowed(std::string_view idSegment) const {
    return context_.profile == nullptr || context_.profile->IsStationAllowed(idSegment);
}

}  // namespace nocturna
