#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "device/DevEui.h"
#include "schedule/DayRecord.h"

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

    // The unit's yearly schedule as the console knows it.
    std::array<DayRecord, kDaysPerYear> schedule;
    std::array<DayState, kDaysPerYear> dayStates{};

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
    std::int64_t SecondsSinceLastPacket(LocalSeconds now) const;
    std::string AgeText(LocalSeconds now) const;
    std::int32_t MaxRssi() const;
    // Decimal numbers with the given separator: the system's in the windows.
    std::string ClimateText(char decimalSeparator) const;

    // After a join every reported value counts as not received again, except the clock.
    void ResetReportedFlags();
    // Copies the default yearly schedule in, every day in state 0.
    void ResetSchedule();
};

// "Расписание", "Фотодатчик", "Ручной", any other "Неизвестно".
std::string ModeName(std::int32_t mode);

// Reception texts of the packet views and the serial-number log. The windows show the SNR
// with the system's decimal separator; SerNum.csv, which other programs read, always with
// a point.
std::string RssiText(std::int32_t rssi);
std::string SnrText(double snr, char decimalSeparator);  // "+0.0" above 0, else "0.0"

}  // namespace nocturna
