/*
 * Simulates one lamp unit around a simulated unit core, keeping its own drifting clock, lamp
 * level, energy, supply voltage and configuration block, and answering binary downlinks. Obey
 * dispatches on the first byte and checks lengths and ranges. It then either handles the command
 * here (period, clock, configuration) or passes it to the core. Each entry point first calls
 * Advance, so energy is integrated and the level recomputed at the current tick. StatusReport
 * builds the uplink as item ids with little-endian values, and the fault flags alter only the
 * reported current, power and voltage.
 */
#include "sim/SiteUnit.h"

#include <algorithm>
#include <cmath>

#include "device/Commands.h"
#include "jobs/FirmwareCommands.h"
#include "jobs/FirmwareImage.h"
#include "sim/LampPhysics.h"

namespace nocturna::sim {

namespace {

// A failed lamp draws this fraction of its power; low mains reads these volts.
constexpr int kFailedLampShare = 10;
constexpr std::uint8_t kLowVolts = 180;

using commands::kChecksumQueryCode;
using commands::kChecksumQueryLength;
using commands::kClockLength;
using commands::kClockSetCode;
using commands::kClockWithPeriodLength;
using commands::kConfigWriteCode;
using commands::kConfigWriteHeader;
using commands::kFirmwareCode;
using commands::kFirmwareEndLength;
using commands::kFirmwareHeaderLength;
using commands::kManualModeCode;
using commands::kManualModeLength;
using commands::kPeriodCode;
using commands::kPeriodLength;
using commands::kPeriodSuffixAt;
using commands::kPhotosensorModeCode;
using commands::kPhotosensorModeLength;
using commands::kQueryCode;
using commands::kReadConfigCode;
using commands::kScheduleModeCode;
using commands::kScheduleReadCode;
using commands::kScheduleReadLength;
using commands::kScheduleWriteCode;
using commands::kScheduleWriteLength;
using commands::kTimeCorrectionCode;

// These are mode numbers as unit_.Mode() returns them and as the configuration's start-mode byte
// holds them.
constexpr std::int32_t kScheduleMode = 0;
constexpr std::int32_t kPhotosensorMode = 1;
constexpr std::int32_t kManualMode = 2;

// The configuration block a unit leaves the factory with.
constexpr std::uint8_t kStartDimming = 100;
constexpr std::uint8_t kStartLevelOn = 30;
constexpr std::uint8_t kStartLevelOff = 60;
constexpr std::uint8_t kStartTimeZone = 3;

constexpr double kMillisecondsPerDay = 86400.0 * 1000.0;
constexpr double kSecondsPerHour = 3600.0;
constexpr int kLastDay = kDaysPerYear - 1;

// Little-endian: bytes 0x34 then 0x12 at `at` give 0x1234. U32 joins two such halves, low half
// first.
std::uint16_t U16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(U16(bytes, at)) |
           static_cast<std::uint32_t>(U16(bytes, at + 2)) << 16;
}

// Writes the item id, then the `bytes` lowest-order bytes of value, lowest first. Put(p, id,
// 0x1234, 2) appends id, 0x34, 0x12, and any higher bytes are dropped.
void Put(SiteUnit::Payload& payload, std::uint8_t id, std::uint32_t value, int bytes) {
    payload.push_back(id);
    for (int i = 0; i < bytes; ++i) {
        payload.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    }
}

UnitAnswer Refuse(std::string reason) {
    return UnitAnswer{false, std::move(reason), {}};
}

std::string Hex(std::uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0x0F];
}

std::string Signed(std::int64_t value) {
    // std::to_string already supplies the minus sign, so only non-negative values need a "+".
    return (value >= 0 ? "+" : "") + std::to_string(value);
}

}  // namespace

SiteUnit::SiteUnit(UnitProfile profile, std::uint32_t periodSeconds, const SiteTime& now)
    : profile_(std::move(profile)),
      unit_(SimulatedUnitSettings{.version = profile_.version,
                                  .type = profile_.type,
                                  .seed = profile_.serial,
                                  .schedule = SiteSchedule(profile_.nightDimming)}),
      periodSeconds_(periodSeconds),
      clockOffset_(profile_.clockOffsetSeconds),
      anchorTick_(now.tickMs),
      levelOn_(kStartLevelOn),
      levelOff_(kStartLevelOff),
      lastAdvanceTick_(now.tickMs),
      energyWh_(profile_.energyWh),
      supplyVolts_(profile_.supplyVolts) {
    // The factory block holds the serial in little-endian byte order.
    for (std::size_t i = 0; i < commands::kConfigSerialSize; ++i) {
        config_[commands::kConfigSerialOffset + i] =
            static_cast<std::uint8_t>(profile_.serial >> (8 * i));
    }
    config_[commands::kConfigStartModeOffset] = kScheduleMode;
    config_[commands::kConfigDimmingOffset] = kStartDimming;
    config_[commands::kConfigLevelOnOffset] = kStartLevelOn;
    config_[commands::kConfigLevelOffOffset] = kStartLevelOff;
    config_[commands::kConfigTimeZoneOffset] = kStartTimeZone;
    // lastAdvanceTick_ equals now here, so no energy accrues, but level, voltage and watts are set
    // before the first report.
    Advance(now);
}

std::string SiteUnit::DevEuiText() const {
    return nocturna::DevEuiText(profile_.devEui);
}

std::string SiteUnit::Name() const {
    return "lamp-" + std::to_string(profile_.serial);
}

std::uint32_t SiteUnit::UnitClock(const SiteTime& now) const {
    // Unit clock = local standard time + offset + drift since anchorTick_, rounded to whole
    // seconds. With a drift of 2 s per day, 12 hours after the anchor adds 1 s.
    const double drift = profile_.driftSecondsPerDay *
                         static_cast<double>(now.tickMs - anchorTick_) / kMillisecondsPerDay;
    const double seconds = static_cast<double>(now.LocalSeconds()) + clockOffset_ + drift;
    return static_cast<std::uint32_t>(std::llround(seconds));
}

void SiteUnit::ShiftClock(double seconds, const SiteTime& now) {
    // Folds the drift so far into the offset and restarts drift from now, so the clock jumps by
    // `seconds` from its current rounded reading.
    const double current =
        static_cast<double>(UnitClock(now)) - static_cast<double>(now.LocalSeconds());
    clockOffset_ = current + seconds;
    anchorTick_ = now.tickMs;
}

std::uint8_t SiteUnit::WantedLevel(const SiteTime& now) {
    switch (unit_.Mode()) {
        case kScheduleMode: {
            const LocalMoment moment = SplitLocalSeconds(UnitClock(now));
            // ScheduledLevel also gets the previous day, with day 0 wrapping to the year's last
            // day.
            const int previous = moment.dayOfYear == 0 ? kLastDay : moment.dayOfYear - 1;
            return ScheduledLevel(unit_.Day(moment.dayOfYear), unit_.Day(previous),
                                  moment.secondOfDay);
        }
        case kPhotosensorMode: {
            const LocalMoment moment = SplitLocalSeconds(UnitClock(now));
            const std::uint8_t reading = PhotosensorReading(Daylight(moment), profile_.sensitivity);
            // Hysteresis: the lamp turns on when the reading falls below levelOn_ and off when it
            // rises above levelOff_. Readings in between leave photoLampOn_ unchanged, so with 30
            // and 60 a reading of 45 keeps the state the lamp already had.
            if (reading < levelOn_) {
                photoLampOn_ = true;
            } else if (reading > levelOff_) {
                photoLampOn_ = false;
            }
            return photoLampOn_ ? unit_.Dimming() : 0;
        }
        default:
            // Manual mode, and any other mode number, holds the commanded dimming.
            return unit_.Dimming();
    }
}

void SiteUnit::Advance(const SiteTime& now) {
    // A timed mode that has run out reverts to the configured start mode before the level is
    // worked out.
    if (timedModeEnd_ && now.tickMs >= *timedModeEnd_) {
        timedModeEnd_.reset();
        ReturnToStartMode();
    }
    // Energy uses the watts from the previous Advance over the elapsed hours, so integration must
    // come before watts are recomputed. For example, 100 W over 30 minutes adds 50 Wh.
    const double hours = static_cast<double>(now.tickMs - lastAdvanceTick_) /
                         (kSecondsPerHour * kMillisecondsPerSecond);
    energyWh_ += watts_ * hours;
    lastAdvanceTick_ = now.tickMs;
    levelNow_ = WantedLevel(now);
    lightShare_ = LightShare(levelNow_);
    supplyVolts_ = SupplyVoltsAt(profile_.supplyVolts, SplitLocalSeconds(UnitClock(now)),
                                 now.utcSeconds, profile_.serial);
    watts_ = LampLoad(lightShare_, profile_.ratedWatts, supplyVolts_).watts;
}

void SiteUnit::ReturnToStartMode() {
    const std::uint8_t dimming = config_[commands::kConfigDimmingOffset];
    // Reads the configuration block, which WriteConfig may have changed, so the start mode,
    // dimming and photosensor levels come from the latest write. An unknown mode byte falls back
    // to schedule mode.
    switch (config_[commands::kConfigStartModeOffset]) {
        case kPhotosensorMode:
            levelOn_ = config_[commands::kConfigLevelOnOffset];
            levelOff_ = config_[commands::kConfigLevelOffOffset];
            unit_.Receive(commands::PhotosensorMode(dimming, levelOn_, levelOff_, 0));
            return;
        case kManualMode:
            unit_.Receive(commands::ManualMode(dimming, 0));
            return;
        default:
            unit_.Receive(commands::ScheduleMode());
            return;
    }
}

SiteUnit::Payload SiteUnit::StatusReport(const SiteTime& now) {
    Advance(now);
    LampElectrics electrics = LampLoad(lightShare_, profile_.ratedWatts, supplyVolts_);
    // The fault flags change only the reported electrics, while energy keeps following watts_. A
    // failed lamp's 450 mA, for example, reads as 45 mA.
    if (failedLamp_) {
        electrics.milliamps = static_cast<std::uint16_t>(electrics.milliamps / kFailedLampShare);
        electrics.decawatts = static_cast<std::uint16_t>(electrics.decawatts / kFailedLampShare);
    }
    if (lowVoltage_) {
        electrics.volts = kLowVolts;
    }
    const LocalMoment moment = SplitLocalSeconds(UnitClock(now));
    Payload payload;
    Put(payload, item::kType, profile_.type, 1);
    Put(payload, item::kMode, static_cast<std::uint32_t>(unit_.Mode()), 1);
    Put(payload, item::kDimming, levelNow_, 1);
    Put(payload, item::kVoltage, electrics.volts, 1);
    Put(payload, item::kCurrent, electrics.milliamps, 2);
    Put(payload, item::kPower, electrics.decawatts, 2);
    Put(payload, item::kVersion, profile_.version, 2);  // minor first, as little-endian puts it
    Put(payload, item::kLevel, PhotosensorReading(Daylight(moment), profile_.sensitivity), 1);
    Put(payload, item::kClock, UnitClock(now), 4);
    // Only the low byte goes out, so on the wire the number wraps from 255 to 0.
    Put(payload, item::kPacketNumber, packetNumber_++, 1);
    // Energy is reported truncated to whole watt-hours.
    Put(payload, item::kEnergy, static_cast<std::uint32_t>(energyWh_), 4);
    if (profile_.climate) {
        const ClimateRaw climate = ClimateAt(moment, profile_.climateOffset);
        Put(payload, item::kClimate, climate.temperature, 2);
        // Pressure and humidity follow the climate item's temperature as raw little-endian 16-bit
        // words with no id of their own.
        payload.push_back(static_cast<std::uint8_t>(climate.pressure & 0xFF));
        payload.push_back(static_cast<std::uint8_t>(climate.pressure >> 8));
        payload.push_back(static_cast<std::uint8_t>(climate.humidity & 0xFF));
        payload.push_back(static_cast<std::uint8_t>(climate.humidity >> 8));
    }
    return payload;
}

SiteUnit::Payload SiteUnit::ConfigReport() const {
    // The report is the configuration item id followed by a copy of the whole block.
    Payload payload(1 + config_.size());
    payload[0] = item::kConfig;
    std::copy(config_.begin(), config_.end(), payload.begin() + 1);
    return payload;
}

UnitAnswer SiteUnit::Obey(std::span<const std::uint8_t> downlink, const SiteTime& now) {
    if (downlink.empty()) {
        return Refuse("empty command");
    }
    // Bringing the unit up to the current tick first means the command sees any expired timed
    // mode, the accrued energy and the current level.
    Advance(now);
    switch (downlink[0]) {
        case kPeriodCode:
            return SetPeriod(downlink, now);
        case kScheduleModeCode:
        case kManualModeCode:
        case kPhotosensorModeCode:
            return SetMode(downlink, now);
        case kTimeCorrectionCode:
            return CorrectClock(downlink, now);
        case kClockSetCode:
            return SetClock(downlink, now);
        case kQueryCode:
            return UnitAnswer{true, "query", {StatusReport(now)}};
        case kScheduleReadCode:
            return ScheduleDay(downlink, kScheduleReadLength, "read");
        case kScheduleWriteCode:
            return ScheduleDay(downlink, kScheduleWriteLength, "write");
        case kFirmwareCode:
            return Firmware(downlink);
        case kChecksumQueryCode:
            if (downlink.size() < kChecksumQueryLength) {
                return Refuse("checksum query too short");
            }
            return PassToUnit(downlink, "checksum of blocks " + std::to_string(U16(downlink, 1)) +
                                            ".." + std::to_string(U16(downlink, 3)));
        case kReadConfigCode:
            return UnitAnswer{true, "read configuration", {ConfigReport()}};
        case kConfigWriteCode:
            return WriteConfig(downlink);
        default:
            return Refuse("unknown command " + Hex(downlink[0]));
    }
}

UnitAnswer SiteUnit::PassToUnit(Span downlink, std::string action) {
    return UnitAnswer{true, std::move(action), unit_.Receive(downlink)};
}

UnitAnswer SiteUnit::SetPeriod(Span downlink, const SiteTime& now) {
    if (downlink.size() < kPeriodLength) {
        return Refuse("period command too short");
    }
    const std::uint32_t seconds = U32(downlink, 1);
    // A zero period is refused here and ignored in ApplyPeriod, so neither path stores a zero
    // period.
    if (seconds == 0) {
        return Refuse("period of 0 s");
    }
    ApplyPeriod(seconds, now);
    return UnitAnswer{true, "period " + std::to_string(seconds) + " s", {}};
}

void SiteUnit::ApplyPeriod(std::uint32_t seconds, const SiteTime& now) {
    if (seconds == 0) {
        return;
    }
    periodSeconds_ = seconds;
    // The next report is rescheduled a full period from now; 600 s puts it 600000 ms ahead.
    nextReportTick_ = now.tickMs + std::uint64_t{seconds} * kMillisecondsPerSecond;
}

void SiteUnit::TakePeriodSuffix(Span downlink, const SiteTime& now) {
    // A clock command long enough to carry a trailing period code also sets the period from the
    // four bytes after that code.
    if (downlink.size() >= kClockWithPeriodLength && downlink[kPeriodSuffixAt] == kPeriodCode) {
        ApplyPeriod(U32(downlink, kPeriodSuffixAt + 1), now);
    }
}

UnitAnswer SiteUnit::CorrectClock(Span downlink, const SiteTime& now) {
    if (downlink.size() < kClockLength) {
        return Refuse("clock correction too short");
    }
    // The four bytes are read as a two's-complement signed value, so 0xFFFFFFF6 moves the clock
    // back 10 s.
    const auto correction = static_cast<std::int32_t>(U32(downlink, 1));
    ShiftClock(correction, now);
    TakePeriodSuffix(downlink, now);
    return UnitAnswer{true, "clock corrected by " + Signed(correction) + " s", {}};
}

UnitAnswer SiteUnit::SetClock(Span downlink, const SiteTime& now) {
    if (downlink.size() < kClockLength) {
        return Refuse("clock setting too short");
    }
    const std::uint32_t value = U32(downlink, 1);
    // A clock setting becomes a shift by its difference from the current unit clock: value 1000
    // with the clock at 940 shifts by +60 s.
    ShiftClock(static_cast<double>(value) - UnitClock(now), now);
    TakePeriodSuffix(downlink, now);
    return UnitAnswer{true, "clock set to " + std::to_string(value), {}};
}

UnitAnswer SiteUnit::SetMode(Span downlink, const SiteTime& now) {
    const std::uint8_t code = downlink[0];
    if (code == kScheduleModeCode) {
        // Schedule mode needs no length check, and it cancels any pending timed-mode end.
        timedModeEnd_.reset();
        return PassToUnit(downlink, "schedule mode");
    }
    const bool manual = code == kManualModeCode;
    if (downlink.size() < (manual ? kManualModeLength : kPhotosensorModeLength)) {
        return Refuse(manual ? "manual mode too short" : "photosensor mode too short");
    }
    // The duration sits at byte 2 for manual (code, dimming, duration) and at byte 4 for
    // photosensor (code, dimming, on level, off level, duration); zero means no end.
    const std::uint16_t duration = U16(downlink, manual ? 2 : 4);
    std::string action = (manual ? "manual mode, dimming " : "photosensor mode, dimming ") +
                         std::to_string(downlink[1]);
    if (!manual) {
        levelOn_ = downlink[2];
        levelOff_ = downlink[3];
        action +=
            ", on below " + std::to_string(levelOn_) + ", off above " + std::to_string(levelOff_);
    }
    if (duration > 0) {
        timedModeEnd_ = now.tickMs + std::uint64_t{duration} * kMillisecondsPerSecond;
        action += ", for " + std::to_string(duration) + " s";
    } else {
        timedModeEnd_.reset();
    }
    UnitAnswer answer = PassToUnit(downlink, std::move(action));
    // Advancing after the core has taken the mode makes the new level and load show at once.
    Advance(now);
    return answer;
}

UnitAnswer SiteUnit::ScheduleDay(Span downlink, std::size_t length, std::string_view what) {
    if (downlink.size() < length) {
        return Refuse("schedule " + std::string(what) + " too short");
    }
    const std::uint16_t day = U16(downlink, 1);
    // Days run from 0 to kLastDay; a higher day is refused before the core sees it.
    if (day > kLastDay) {
        return Refuse("schedule day " + std::to_string(day) + " does not exist");
    }
    return PassToUnit(downlink, std::string(what) + " schedule day " + std::to_string(day));
}

UnitAnswer SiteUnit::Firmware(Span downlink) {
    if (downlink.size() < kFirmwareHeaderLength) {
        return Refuse("firmware command too short");
    }
    const std::uint16_t block = U16(downlink, 1);
    // Reserved block numbers mark synchronisation and end, and an end block also carries the image
    // size at byte 3.
    if (block == commands::kUpdateSyncBlock) {
        return PassToUnit(downlink, "firmware synchronisation");
    }
    if (block == commands::kUpdateEndBlock) {
        if (downlink.size() < kFirmwareEndLength) {
            return Refuse("firmware end too short");
        }
        return PassToUnit(downlink,
                          "firmware end, image of " + std::to_string(U32(downlink, 3)) + " bytes");
    }
    const std::size_t bytes = downlink.size() - kFirmwareHeaderLength;
    // Units whose major version, the high byte, is below the new-protocol major accept only blocks
    // of exactly the old block size; newer units accept any non-empty block.
    const bool firstLine = (profile_.version >> 8) < kNewProtocolMajorVersion;
    if (bytes == 0 || (firstLine && bytes != kOldProtocolBlockUnit)) {
        return Refuse("firmware block " + std::to_string(block) + " of " + std::to_string(bytes) +
                      " bytes");
    }
    return PassToUnit(downlink, "firmware block " + std::to_string(block) + " (" +
                                    std::to_string(bytes) + " bytes)");
}

UnitAnswer SiteUnit::WriteConfig(Span downlink) {
    if (downlink.size() < kConfigWriteHeader) {
        return Refuse("configuration write too short");
    }
    const std::size_t offset = downlink[1];
    const std::size_t count = downlink[2];
    // Offset and count are single bytes. The write must be non-empty, fit inside the block and be
    // fully present; offset 10 with count 4 replaces bytes 10..13 and needs the header plus 4
    // bytes.
    if (count == 0 || offset + count > config_.size() ||
        downlink.size() < kConfigWriteHeader + count) {
        return Refuse("configuration write of bytes " + std::to_string(offset) + "+" +
                      std::to_string(count));
    }
    std::copy_n(downlink.begin() + kConfigWriteHeader, count,
                config_.begin() + static_cast<std::ptrdiff_t>(offset));
    // The answer carries a fresh configuration report so the writer sees the block as stored. A
    // change takes effect only where config_ is read later, such as in ReturnToStartMode.
    return UnitAnswer{
        true,
        "configuration bytes " + std::to_string(offset) + ".." + std::to_string(offset + count - 1),
        {ConfigReport()}};
}

}  // namespace nocturna::sim
