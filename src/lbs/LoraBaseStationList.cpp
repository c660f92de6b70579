/*
 * Keeps the registry of base stations: each "lbs/" message is cut to its station ID, checked
 * against the ID format and the site profile, matched to a record through the ID map or added
 * while room is left, and then handed to the station-quality or item handlers. The vector owns the
 * records and the map indexes them by raw pointer, so sorting and adding never move a record. New
 * records start from the default schedules, then the schedule files and the settings flags overlay
 * them; SetBySchedule and ReloadRelaySchedule later change the same state.
 */
#include "lbs/LoraBaseStationList.h"

#include <algorithm>
#include <string>
#include <utility>

#include "lbs/LbsTopics.h"
#include "lbs/RelayScheduleFile.h"
#include "lbs/StationMessage.h"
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

// A flood of new IDs is told once a minute at most.
constexpr std::uint64_t kRefusalLineIntervalMs = 60 * 1000;
constexpr std::size_t kIdTextDigits = 2 * kStationIdSize;

std::size_t ReadCapacity(const TFastIniFile* settings) {
    const std::int32_t stored = settings == nullptr ? settings::kLbsMaxStations.defaultValue
                                                    : Read(*settings, settings::kLbsMaxStations);
    // A cap below one station would shut the tree off; that is what the subscription is for.
    return static_cast<std::size_t>(stored < 1 ? settings::kLbsMaxStations.defaultValue : stored);
}

}  // namespace

std::size_t LORA_BASE_STATION_LIST::StationIdHash::operator()(const StationId& id) const noexcept {
    // The eight ID bytes are packed big-endian into one 64-bit value, so distinct IDs give
    // distinct packed values before hashing.
    std::uint64_t packed = 0;
    for (std::uint8_t byte : id) {
        packed = packed << 8 | byte;
    }
    return std::hash<std::uint64_t>{}(packed);
}

LORA_BASE_STATION_LIST::LORA_BASE_STATION_LIST(Context context)
    : context_(std::move(context)), capacity_(ReadCapacity(context_.settings)) {}

LORA_BASE_STATION* LORA_BASE_STATION_LIST::ParseMessage(std::string_view topic,
                                                        std::string_view payload) {
    topic = UpToZero(topic);
    payload = UpToZero(payload);
    const auto station = SplitStationTopic(topic);
    // The format check comes before the profile filter and before decoding, so an empty or non-hex
    // segment never reaches either.
    if (!station || !IsWellFormedStationId(station->id) || !IsAllowed(station->id)) {
        return nullptr;
    }
    const StationId id = StationIdFromText(station->id);
    LORA_BASE_STATION* record = FindById(id);
    if (record == nullptr) {
        record = AddStation(id);
        if (record == nullptr) {
            return nullptr;
        }
    }
    const int bias = context_.clock.StandardBiasMinutes();
    // A station-level "QLT" is matched by prefix on the rest, so it is handled before the rest is
    // split into group, item and leaf.
    if (station->rest.starts_with(kStationQualityLeaf)) {
        ApplyStationQuality(*record, payload, bias);
        return record;
    }
    const auto item = SplitItemTopic(station->rest);
    if (!item) {
        return nullptr;
    }
    // Group, item and leaf go to the item handler with the payload and bias, and the record is
    // returned whatever the handler made of them.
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
    return const_cast<LORA_BASE_STATION*>(FindConst(id));
}

const LORA_BASE_STATION* LORA_BASE_STATION_LIST::FindConst(const StationId& id) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
}

LORA_BASE_STATION* LORA_BASE_STATION_LIST::FindByText(std::string_view idText) {
    return const_cast<LORA_BASE_STATION*>(std::as_const(*this).FindByText(idText));
}

// Only the full 16 digits, in either case, can equal a station's ID text.
const LORA_BASE_STATION* LORA_BASE_STATION_LIST::FindByText(std::string_view idText) const {
    // Parsing to bytes makes the comparison case-blind: "00AB..." and "00ab..." decode to the same
    // ID; 15 or 17 digits give null.
    if (idText.size() != kIdTextDigits || !IsWellFormedStationId(idText)) {
        return nullptr;
    }
    return FindConst(StationIdFromText(idText));
}

bool LORA_BASE_STATION_LIST::IsOnLine(std::string_view idText) const {
    const LORA_BASE_STATION* station = FindByText(idText);
    return station != nullptr && station->IsOnLine();
}

void LORA_BASE_STATION_LIST::Clear() {
    byId_.clear();
    stations_.clear();
}

void LORA_BASE_STATION_LIST::Sort() {
    // Only the owning pointers move; byId_ maps to the records themselves, so it stays valid, and
    // equal IDs cannot occur since each ID is added once.
    std::stable_sort(stations_.begin(), stations_.end(),
                     [](const auto& a, const auto& b) { return a->id < b->id; });
}

bool LORA_BASE_STATION_LIST::ReloadRelaySchedule(LORA_BASE_STATION& station, int relay) {
    const auto index = RelayIndex(relay);
    if (!index || context_.dataFolder.empty()) {
        return false;
    }
    const std::filesystem::path file =
        RelayScheduleFilePath(context_.dataFolder, station.id, relay);
    const RelayFileState state = ReadRelayScheduleFile(file, station.schedules[*index]);
    const std::string problem = RelayFileProblemText(state);
    if (!problem.empty() && log_) {
        // The relay keeps the schedule it had; the file is left for the operator.
        log_("Расписание реле " + std::to_string(relay) + " БС " + station.IdText() +
             " не прочитано: " + file.string() + ": " + problem);
    }
    return state == RelayFileState::Read;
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

LORA_BASE_STATION* LORA_BASE_STATION_LIST::AddStation(const StationId& id) {
    if (stations_.size() >= capacity_) {
        ReportRefusal(id);
        return nullptr;
    }
    auto station = std::make_unique<LORA_BASE_STATION>();
    station->id = id;
    // Defaults go in first, so a relay whose file is missing or unreadable runs the default day.
    station->schedules.fill(DefaultRelaySchedule());
    const std::string section = station->IdText();
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        ReloadRelaySchedule(*station, relay);
        const auto index = static_cast<std::size_t>(relay - 1);
        // Each flag is read from the section named by the lower-case ID text, the same key
        // SetBySchedule writes.
        station->bySchedule[index] =
            context_.settings == nullptr
                ? settings::kRelayFollowsScheduleDefault
                : context_.settings->ReadBool(section, settings::kRelayKeys[index],
                                              settings::kRelayFollowsScheduleDefault);
    }
    // The map takes the raw pointer before the unique_ptr is moved into the vector; moving the
    // owner does not move the record, so the pointer stays good.
    byId_.emplace(id, station.get());
    stations_.push_back(std::move(station));
    return stations_.back().get();
}

void LORA_BASE_STATION_LIST::ReportRefusal(const StationId& id) {
    ++refused_;
    const std::uint64_t now = context_.clock.TickMs();
    // The first refusal always logs. Example: refusals at 0 s, 10 s, 30 s and 61 s log at 0 s with
    // count 1 and at 61 s with count 3; the count restarts after each line.
    if (lastRefusalLineMs_ && now - *lastRefusalLineMs_ < kRefusalLineIntervalMs) {
        return;
    }
    if (log_) {
        log_("БС " + StationIdText(id) + " не принята: в списке уже " +
             std::to_string(stations_.size()) + " БС, это предел (SETUP/LbsMaxStations); " +
             "отклонено сообщений новых БС: " + std::to_string(refused_));
    }
    lastRefusalLineMs_ = now;
    refused_ = 0;
}

bool LORA_BASE_STATION_LIST::IsAllowed(std::string_view idSegment) const {
    // The profile sees the ID segment as written in the topic, not the normalised text.
    return context_.profile == nullptr || context_.profile->IsStationAllowed(idSegment);
}

}  // namespace nocturna
