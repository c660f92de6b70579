/*
 * Builds and appends the lines of the serial-number change log. Every field is followed by a
 * semicolon through AddField, the date and time are built from two-digit parts, and a reading the
 * unit never reported leaves its field empty. The current receptions come last, three fields each.
 * AppendSerNumRecord puts the header in front only when the file does not exist yet, converts the
 * whole text to code page 1251 and appends it with one write.
 */
#include "device/SerNumLog.h"

#include <algorithm>
#include <cstdio>

#include "device/DevEui.h"
#include "storage/Cp1251.h"
#include "storage/File.h"
#include "storage/TextCodecs.h"

namespace nocturna {

namespace {

constexpr char kFieldEnd = ';';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kPowerPattern = "0.0";
// The unit sends power as a whole number of tenths: a reported 1234 becomes 123.4 before
// FormatDecimal writes it with kPowerPattern.
constexpr double kPowerStep = 0.1;  // the unit reports tenths of a watt
// The reception texts of the registry write a point; the power beside them does the same.
constexpr char kDecimalPoint = '.';

void AddField(std::string& line, std::string_view value) {
    line += value;
    line += kFieldEnd;
}

template <typename T>
void AddReported(std::string& line, const Reported<T>& value) {
    // A value never received still gets its semicolon, so every record keeps the same columns as
    // the header.
    AddField(line, value.received ? std::to_string(value.value) : std::string());
}

std::string TwoDigits(int value) {
    char text[16];
    // %02d pads to two digits: 5 gives "05" and 12 stays "12"; the 16-byte buffer holds any int.
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace

std::string SerNumDateText(const LocalDateTime& time) {
    // A month outside 1 to 12 gives an empty name instead of reading past the table: day 5, month
    // 0, year 2024 gives "05", two spaces, then "2024".
    const bool knownMonth = time.month >= 1 && time.month <= 12;
    const std::string_view month =
        knownMonth ? kShortMonthNames[static_cast<std::size_t>(time.month - 1)] : "";
    return TwoDigits(time.day) + " " + std::string(month) + " " + std::to_string(time.year);
}

std::string SerNumTimeText(const LocalDateTime& time) {
    return TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second);
}

std::string SerNumRecord(const BUS_LORA& unit, std::uint32_t newSerial, const LocalDateTime& time) {
    std::string line;
    AddField(line, SerNumDateText(time));
    AddField(line, SerNumTimeText(time));
    AddField(line, std::to_string(unit.SerialNumber()));
    AddField(line, std::to_string(newSerial));
    AddReported(line, unit.type);
    AddField(line, unit.VersionText());
    AddReported(line, unit.level);
    AddReported(line, unit.dimming);
    AddReported(line, unit.voltage);
    AddReported(line, unit.current);
    AddField(line, unit.power.received
                       ? FormatDecimal(unit.power.value * kPowerStep, kPowerPattern, kDecimalPoint)
                       : std::string());
    // The count is clamped to 0 to kMaxReceptions before it indexes receptions: -3 gives no
    // reception fields, and a count above the limit gives kMaxReceptions groups.
    const auto count = static_cast<std::size_t>(std::clamp<std::int32_t>(
        unit.receptionCount, 0, static_cast<std::int32_t>(kMaxReceptions)));
    for (std::size_t i = 0; i < count; ++i) {
        const Reception& reception = unit.receptions[i];
        AddField(line, GatewayText(reception.gateway));
        AddField(line, RssiText(reception.rssi));
        AddField(line, SnrText(reception.snr, kDecimalPoint));
    }
    return line;
}

bool AppendSerNumRecord(const std::filesystem::path& dataFolder, const BUS_LORA& unit,
                        std::uint32_t newSerial, const LocalDateTime& time) {
    const std::filesystem::path fileName = dataFolder / kSerNumFileName;
    // exists reports false when it fails, so an error while checking writes the header again.
    std::error_code ignored;
    std::string text;
    if (!std::filesystem::exists(fileName, ignored)) {
        text += kSerNumHeader;
        text += kLineEnd;
    }
    text += SerNumRecord(unit, newSerial, time);
    text += kLineEnd;
    // The header and the record are converted together, so a new file gets both in the same
    // append.
    const std::string bytes = Utf8ToCp1251(text);
    TAppendFile file(fileName);
    // False when the file does not open or when the write fails.
    return file.IsOpen() && file.Write(bytes.data(), bytes.size());
}

}  // namespace nocturna
