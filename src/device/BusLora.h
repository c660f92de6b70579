#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "device/DevEui.h"
#include "schedule/DayRecord.h"
#include "schedule/UnitSchedule.h"

namespace nocturna {

// A value a unit reports, with the flag that says it has been received at least once since
// the record was made or last reset by a join. Windows show nothing for a value not received.
template <typename T>
struct Reported {
    T value{};
    bool received = false;

    void Set(T newValue) {
        value = newValue;
        received = true;
    }
};

struct Reception {
    std::int32_t rssi = 0;  // dBm
    double snr = 0.0;       // dB
    GatewayId gateway{};
};

inline constexpr std::size_t kMaxReceptions = 20;
inline constexpr std::size_t kConfigBlockSize = 15;
using ConfigBlock = std::array<std::uint8_t, kConfigBlockSize>;

struct Climate {
    std::uint16_t temperature = 0;  // raw, 1/16 degree
    std::uint16_t pressure = 0;     // raw, 0.1 mBar
    std::uint16_t humidity = 0;     // raw, 1/16384 of 100 %

    friend bool operator==(const Climate&, const Climate&) = default;
};

enum class UnitMode : std::int32_t { Schedule = 0, Photosensor = 1, Manual = 2 };

// Where a record's schedule comes from on its first use. Reading every unit's file when
// its record is made would hold up a city's 100,000 first uplinks (a power cut) for minutes;
// most of those schedules are never looked at before the program ends.
class ScheduleSource {
  public:
    virtual ~ScheduleSource() = default;
    virtual void LoadInto(const DevEui& devEui, UnitSchedule& schedule) = 0;
};

// PC local seconds: seconds since 1970 of the local standard time (no daylight saving).
using LocalSeconds = std::int64_t;

// Everything the console knows of one unit: the radio facts of its last uplink, every value
// it has reported, the clock comparison, its yearly schedule and the texts that describe
// its last uplink.
class BUS_LORA {
  public:
    BUS_LORA();

    // Identity
    DevEui devEui{};
    // Given by the registry in order of creation and never reused while the program runs,
    // so a record deleted and made again for the same unit is told from the old one.
    std::uint64_t recordNumber = 0;

    // The last uplink
    LocalSeconds lastPacketTime = 0;        // PC local seconds when it was decoded
    std::uint32_t lastClockTick = 0;        // monotonic ms at the last clock report; 0 = none
    std::uint32_t clockReportInterval = 0;  // s between the last two clock reports
    std::int32_t receptionCount = 0;
    std::array<Reception, kMaxReceptions> receptions{};
    std::uint32_t frequency = 0;
    std::uint8_t dataRate = 0;
    bool adr = false;
    std::uint32_t frameCounter = 0;
    std::uint32_t packetCount = 0;
    std::uint8_t fPort = 0;

    // Reported values
    Reported<std::uint8_t> type;
    Reported<std::int32_t> mode;
    Reported<std::uint8_t> dimming;
    Reported<std::uint8_t> voltage;
    Reported<std::uint16_t> setups;
    Reported<std::uint32_t> unitTime;  // the unit's local wall-clock seconds since 1970
    LocalSeconds pcTimeAtReport = 0;
    Reported<std::uint16_t> current;  // mA
    Reported<std::uint16_t> power;    // 0.1 W
    Reported<std::uint16_t> version;  // high byte major, low byte minor
    Reported<std::uint8_t> level;     // photosensor
    std::uint8_t packetNumber = 0;
    Reported<ConfigBlock> config;
    Reported<std::uint32_t> energy;  // Wh
    Reported<Climate> climate;
    // Bit n: the last uplink carried item n (identifiers 0 to 31), so its values are told
    // from those kept from earlier uplinks.
    std::uint32_t lastUplinkItems = 0;

    // The unit's yearly schedule as the console knows it, shared with other units while
    // equal to theirs.
    // The first use takes the schedule from its source, if one is set.
    const UnitSchedule& Schedule() const {
        TakePendingSchedule();
        return schedule_;
    }
    UnitSchedule& EditSchedule() {
        TakePendingSchedule();
        return schedule_;
    }
    // Until the schedule is first used it is still to come from `source` (null: nothing to
    // come, the record's schedule is what it holds).
    void SetScheduleSource(std::shared_ptr<ScheduleSource> source) {
        scheduleSource_ = std::move(source);
    }
    bool SchedulePending() const { return scheduleSource_ != nullptr; }

    // A mode report waits for the mode-set check (which a set-time command may run first).
    bool modeReceived = false;
    // A mode report waits for the jobs, whichever path ran the mode-set check.
    bool modeReportForJobs = false;
    std::string packetText;
    std::string infoText;

    // Derived values; `now` is PC local seconds.
    std::uint32_t SerialNumber() const;
    std::string DevEUIText() const;
    std::uint8_t VersionMajor() const { return static_cast<std::uint8_t>(version.value >> 8); }
    std::uint8_t VersionMinor() const { return static_cast<std::uint8_t>(version.value & 0xFF); }
    std::string VersionText() const;
    bool SupportsTimeZone() const;
    std::string ModeText() const;
    std::string UnitTimeText() const;
    std::string UptimeText(LocalSeconds now) const;
    std::string ClockErrorText(LocalSeconds now) const;
    // The unit's clock less the PC's at its last clock report; none when the unit reports a
    // running counter instead of a date, or nothing.
    std::optional<std::int64_t> ClockErrorSeconds() const;
    std::int64_t SecondsSinceLastPacket(LocalSeconds now) const;
    std::string AgeText(LocalSeconds now) const;
    std::int32_t MaxRssi() const;
    // Decimal numbers with the given separator: the system's in the windows.
    std::string ClimateText(char decimalSeparator) const;

    void MarkItemReceived(std::uint8_t item);
    bool CameInLastUplink(std::uint8_t item) const;

    // After a join every reported value counts as not received again, except the clock.
    void ResetReportedFlags();
    // The default yearly schedule, every day in state 0.
    void ResetSchedule();

  private:
    void TakePendingSchedule() const;

    // Filled on first use, which may come through a const record.
    mutable UnitSchedule schedule_;
    mutable std::shared_ptr<ScheduleSource> scheduleSource_;
};

// The text of a temperature sensor's fault code ("КЗ", "НЕТ", "CRC", "ERR"); none for a
// reading.
std::optional<std::string_view> TemperatureFaultText(std::uint16_t raw);
// Degrees Celsius of a raw temperature word (signed sixteenths); none for the words that
// stand for a sensor fault.
std::optional<double> TemperatureCelsius(std::uint16_t raw);

// "Расписание", "Фотодатчик", "Ручной", any other "Неизвестно".
std::string ModeName(std::int32_t mode);

// Reception texts of the packet views and the serial-number log. The windows show the SNR
// with the system's decimal separator; SerNum.csv, which other programs read, always with
// a point.
std::string RssiText(std::int32_t rssi);
std::string SnrText(double snr, char decimalSeparator);  // "+0.0" above 0, else "0.0"

}  // namespace nocturna
