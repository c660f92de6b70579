/*
 * Simulates one lamp control unit that answers downlink command payloads with uplink payloads.
 * Receive may drop the downlink, then lets Answer dispatch on the first byte to the mode, query,
 * schedule, firmware and checksum handlers, then may drop the answer. Flash and schedule are
 * copy-on-write: Flash and Schedule read a shared erased image or a shared year until
 * WritableFlash or WritableSchedule give the unit its own copy. Firmware blocks land at block
 * number times BlockUnit, whose size depends on the version's high byte, and EndUpdate and
 * ChecksumReply sum that flash with WordSum.
 */
#include "sim/SimulatedUnit.h"

#include <algorithm>

#include "device/Commands.h"
#include "jobs/FirmwareCommands.h"
#include "jobs/FirmwareImage.h"
#include "schedule/DefaultSchedule.h"

namespace nocturna {

namespace {

using commands::kChecksumQueryLength;
using commands::kFirmwareEndLength;
using commands::kFirmwareHeaderLength;
using commands::kManualModeLength;
using commands::kPhotosensorModeLength;
using commands::kScheduleReadLength;
using commands::kScheduleWriteLength;

// Uplink item identifiers.
constexpr std::uint8_t kTypeItem = 0;
constexpr std::uint8_t kModeItem = 1;
constexpr std::uint8_t kDimmingItem = 2;
constexpr std::uint8_t kVersionItem = 6;
constexpr std::uint8_t kScheduleDayItem = 7;
constexpr std::uint8_t kLevelItem = 8;
constexpr std::uint8_t kUpdateAckItem = 15;
constexpr std::uint8_t kChecksumItem = 17;

constexpr std::int32_t kScheduleMode = 0;
constexpr std::int32_t kPhotosensorMode = 1;
constexpr std::int32_t kManualMode = 2;
constexpr std::uint32_t kPercentRange = 100;

// What an unwritten flash reads: every unit shares it.
const std::vector<std::uint8_t>& ErasedFlash() {
    // A function-local static is built once, on the first call, so every unit whose flash_ is
    // still empty views this same vector.
    static const std::vector<std::uint8_t> erased(SimulatedUnit::kFlashSize, kErasedByte);
    return erased;
}

// Little-endian with no bounds check, so callers check the length first; bytes 0x34, 0x12 at `at`
// give 0x1234.
std::uint16_t U16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Two little-endian halves; bytes 01 00 02 00 give 0x00020001.
std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(U16(bytes, at)) |
           static_cast<std::uint32_t>(U16(bytes, at + 2)) << 16;
}

// Pushes the lowest `bytes` bytes of value, lowest first, and drops the rest: Append(p, 0x1234, 2)
// pushes 0x34 then 0x12.
void Append(SimulatedUnit::Payload& payload, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        payload.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

// Seeding from the settings makes the loss draws repeat for the same seed; a null schedule makes
// Schedule fall back to DefaultSchedule.
SimulatedUnit::SimulatedUnit(SimulatedUnitSettings settings)
    : settings_(settings), random_(settings.seed), sharedSchedule_(settings.schedule) {}

std::span<const std::uint8_t> SimulatedUnit::Flash() const {
    // An empty flash_ means never written, so the span views the shared erased image and the unit
    // allocates nothing.
    return flash_.empty() ? std::span<const std::uint8_t>(ErasedFlash()) : std::span(flash_);
}

std::vector<std::uint8_t>& SimulatedUnit::WritableFlash() {
    if (flash_.empty()) {
        // The first write copies the whole erased image, so every offset below kFlashSize is valid
        // from then on.
        flash_ = ErasedFlash();
    }
    return flash_;
}

const YearSchedule& SimulatedUnit::Schedule() const {
    // The unit's own copy wins, then the shared year from the settings, then the built-in default.
    if (ownSchedule_) {
        return *ownSchedule_;
    }
    return sharedSchedule_ ? *sharedSchedule_ : DefaultSchedule();
}

YearSchedule& SimulatedUnit::WritableSchedule() {
    if (!ownSchedule_) {
        // The copy is made before the reset because Schedule() still reads sharedSchedule_ while
        // copying; resetting releases this unit's share.
        ownSchedule_ = std::make_unique<YearSchedule>(Schedule());
        sharedSchedule_.reset();
    }
    return *ownSchedule_;
}

std::vector<SimulatedUnit::Payload> SimulatedUnit::Receive(std::span<const std::uint8_t> downlink) {
    // A lost downlink never reaches Answer, so the unit's state stays as it was; a lost answer is
    // drawn after Answer, so the command took effect though the console hears nothing.
    if (Lose(settings_.downlinkLossPercent)) {
        ++lostDownlinks_;
        return {};
    }
    std::optional<Payload> answer = Answer(downlink);
    // Unanswered commands return before the uplink draw, so only answered commands consume a
    // second random value.
    if (!answer) {
        return {};
    }
    if (Lose(settings_.uplinkLossPercent)) {
        ++lostUplinks_;
        return {};
    }
    return {std::move(*answer)};
}

std::optional<SimulatedUnit::Payload> SimulatedUnit::Answer(
    std::span<const std::uint8_t> downlink) {
    using namespace commands;
    if (downlink.empty()) {
        return std::nullopt;
    }
    const std::size_t length = downlink.size();
    // The first byte selects the command; cases with parameters check the length first, and a
    // downlink too short gets no answer and changes no state.
    switch (downlink[0]) {
        case kScheduleModeCode:
            mode_ = kScheduleMode;
            return ModeReport();
        case kManualModeCode:
            if (length < kManualModeLength) {
                return std::nullopt;
            }
            mode_ = kManualMode;
            // Byte 1 is stored as sent, with no range check.
            dimming_ = downlink[1];
            return ModeReport();
        case kPhotosensorModeCode:
            if (length < kPhotosensorModeLength) {
                return std::nullopt;
            }
            mode_ = kPhotosensorMode;
            dimming_ = downlink[1];
            return ModeReport();
        case kQueryCode:
            return Report();
        case kScheduleReadCode:
            if (length < kScheduleReadLength) {
                return std::nullopt;
            }
            // The day is little-endian in bytes 1 and 2; ScheduleDay gives no answer for a day
            // outside the year.
            return ScheduleDay(U16(downlink, 1));
        case kScheduleWriteCode: {
            if (length < kScheduleWriteLength) {
                return std::nullopt;
            }
            const std::uint16_t day = U16(downlink, 1);
            // An out-of-range day writes nothing, and ScheduleDay then returns nullopt, so it gets
            // no echo either; a valid write is echoed as now stored.
            if (day < kDaysPerYear) {
                // Unlike SetDay, this always makes the unit's own schedule, even when the record
                // equals the stored one.
                WritableSchedule()[day] =
                    DayRecord::FromBytes(downlink.subspan(3).first<kDayRecordSize>());
            }
            return ScheduleDay(day);
        }
        case kFirmwareCode:
            return FirmwareCommand(downlink);
        case kChecksumQueryCode:
            if (length < kChecksumQueryLength) {
                return std::nullopt;
            }
            // First and last block numbers, little-endian, in bytes 1 to 2 and 3 to 4.
            return ChecksumReply(U16(downlink, 1), U16(downlink, 3));
        default:
            return std::nullopt;
    }
}

SimulatedUnit::Payload SimulatedUnit::Report() const {
    // Each item is its identifier followed by its value: type, then mode and dimming, version, and
    // photosensor level.
    Payload payload{kTypeItem, settings_.type};
    const Payload mode = ModeReport();
    payload.insert(payload.end(), mode.begin(), mode.end());
    payload.push_back(kVersionItem);
    // With the default version 0x0207 the version item reads 6, 0x07, 0x02.
    Append(payload, settings_.version & 0xFFu, 1);  // minor first
    Append(payload, settings_.version >> 8, 1);
    payload.push_back(kLevelItem);
    payload.push_back(settings_.level);
    return payload;
}

SimulatedUnit::Payload SimulatedUnit::ModeReport() const {
    // mode_ is cut to one byte; Answer only ever sets it to 0, 1 or 2.
    return {kModeItem, static_cast<std::uint8_t>(mode_), kDimmingItem, dimming_};
}

std::optional<SimulatedUnit::Payload> SimulatedUnit::ScheduleDay(std::uint16_t day) const {
    if (day >= kDaysPerYear) {
        return std::nullopt;
    }
    // Item, then the day as two little-endian bytes, then the day record's bytes.
    Payload payload{kScheduleDayItem};
    Append(payload, day, 2);
    const auto bytes = Schedule()[day].ToBytes();
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return payload;
}

std::optional<SimulatedUnit::Payload> SimulatedUnit::FirmwareCommand(
    std::span<const std::uint8_t> downlink) {
    // The header holds the command code and a 16-bit block number; anything shorter is unanswered.
    if (downlink.size() < kFirmwareHeaderLength) {
        return std::nullopt;
    }
    const std::uint16_t number = U16(downlink, 1);
    // Two block numbers are reserved for control; every other number is a data block.
    if (number == commands::kUpdateSyncBlock) {
        // Older units know no synchronisation block and stay silent.
        if (!NewProtocol()) {
            return std::nullopt;
        }
        Payload payload{kUpdateAckItem};
        Append(payload, commands::kUpdateSyncBlock, 2);
        return payload;
    }
    if (number == commands::kUpdateEndBlock) {
        // The end command carries the size in bytes 3 to 6 and the checksum in bytes 7 to 10.
        if (downlink.size() < kFirmwareEndLength) {
            return std::nullopt;
        }
        return EndUpdate(U32(downlink, 3), U32(downlink, 7));
    }
    return WriteBlock(number, downlink.subspan(kFirmwareHeaderLength));
}

std::optional<SimulatedUnit::Payload> SimulatedUnit::WriteBlock(
    std::uint16_t number, std::span<const std::uint8_t> bytes) {
    // The product is taken in std::size_t, so a 16-bit number times the unit does not wrap. Old
    // units take exactly kOldProtocolBlockUnit bytes per block; new ones take any non-empty
    // length.
    const std::size_t offset = std::size_t{number} * BlockUnit();
    const bool fits = NewProtocol() ? !bytes.empty() : bytes.size() == kOldProtocolBlockUnit;
    // A block that would run past kFlashSize is refused whole: nothing is written and no ack is
    // sent.
    if (!fits || offset + bytes.size() > kFlashSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t>& flash = WritableFlash();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // With no stuck byte the optional never equals an offset, so every byte is written. A
        // stuck cell keeps its current content, which is erased unless LoadFlash set it.
        if (settings_.stuckFlashByte != offset + i) {
            flash[offset + i] = bytes[i];
        }
    }
    Payload payload{kUpdateAckItem};
    Append(payload, number, 2);
    return payload;
}

SimulatedUnit::Payload SimulatedUnit::EndUpdate(std::uint32_t size, std::uint32_t checksum) {
    // The sum covers at most kFlashSize bytes; a size of 70000 sums the whole flash, while the
    // record keeps 70000 as sent.
    const std::size_t checked = std::min<std::size_t>(size, kFlashSize);
    const std::uint32_t own = WordSum(Flash().first(checked));
    // Recorded for both protocols, so LastEnd is available even when an old unit reports no sum.
    lastEnd_ = UpdateEndRecord{size, checksum, own};
    Payload payload{kUpdateAckItem};
    Append(payload, commands::kUpdateEndBlock, 2);
    // Units of the second line report what they hold, so the console can judge the result.
    if (NewProtocol()) {
        Append(payload, own, 4);
    }
    return payload;
}

SimulatedUnit::Payload SimulatedUnit::ChecksumReply(std::uint16_t first, std::uint16_t last) const {
    // Blocks first to last inclusive, as a byte range clamped to the flash: first 2 and last 3
    // give [2u, 4u) with u the BlockUnit. A first above last, or a range past the end, gives an
    // empty range and a sum of 0.
    const std::size_t begin = std::min<std::size_t>(std::size_t{first} * BlockUnit(), kFlashSize);
    const std::size_t end =
        std::min<std::size_t>((std::size_t{last} + 1) * BlockUnit(), kFlashSize);
    const std::uint32_t sum = end > begin ? WordSum(Flash().subspan(begin, end - begin)) : 0;
    Payload payload{kChecksumItem};
    // The reply echoes the requested numbers unclamped.
    Append(payload, first, 2);
    Append(payload, last, 2);
    Append(payload, sum, 4);
    return payload;
}

bool SimulatedUnit::NewProtocol() const {
    // The high byte of the version is the major version: 0x0207 has major 2.
    return (settings_.version >> 8) >= kNewProtocolMajorVersion;
}

std::uint32_t SimulatedUnit::BlockUnit() const {
    return NewProtocol() ? kNewProtocolBlockUnit : kOldProtocolBlockUnit;
}

void SimulatedUnit::LoadFlash(std::size_t offset, std::span<const std::uint8_t> bytes) {
    // Offsets at or past the end are ignored, and bytes beyond the end are dropped. The stuck byte
    // is not honoured here, unlike in WriteBlock.
    if (offset >= kFlashSize) {
        return;
    }
    const std::size_t count = std::min(bytes.size(), kFlashSize - offset);
    std::copy_n(bytes.begin(), count,
                WritableFlash().begin() + static_cast<std::ptrdiff_t>(offset));
}

const DayRecord& SimulatedUnit::Day(int day) const {
    // Out-of-range days are clamped: Day(-5) returns day 0, and Day(400) returns the last day.
    return Schedule()[static_cast<std::size_t>(std::clamp(day, 0, kDaysPerYear - 1))];
}

void SimulatedUnit::SetDay(int day, const DayRecord& record) {
    // Writing only a differing record keeps units that set an unchanged day sharing one schedule;
    // out-of-range days are ignored.
    if (day >= 0 && day < kDaysPerYear && Day(day) != record) {
        WritableSchedule()[static_cast<std::size_t>(day)] = record;
    }
}

bool SimulatedUnit::Lose(std::uint32_t percent) {
    // Zero short-circuits, so no value is drawn and the generator sequence stays as it would be
    // without losses.
    return percent > 0 && random_.Below(kPercentRange) < percent;
}

}  // namespace nocturna
