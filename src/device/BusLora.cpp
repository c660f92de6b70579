/*
 * Implements the unit record's derived texts and values and the free helpers that decode its
 * sensor words. Each text method that shows a reported value returns an empty text while that
 * value's received flag is unset. Clock texts compare the unit's reported seconds with the PC
 * local seconds stored at the same report, and the age text compares the last packet time with the
 * caller's now. The schedule is loaded lazily: Schedule and EditSchedule call TakePendingSchedule,
 * which hands the pending source over once and then forgets it.
 */
#include "device/BusLora.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "schedule/DefaultSchedule.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kSecondsPerDay = 86400;
// 2000-01-01 00:00:00: a unit clock below this is a running counter, not a date.
constexpr std::uint32_t kEarliestUnitDate = 946684800;
constexpr std::int32_t kNoRssi = -128;

// The Latin "c" of seconds everywhere except the Cyrillic "с" of an exact clock.
constexpr std::string_view kSecondsUnit = " c";
constexpr std::string_view kClockExact = "0 с";
constexpr std::string_view kMinutesUnit = " м";
constexpr std::string_view kHoursUnit = " ч";

// Temperature sensor codes that stand for a fault, not a reading.
struct SensorCode {
    std::uint16_t raw;
    std::string_view text;
};
// Only exact matches count. TemperatureFaultText and TemperatureCelsius both scan this table, so a
// word listed here is never converted to degrees. 0xC000 and 0xD000 share one text.
constexpr SensorCode kTemperatureCodes[] = {
    {0x8000, "КЗ"}, {0xA000, "НЕТ"}, {0xB000, "CRC"}, {0xC000, "ERR"}, {0xD000, "ERR"},
};
constexpr double kTemperatureStep = 0.0625;
// Pressure words from 0xFFF8 up and humidity words from 65530 up read as "ERR".
constexpr std::uint16_t kPressureErrorFrom = 0xFFF8;
constexpr double kPressureStep = 0.1;
constexpr std::uint16_t kHumidityErrorFrom = 65530;
constexpr double kHumidityFullScale = 16384.0;
constexpr std::string_view kSensorError = "ERR";

// lastUplinkItems is a 32-bit mask, so item identifiers of 32 and above are ignored when marking
// and test false.
constexpr std::uint8_t kItemBits = 32;

std::string Number(std::int64_t value) {
    return std::to_string(value);
}

std::string Temperature(std::uint16_t raw, char separator) {
    if (const auto fault = TemperatureFaultText(raw)) {
        return std::string(*fault);
    }
    return FormatDecimal(*TemperatureCelsius(raw), "0.0##", separator) + " °C";
}

std::string Pressure(std::uint16_t raw, char separator) {
    if (raw >= kPressureErrorFrom) {
        return std::string(kSensorError);
    }
    // Example: raw 10132 gives 1013.2 mBar.
    return FormatDecimal(raw * kPressureStep, "0.0", separator) + " mBar";
}

std::string Humidity(std::uint16_t raw, char separator) {
    if (raw >= kHumidityErrorFrom) {
        return std::string(kSensorError);
    }
    // Example: raw 8192 is half of kHumidityFullScale, so 50 percent.
    return FormatDecimal(raw * 100.0 / kHumidityFullScale, "0", separator) + " %";
}

}  // namespace

std::optional<std::string_view> TemperatureFaultText(std::uint16_t raw) {
    for (const SensorCode& code : kTemperatureCodes) {
        if (code.raw == raw) {
            return code.text;
        }
    }
    return std::nullopt;
}

BUS_LORA::BUS_LORA() = default;

std::uint32_t BUS_LORA::SerialNumber() const {
    return nocturna::SerialNumber(devEui);
}

std::string BUS_LORA::DevEUIText() const {
    return DevEuiText(devEui);
}

std::string BUS_LORA::VersionText() const {
    // Major and minor come from the high and low byte, so version 0x0107 gives "1.7".
    if (!version.received) {
        return {};
    }
    return Number(VersionMajor()) + "." + Number(VersionMinor());
}

bool BUS_LORA::SupportsTimeZone() const {
    // Major and minor are tested separately, so 2.3 does not qualify although 1.7 does.
    constexpr std::uint8_t kMinMajor = 1;
    constexpr std::uint8_t kMinMinor = 7;
    return version.received && VersionMajor() >= kMinMajor && VersionMinor() >= kMinMinor;
}

std::string BUS_LORA::ModeText() const {
    return mode.received ? ModeName(mode.value) : std::string{};
}

std::string BUS_LORA::UnitTimeText() const {
    if (!unitTime.received) {
        return {};
    }
    // The unit keeps local time, so its seconds break down without any zone shift.
    using namespace std::chrono;
    const sys_seconds time{seconds{unitTime.value}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    // Flooring to days splits the seconds into a date and a time of day. For example, 946684800 +
    // 3661 gives "01:01:01  01/01/2000".
    const hh_mm_ss clock{time - day};
    // Built by hand: this text is part of every packet text that carries a clock report.
    std::string text = "00:00:00  00/00/0000";
    // Writes the value's digits from right to left into a fixed slot of the template, keeping
    // leading zeros. A value wider than the slot keeps only its low digits.
    const auto put = [&text](std::size_t at, unsigned value, std::size_t digits) {
        for (std::size_t i = digits; i-- > 0; value /= 10) {
            text[at + i] = static_cast<char>('0' + value % 10);
        }
    };
    put(0, static_cast<unsigned>(clock.hours().count()), 2);
    put(3, static_cast<unsigned>(clock.minutes().count()), 2);
    put(6, static_cast<unsigned>(clock.seconds().count()), 2);
    put(10, unsigned{date.day()}, 2);
    put(13, unsigned{date.month()}, 2);
    put(16, static_cast<unsigned>(static_cast<int>(date.year())), 4);
    return text;
}

std::string BUS_LORA::UptimeText(LocalSeconds now) const {
    if (!unitTime.received) {
        return {};
    }
    // 32-bit unsigned like the unit's own counter; a PC clock set back wraps, as it does there.
    const std::uint32_t elapsed = static_cast<std::uint32_t>(now - pcTimeAtReport);
    // The unit's counter is advanced by the PC seconds since the report. For example, 90061 s
    // gives "1 д 01:01" and 3661 s gives "01:01:01".
    const std::uint32_t s = unitTime.value + elapsed;
    constexpr auto kDay = static_cast<std::uint32_t>(kSecondsPerDay);
    constexpr auto kHour = static_cast<std::uint32_t>(kSecondsPerHour);
    constexpr auto kMinute = static_cast<std::uint32_t>(kSecondsPerMinute);
    const unsigned dayCount = s / kDay;
    const unsigned hours = s % kDay / kHour;
    const unsigned minutes = s % kHour / kMinute;
    const unsigned seconds = s % kMinute;
    char text[32];
    if (dayCount > 0) {
        std::snprintf(text, sizeof text, "%u д %02u:%02u", dayCount, hours, minutes);
    } else {
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", hours, minutes, seconds);
    }
    return text;
}

std::optional<std::int64_t> BUS_LORA::ClockErrorSeconds() const {
    if (!unitTime.received || unitTime.value < kEarliestUnitDate) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(unitTime.value) - pcTimeAtReport;
}

std::string BUS_LORA::ClockErrorText(LocalSeconds now) const {
    if (!unitTime.received) {
        return {};
    }
    // A clock that is a running counter is shown as uptime instead of an error.
    if (unitTime.value < kEarliestUnitDate) {
        return UptimeText(now);
    }
    const std::int64_t d = static_cast<std::int64_t>(unitTime.value) - pcTimeAtReport;
    if (d == 0) {
        return std::string(kClockExact);
    }
    const std::string sign = d < 0 ? "- " : "+ ";
    const std::int64_t a = std::abs(d);
    const std::int64_t h = a / kSecondsPerHour;
    const std::int64_t m = (a / kSecondsPerMinute) % 60;
    const std::int64_t s = a % kSecondsPerMinute;
    // From one hour on, only whole hours are shown: -3725 s gives "- 1 ч ". Below that, -125 s
    // gives "- 2 м 5 c" and 7 s gives "+ 7 c".
    if (h > 0) {
        return sign + Number(h) + std::string(kHoursUnit) + " ";
    }
    if (m > 0) {
        return sign + Number(m) + std::string(kMinutesUnit) + " " + Number(s) +
               std::string(kSecondsUnit);
    }
    return sign + Number(s) + std::string(kSecondsUnit);
}

std::int64_t BUS_LORA::SecondsSinceLastPacket(LocalSeconds now) const {
    return now - lastPacketTime;
}

std::string BUS_LORA::AgeText(LocalSeconds now) const {
    // A now earlier than lastPacketTime gives a negative count, which takes the seconds branch.
    const std::int64_t t = SecondsSinceLastPacket(now);
    if (t < kSecondsPerMinute) {
        return Number(t) + std::string(kSecondsUnit);
    }
    // Examples: 125 s gives "2 м 5 c" and 3725 s gives "1 ч 2 м". From a day on only hours remain,
    // so 90000 s gives "25 ч".
    const std::int64_t hours = t / kSecondsPerHour;
    const std::int64_t minutes = (t / kSecondsPerMinute) % 60;
    if (t < kSecondsPerHour) {
        return Number(minutes) + std::string(kMinutesUnit) + " " + Number(t % kSecondsPerMinute) +
               std::string(kSecondsUnit);
    }
    if (t < kSecondsPerDay) {
        return Number(hours) + std::string(kHoursUnit) + " " + Number(minutes) +
               std::string(kMinutesUnit);
    }
    return Number(hours) + std::string(kHoursUnit);
}

void BUS_LORA::MarkItemReceived(std::uint8_t item) {
    if (item < kItemBits) {
        // Item 3 sets bit 0x8. Bits already set stay set, since this method never clears one.
        lastUplinkItems |= 1U << item;
    }
}

bool BUS_LORA::CameInLastUplink(std::uint8_t item) const {
    return item < kItemBits && (lastUplinkItems & 1U << item) != 0;
}

std::int32_t BUS_LORA::MaxRssi() const {
    // receptionCount is clamped to 0..kMaxReceptions, so the search stays inside the fixed array.
    // With no receptions, kNoRssi (-128) is returned.
    const auto count = static_cast<std::size_t>(
        std::clamp<std::int32_t>(receptionCount, 0, static_cast<std::int32_t>(kMaxReceptions)));
    if (count == 0) {
        return kNoRssi;
    }
    const auto end = receptions.begin() + static_cast<std::ptrdiff_t>(count);
    return std::max_element(receptions.begin(), end,
                            [](const Reception& a, const Reception& b) { return a.rssi < b.rssi; })
        ->rssi;
}

std::string BUS_LORA::ClimateText(char decimalSeparator) const {
    if (!climate.received) {
        return {};
    }
    const Climate& c = climate.value;
    // Once climate was received all three parts are present. A fault word shows as its fault text
    // in place of the value.
    return "Темп: " + Temperature(c.temperature, decimalSeparator) +
           ", Давл: " + Pressure(c.pressure, decimalSeparator) +
           ", Влаж: " + Humidity(c.humidity, decimalSeparator);
}

void BUS_LORA::ResetReportedFlags() {
    // Only the flags are cleared. The values stay in place but are not shown until they are
    // reported again.
    type.received = false;
    mode.received = false;
    dimming.received = false;
    voltage.received = false;
    setups.received = false;
    current.received = false;
    power.received = false;
    version.received = false;
    level.received = false;
    config.received = false;
    energy.received = false;
    climate.received = false;
}

void BUS_LORA::TakePendingSchedule() const {
    if (scheduleSource_ != nullptr) {
        // Let go first: the source reads the schedule through this record's own calls.
        const std::shared_ptr<ScheduleSource> source = std::move(scheduleSource_);
        scheduleSource_.reset();
        // The pointer is already null here, so a Schedule call made from inside LoadInto returns
        // schedule_ as it stands instead of loading again.
        source->LoadInto(devEui, schedule_);
    }
}

void BUS_LORA::ResetSchedule() {
    // Dropping the source first keeps a later first use from loading over the reset schedule.
    scheduleSource_.reset();
    schedule_.Reset();
}

std::optional<double> TemperatureCelsius(std::uint16_t raw) {
    for (const SensorCode& code : kTemperatureCodes) {
        if (code.raw == raw) {
            return std::nullopt;
        }
    }
    // Any other word is a signed count of sixteenths: frost reads below zero.
    return static_cast<std::int16_t>(raw) * kTemperatureStep;
}

std::string ModeName(std::int32_t mode) {
    switch (mode) {
        // The enum values are cast to match the raw int the unit reports. Any other number falls
        // to the unknown name.
        case static_cast<std::int32_t>(UnitMode::Schedule):
            return "Расписание";
        case static_cast<std::int32_t>(UnitMode::Photosensor):
            return "Фотодатчик";
        case static_cast<std::int32_t>(UnitMode::Manual):
            return "Ручной";
        default:
            return "Неизвестно";
    }
}

std::string RssiText(std::int32_t rssi) {
    return Number(rssi);
}

std::string SnrText(double snr, char decimalSeparator) {
    const std::string digits = FormatDecimal(snr, "0.0", decimalSeparator);
    // Values of zero and below get no added sign.
    return snr > 0 ? "+" + digits : digits;
}

}  // namespace nocturna
