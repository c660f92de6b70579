#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <memory>

#include "device/RandomSource.h"
#include "schedule/DayRecord.h"
#include "schedule/DefaultSchedule.h"

namespace nocturna {

struct SimulatedUnitSettings {
    std::uint16_t version = 0x0207;  // high byte major: 2 and above speak the new update protocol
    std::uint8_t type = 1;
    std::uint8_t level = 100;  // photosensor reading
    // Share of messages lost on the way, in percent, drawn from a generator seeded here.
    std::uint32_t downlinkLossPercent = 0;
    std::uint32_t uplinkLossPercent = 0;
    std::uint64_t seed = 1;
    // A worn flash cell that keeps its erased value whatever is written to it.
    std::optional<std::size_t> stuckFlashByte = std::nullopt;
    // The year the unit starts with, shared with other units until one of its days is
    // written; none: the built-in schedule.
    std::shared_ptr<const YearSchedule> schedule = nullptr;
};

// The last end-of-update command the unit took.
struct UpdateEndRecord {
    std::uint32_t size = 0;
    std::uint32_t expectedChecksum = 0;  // as the console sent it
    std::uint32_t flashChecksum = 0;     // of the unit's own flash over that size
};

// A lamp control unit as the console meets it over the radio: it takes downlink payloads
// and answers with the uplink payloads a real unit sends (a mode report for A, B and D, a
// state report for E, item 7 for F and G, item 15 for every update block, 65534 for
// synchronisation and 65535 at the end, item 17 for N). It keeps its mode, its schedule
// and its flash. Any message can be lost on the way in or out. A city's site holds a hundred
// thousand of them, so the flash is only allocated by the first write to it (until then it
// reads erased) and the schedule is shared until the unit's own differs.
class SimulatedUnit {
  public:
    using Payload = std::vector<std::uint8_t>;
    static constexpr std::size_t kFlashSize = 64 * 1024;

    explicit SimulatedUnit(SimulatedUnitSettings settings = {});

    // One downlink as sent; the uplinks that reach the console in answer (none when the
    // downlink or the answer was lost, or the unit does not answer that command).
    std::vector<Payload> Receive(std::span<const std::uint8_t> downlink);
    // What the unit reports on its own: type, mode, dimming, version, photosensor level.
    Payload Report() const;

    bool NewProtocol() const;
    std::span<const std::uint8_t> Flash() const;
    // Flash content from an earlier, interrupted update.
    void LoadFlash(std::size_t offset, std::span<const std::uint8_t> bytes);
    const DayRecord& Day(int day) const;
    void SetDay(int day, const DayRecord& record);
    std::int32_t Mode() const { return mode_; }
    std::uint8_t Dimming() const { return dimming_; }
    const std::optional<UpdateEndRecord>& LastEnd() const { return lastEnd_; }

    std::size_t LostDownlinks() const { return lostDownlinks_; }
    std::size_t LostUplinks() const { return lostUplinks_; }

  private:
    std::optional<Payload> Answer(std::span<const std::uint8_t> downlink);
    Payload ModeReport() const;
    std::optional<Payload> ScheduleDay(std::uint16_t day) const;
    std::optional<Payload> FirmwareCommand(std::span<const std::uint8_t> downlink);
    std::optional<Payload> WriteBlock(std::uint16_t number, std::span<const std::uint8_t> bytes);
    Payload EndUpdate(std::uint32_t size, std::uint32_t checksum);
    Payload ChecksumReply(std::uint16_t first, std::uint16_t last) const;
    std::uint32_t BlockUnit() const;
    bool Lose(std::uint32_t percent);
    std::vector<std::uint8_t>& WritableFlash();
    const YearSchedule& Schedule() const;
    YearSchedule& WritableSchedule();

    SimulatedUnitSettings settings_;
    DefaultRandom random_;
    std::int32_t mode_ = 0;
    std::uint8_t dimming_ = 0;
    std::shared_ptr<const YearSchedule> sharedSchedule_;
    std::unique_ptr<YearSchedule> ownSchedule_;  // from the first day written that differs
    std::vector<std::uint8_t> flash_;            // empty: never written, all erased
    std::optional<UpdateEndRecord> lastEnd_;
    std::size_t lostDownlinks_ = 0;
    std::size_t lostUplinks_ = 0;
};

}  // namespace nocturna
