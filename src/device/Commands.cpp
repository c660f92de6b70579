/*
 * Builds the raw downlink payloads and the text lines that announce them. Each payload starts with
 * a one-byte command code followed by little-endian fields. Configuration writes share one header
 * of code, offset and byte count, so serial, time zone and the config field set all go through
 * ConfigWrite. The text helpers join fixed prefixes with decimal serials, days and values, and
 * ModeSetLine refuses modes it has no name for.
 */
#include "device/Commands.h"

#include <algorithm>

namespace nocturna::commands {

namespace {

constexpr std::string_view kSendPrefix = "SEND:";
constexpr std::string_view kUnitSuffix = " БУС-";
constexpr std::string_view kSerialChangePrefix = "SEND: Смена серийного номера БУС-";
constexpr std::string_view kTimeZonePrefix = "SEND: Запись в БУС-";
constexpr std::string_view kTimeZoneMiddle = " временной зоны ";
constexpr std::string_view kDimmingPart = " DIMM=";
constexpr std::string_view kSecondsUnit = " c";  // a Latin c
constexpr std::string_view kModeSetPrefix = "Установка режима ";
constexpr std::string_view kModeSetSerial = " SN:";
constexpr std::string_view kModeSetNames[] = {"расписание", "фотодатчик", "ручной"};

// Little-endian: 0x1234 is pushed as 0x34 then 0x12.
void AppendU16(Payload& payload, std::uint16_t value) {
    payload.push_back(static_cast<std::uint8_t>(value & 0xFF));
    payload.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendU32(Payload& payload, std::uint32_t value) {
    // Low byte first as well: 600 (0x258) becomes 58 02 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        payload.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

// An absent period adds nothing; a present one adds the period code and four bytes, five in all.
void AppendPeriodSuffix(Payload& payload, std::optional<std::uint32_t> period) {
    if (period) {
        payload.push_back(kPeriodCode);
        AppendU32(payload, *period);
    }
}

std::string DayPart(std::uint16_t day) {
    return " (" + std::to_string(day) + ")";
}

}  // namespace

Payload Period(std::uint32_t seconds) {
    Payload payload{kPeriodCode};
    AppendU32(payload, seconds);
    return payload;
}

Payload ScheduleMode() {
    return {kScheduleModeCode};
}

Payload ManualMode(std::uint8_t dimming, std::uint16_t durationSeconds) {
    // Layout: code, dimming, then the duration's low and high bytes.
    Payload payload{kManualModeCode, dimming};
    AppendU16(payload, durationSeconds);
    return payload;
}

Payload PhotosensorMode(std::uint8_t dimming, std::uint8_t levelOn, std::uint8_t levelOff,
                        std::uint16_t durationSeconds) {
    // Layout: code, dimming, on level, off level, then the duration in two bytes, six bytes in
    // all.
    Payload payload{kPhotosensorModeCode, dimming, levelOn, levelOff};
    AppendU16(payload, durationSeconds);
    return payload;
}

Payload TimeCorrection(std::int32_t correction, std::optional<std::uint32_t> period) {
    Payload payload{kTimeCorrectionCode};
    // The signed correction keeps its two's-complement bits: -120 goes out as 88 FF FF FF.
    AppendU32(payload, static_cast<std::uint32_t>(correction));
    AppendPeriodSuffix(payload, period);
    return payload;
}

Payload ClockSet(std::uint32_t localSeconds, std::optional<std::uint32_t> period) {
    Payload payload{kClockSetCode};
    AppendU32(payload, localSeconds);
    AppendPeriodSuffix(payload, period);
    return payload;
}

Payload Query() {
    return {kQueryCode};
}

Payload ScheduleRead(std::uint16_t day) {
    Payload payload{kScheduleReadCode};
    AppendU16(payload, day);
    return payload;
}

Payload ScheduleWrite(std::uint16_t day, const DayRecord& record) {
    Payload payload{kScheduleWriteCode};
    // The day precedes the record's own bytes, low byte first.
    AppendU16(payload, day);
    const auto bytes = record.ToBytes();
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return payload;
}

Payload ReadConfig() {
    return {kReadConfigCode};
}

Payload ConfigWrite(std::uint8_t offset, std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kHeaderSize = 3;  // code, offset, count
    // Header then data: a four-byte serial gives a seven-byte payload with count 4; the count byte
    // keeps only the low eight bits of the size.
    Payload payload(kHeaderSize + bytes.size());
    payload[0] = kConfigWriteCode;
    payload[1] = offset;
    payload[2] = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), payload.begin() + kHeaderSize);
    return payload;
}

Payload WriteConfiguration(const ConfigBlock& block) {
    // The interface byte is masked to kConfigInterfaceBit, so its other bits go out as zero; the
    // remaining fields are copied as stored.
    const std::uint8_t fields[kConfigWriteSize] = {
        static_cast<std::uint8_t>(block[kConfigInterfaceOffset] & kConfigInterfaceBit),
        block[kConfigStartModeOffset],
        block[kConfigDimmingOffset],
        block[kConfigLevelOnOffset],
        block[kConfigLevelOffOffset],
    };
    return ConfigWrite(kConfigInterfaceOffset, fields);
}

Payload SerialChange(std::uint32_t newSerial) {
    Payload serial;
    AppendU32(serial, newSerial);
    // The new serial goes out low byte first at the serial offset.
    return ConfigWrite(kConfigSerialOffset, serial);
}

Payload TimeZone(std::uint8_t zone) {
    const std::uint8_t fields[] = {zone};
    return ConfigWrite(kConfigTimeZoneOffset, fields);
}

Payload ChecksumQuery(std::uint16_t firstBlock, std::uint16_t lastBlock) {
    Payload payload{kChecksumQueryCode};
    AppendU16(payload, firstBlock);
    AppendU16(payload, lastBlock);
    return payload;
}

Payload TestError() {
    Payload payload(kTestErrorSize, 0);
    // Every byte is zero except the first, which carries the read-config code.
    payload[0] = kReadConfigCode;
    return payload;
}

std::string AutoPeriodReference(std::uint32_t period) {
    // Period 615 gives the period reference followed by " 615 c".
    return std::string(kPeriodReference) + " " + std::to_string(period) + std::string(kSecondsUnit);
}

std::string SendLine(std::string_view action, std::uint32_t serial) {
    // The serial is printed in decimal, directly after the unit suffix.
    return std::string(kSendPrefix) + std::string(action) + std::string(kUnitSuffix) +
           std::to_string(serial);
}

std::string ManualModeSendLine(std::uint32_t serial, std::uint8_t dimming) {
    return SendLine(kManualModeAction, serial) + std::string(kDimmingPart) +
           std::to_string(dimming);
}

std::string ScheduleSendLine(std::string_view action, std::uint32_t serial, std::uint16_t day) {
    return SendLine(action, serial) + DayPart(day);
}

std::string SerialChangeSendLine(std::uint32_t serial) {
    return std::string(kSerialChangePrefix) + std::to_string(serial);
}

std::string TimeZoneSendLine(std::uint32_t serial, std::int32_t zone) {
    return std::string(kTimeZonePrefix) + std::to_string(serial) + std::string(kTimeZoneMiddle) +
           std::to_string(zone);
}

std::string ScheduleReadStatus(std::uint32_t serial, std::uint16_t day) {
    return std::string(kScheduleReadAction) + " " + std::to_string(serial) + DayPart(day);
}

std::optional<std::string> ModeSetLine(std::int32_t mode, std::uint32_t serial) {
    // The mode indexes kModeSetNames directly, so only 0, 1 and 2 produce a line; -1 or 3 give
    // nullopt and the caller prints nothing.
    if (mode < 0 || static_cast<std::size_t>(mode) >= std::size(kModeSetNames)) {
        return std::nullopt;
    }
    return std::string(kModeSetPrefix) + std::string(kModeSetNames[mode]) +
           std::string(kModeSetSerial) + std::to_string(serial);
}

}  // namespace nocturna::commands
