#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/BusLora.h"
#include "sim/SimulatedUnit.h"
#include "sim/SiteTime.h"
#include "sim/UnitProfile.h"

namespace nocturna::sim {

// Uplink item identifiers the units of the site send.
namespace item {
inline constexpr std::uint8_t kType = 0;
inline constexpr std::uint8_t kMode = 1;
inline constexpr std::uint8_t kDimming = 2;
inline constexpr std::uint8_t kVoltage = 3;
inline constexpr std::uint8_t kCurrent = 4;
inline constexpr std::uint8_t kPower = 5;
inline constexpr std::uint8_t kVersion = 6;
inline constexpr std::uint8_t kLevel = 8;
inline constexpr std::uint8_t kClock = 12;
inline constexpr std::uint8_t kPacketNumber = 14;
inline constexpr std::uint8_t kConfig = 16;
inline constexpr std::uint8_t kEnergy = 18;
inline constexpr std::uint8_t kClimate = 19;
}  // namespace item

// What a unit made of one downlink: whether it understood it, what it did (for the log),
// and the uplink payloads it sends in answer.
struct UnitAnswer {
    bool understood = false;
    std::string action;
    std::vector<std::vector<std::uint8_t>> answers;
};

// One lamp control unit of the site. The command jobs' simulated unit keeps its mode, its
// 366 schedule days and its flash and answers the commands it knows (modes, schedule days,
// firmware blocks and checksums); around it this unit adds what a unit in the street has
// besides: a lamp that follows the mode, mains and a meter, a photosensor under the sky, a
// drifting clock, a reporting period, a configuration block, timed modes that end, and
// the full state report it sends every period and when asked (E).
class SiteUnit {
  public:
    using Payload = std::vector<std::uint8_t>;

    SiteUnit(UnitProfile profile, std::uint32_t periodSeconds, const SiteTime& now);

    const UnitProfile& Profile() const { return profile_; }
    std::string DevEuiText() const;
    std::string Name() const;  // "lamp-" + serial

    // The state report: type, mode, dimming, voltage, current, power, version, photosensor
    // level, clock, packet number, energy and, with a sensor, climate.
    Payload StatusReport(const SiteTime& now);
    // One downlink payload (port 1), as the unit takes it.
    UnitAnswer Obey(std::span<const std::uint8_t> downlink, const SiteTime& now);

    // Periodic reports: due once the tick has reached the next report time.
    bool ReportDue(const SiteTime& now) const { return now.tickMs >= nextReportTick_; }
    void ScheduleReport(std::uint64_t atTickMs) { nextReportTick_ = atTickMs; }
    std::uint64_t NextReportTick() const { return nextReportTick_; }
    std::uint32_t PeriodSeconds() const { return periodSeconds_; }
    // The frame counter of the next uplink; every uplink counts, also one lost on air.
    std::uint32_t NextFrameCounter() { return frameCounter_++; }

    // The unit's clock: local wall-clock seconds since 1970.
    std::uint32_t UnitClock(const SiteTime& now) const;
    const SimulatedUnit& Unit() const { return unit_; }
    const ConfigBlock& Config() const { return config_; }
    // The lamp's share of full light at the last step.
    double LightShareNow() const { return lightShare_; }

    // Faults a demonstration makes: a failed lamp draws a tenth of its power, low mains reads
    // 180 V. Both off: the unit reports as it should.
    void SetFaults(bool failedLamp, bool lowVoltage) {
        failedLamp_ = failedLamp;
        lowVoltage_ = lowVoltage;
    }

  private:
    using Span = std::span<const std::uint8_t>;

    // Brings the lamp, the meter and timed modes up to `now`.
    void Advance(const SiteTime& now);
    // The dimming level the lamp burns at now: the schedule's, the manual one, or the
    // photosensor's choice between that and 0.
    std::uint8_t WantedLevel(const SiteTime& now);
    UnitAnswer PassToUnit(Span downlink, std::string action);
    UnitAnswer SetMode(Span downlink, const SiteTime& now);
    UnitAnswer SetPeriod(Span downlink, const SiteTime& now);
    UnitAnswer CorrectClock(Span downlink, const SiteTime& now);
    UnitAnswer SetClock(Span downlink, const SiteTime& now);
    UnitAnswer Firmware(Span downlink);
    UnitAnswer WriteConfig(Span downlink);
    UnitAnswer ScheduleDay(Span downlink, std::size_t length, std::string_view what);
    // The period suffix (0x40 + period) that C and H may carry.
    void TakePeriodSuffix(Span downlink, const SiteTime& now);
    void ApplyPeriod(std::uint32_t seconds, const SiteTime& now);
    void ShiftClock(double seconds, const SiteTime& now);
    Payload ConfigReport() const;
    void ReturnToStartMode();

    UnitProfile profile_;
    SimulatedUnit unit_;
    ConfigBlock config_{};
    std::uint32_t periodSeconds_;
    std::uint64_t nextReportTick_ = 0;
    std::uint32_t frameCounter_ = 0;
    std::uint8_t packetNumber_ = 0;
    // The clock: its offset from local standard time at anchorTick_, then drifting.
    double clockOffset_ = 0.0;
    std::uint64_t anchorTick_ = 0;
    // Photosensor mode: the lamp switches on below levelOn_ and off above levelOff_.
    std::uint8_t levelOn_ = 0;
    std::uint8_t levelOff_ = 0;
    bool photoLampOn_ = false;
    std::optional<std::uint64_t> timedModeEnd_;
    std::uint64_t lastAdvanceTick_ = 0;
    // What the unit reports as its dimming level: the level it burns at, not the manual
    // setting it keeps for later, so a lamp lit by its schedule reports a level above 0.
    std::uint8_t levelNow_ = 0;
    double lightShare_ = 0.0;
    double energyWh_ = 0.0;
    double watts_ = 0.0;
    bool failedLamp_ = false;
    bool lowVoltage_ = false;
    // The mains at the lamp now; the profile's nominal voltage until the first step.
    double supplyVolts_ = 0.0;
};

}  // namespace nocturna::sim
