#include "device/BusLoraList.h"

#include <algorithm>
#include <optional>

#include "device/JsonExtract.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

constexpr std::size_t kGatewayDigits = 16;

// Only 16 hex digits in either case can equal a gateway's upper-case text; anything else
// matches no gateway. Reading the text as bytes spares a text per reception.
std::optional<GatewayId> ExactGateway(std::string_view text) {
    if (text.size() != kGatewayDigits) {
        return std::nullopt;
    }
    GatewayId gateway{};
    for (std::size_t i = 0; i < gateway.size(); ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        gateway[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return gateway;
}

std::size_t CurrentReceptions(const BUS_LORA& record) {
    return static_cast<std::size_t>(std::clamp<std::int32_t>(
        record.receptionCount, 0, static_cast<std::int32_t>(kMaxReceptions)));
}

}  // namespace

BUS_LORA_LIST::BUS_LORA_LIST() = default;

BUS_LORA_LIST::~BUS_LORA_LIST() {
    Clear();
}

BUS_LORA* BUS_LORA_LIST::Item(std::size_t index) {
    return index < records_.size() ? records_[index].get() : nullptr;
}

const BUS_LORA* BUS_LORA_LIST::Item(std::size_t index) const {
    return index < records_.size() ? records_[index].get() : nullptr;
}

std::ptrdiff_t BUS_LORA_LIST::IndexOf(const BUS_LORA* record) const {
    if (record == nullptr) {
        return -1;
    }
    const auto found =
        std::find_if(records_.begin(), records_.end(),
                     [record](const std::unique_ptr<BUS_LORA>& r) { return r.get() == record; });
    return found == records_.end() ? -1 : found - records_.begin();
}

BUS_LORA& BUS_LORA_LIST::Add(const DevEui& devEui) {
    auto record = std::make_unique<BUS_LORA>();
    record->devEui = devEui;
    record->recordNumber = ++lastRecordNumber_;
    BUS_LORA& added = *record;
    records_.push_back(std::move(record));
    // An existing entry belongs to an earlier record, which stays the one found.
    byDevEui_.try_emplace(devEui, &added);
    bySerial_.try_emplace(added.SerialNumber(), &added);
    if (onCreated_) {
        onCreated_(added);
    }
    return added;
}

void BUS_LORA_LIST::Delete(std::size_t index) {
    if (index >= records_.size()) {
        return;
    }
    BUS_LORA* doomed = records_[index].get();
    if (onDestroying_) {
        onDestroying_(*doomed);
    }
    const DevEui devEui = doomed->devEui;
    const std::uint32_t serial = doomed->SerialNumber();
    const bool heldDevEui = byDevEui_[devEui] == doomed;
    const bool heldSerial = bySerial_[serial] == doomed;
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));

    // Records before the deleted one have other keys, or they would hold the index; the
    // next holder, if any, is the first match from the deleted position on.
    const auto next = [this, index](auto matches) -> BUS_LORA* {
        const auto found =
            std::find_if(records_.begin() + static_cast<std::ptrdiff_t>(index), records_.end(),
                         [&matches](const std::unique_ptr<BUS_LORA>& r) { return matches(*r); });
        return found == records_.end() ? nullptr : found->get();
    };
    if (heldDevEui) {
        BUS_LORA* holder = next([&devEui](const BUS_LORA& r) { return r.devEui == devEui; });
        if (holder != nullptr) {
            byDevEui_[devEui] = holder;
        } else {
            byDevEui_.erase(devEui);
        }
    }
    if (heldSerial) {
        BUS_LORA* holder = next([serial](const BUS_LORA& r) { return r.SerialNumber() == serial; });
        if (holder != nullptr) {
            bySerial_[serial] = holder;
        } else {
            bySerial_.erase(serial);
        }
    }
}

// Every record's destruction hook runs in list order, as deleting the first record until
// none is left would, without shifting the list once per record. The list is already empty
// while the hooks run.
void BUS_LORA_LIST::Clear() {
    std::vector<std::unique_ptr<BUS_LORA>> doomed;
    doomed.swap(records_);
    byDevEui_.clear();
    bySerial_.clear();
    for (std::unique_ptr<BUS_LORA>& record : doomed) {
        if (onDestroying_) {
            onDestroying_(*record);
        }
        record.reset();
    }
}

BUS_LORA* BUS_LORA_LIST::FindByDevEUI(const DevEui& devEui) {
    const auto found = byDevEui_.find(devEui);
    return found == byDevEui_.end() ? nullptr : found->second;
}

BUS_LORA* BUS_LORA_LIST::FindBySerial(std::uint32_t serial) {
    const auto found = bySerial_.find(serial);
    return found == bySerial_.end() ? nullptr : found->second;
}

const BUS_LORA* BUS_LORA_LIST::FindBySerial(std::uint32_t serial) const {
    const auto found = bySerial_.find(serial);
    return found == bySerial_.end() ? nullptr : found->second;
}

bool BUS_LORA_LIST::HasGateway(std::string_view gatewayText) const {
    const std::optional<GatewayId> gateway = ExactGateway(gatewayText);
    if (!gateway) {
        return false;
    }
    return std::any_of(records_.begin(), records_.end(), [&gateway](const auto& record) {
        const auto begin = record->receptions.begin();
        const auto end = begin + static_cast<std::ptrdiff_t>(CurrentReceptions(*record));
        return std::any_of(begin, end, [&gateway](const Reception& reception) {
            return reception.gateway == *gateway;
        });
    });
}

void BUS_LORA_LIST::SortBySerial() {
    std::stable_sort(records_.begin(), records_.end(),
                     [](const std::unique_ptr<BUS_LORA>& a, const std::unique_ptr<BUS_LORA>& b) {
                         return a->SerialNumber() < b->SerialNumber();
                     });
    // Among records that share a key, the first in the new order is the one found.
    RebuildIndexes();
}

BUS_LORA* BUS_LORA_LIST::ResetOnJoin(std::string_view json) {
    const std::string text = GetJsonString(json, "devEUI");
    // A missing devEUI would read as the all-zero DevEUI; it names no unit.
    if (text.empty()) {
        return nullptr;
    }
    BUS_LORA* record = FindByDevEUI(DevEuiFromText(text));
    if (record != nullptr) {
        record->ResetReportedFlags();
    }
    return record;
}

void BUS_LORA_LIST::Log(std::string_view line) const {
    if (log_) {
        log_(line);
    }
}

void BUS_LORA_LIST::RebuildIndexes() {
    byDevEui_.clear();
    bySerial_.clear();
    for (const std::unique_ptr<BUS_LORA>& record : records_) {
        byDevEui_.try_emplace(record->devEui, record.get());
        bySerial_.try_emplace(record->SerialNumber(), record.get());
    }
}

}  // namespace nocturna
