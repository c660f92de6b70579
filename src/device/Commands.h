#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/BusLora.h"
#include "schedule/DayRecord.h"

namespace nocturna::commands {

// The downlink commands a unit understands. The first byte names the command (an ASCII
// letter, or '@' for the period); multi-byte arguments are little-endian. These builders
// only make bytes: PublishDownlink wraps them for the network server.

using Payload = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kPeriodCode = 0x40;
inline constexpr std::uint8_t kScheduleModeCode = 'A';
inline constexpr std::uint8_t kManualModeCode = 'B';
inline constexpr std::uint8_t kTimeCorrectionCode = 'C';
inline constexpr std::uint8_t kPhotosensorModeCode = 'D';
inline constexpr std::uint8_t kQueryCode = 'E';
inline constexpr std::uint8_t kScheduleReadCode = 'F';
inline constexpr std::uint8_t kScheduleWriteCode = 'G';
inline constexpr std::uint8_t kClockSetCode = 'H';
inline constexpr std::uint8_t kFirmwareCode = 'I';
inline constexpr std::uint8_t kReadConfigCode = 'L';
inline constexpr std::uint8_t kConfigWriteCode = 'M';
inline constexpr std::uint8_t kChecksumQueryCode = 'N';

// Every command travels on this LoRaWAN port.
inline constexpr std::uint8_t kCommandPort = 1;

// Below this many seconds a period request is not sent.
inline constexpr std::int32_t kMinPeriod = 30;

// Where the fields the console writes sit in the unit's configuration block.
inline constexpr std::size_t kConfigSerialOffset = 0;
inline constexpr std::size_t kConfigSerialSize = 4;
inline constexpr std::size_t kConfigInterfaceOffset = 4;  // bit 0: 0 Moso, 1 Philips
inline constexpr std::size_t kConfigStartModeOffset = 5;
inline constexpr std::size_t kConfigDimmingOffset = 6;
inline constexpr std::size_t kConfigLevelOnOffset = 7;
inline constexpr std::size_t kConfigLevelOffOffset = 8;
inline constexpr std::size_t kConfigTimeZoneOffset = 9;
inline constexpr std::uint8_t kConfigInterfaceBit = 0x01;
// The configuration write covers bytes 4 to 8.
inline constexpr std::size_t kConfigWriteSize = 5;

// The test command is as long as this, to exceed what the network server accepts.
inline constexpr std::size_t kTestErrorSize = 300;

// Command lengths as a unit reads them, the code byte included.
inline constexpr std::size_t kPeriodLength = 5;
inline constexpr std::size_t kManualModeLength = 4;
inline constexpr std::size_t kPhotosensorModeLength = 6;
inline constexpr std::size_t kClockLength = 5;
// C and H may carry the period suffix (0x40 + period) from this offset on.
inline constexpr std::size_t kPeriodSuffixAt = 5;
inline constexpr std::size_t kClockWithPeriodLength = 10;
inline constexpr std::size_t kScheduleReadLength = 3;
inline constexpr std::size_t kScheduleWriteLength = 3 + kDayRecordSize;
inline constexpr std::size_t kFirmwareHeaderLength = 3;
inline constexpr std::size_t kFirmwareEndLength = 11;
inline constexpr std::size_t kChecksumQueryLength = 5;
// M: code, offset, count, then the bytes.
inline constexpr std::size_t kConfigWriteHeader = 3;

// 0x40 + period: the unit reports every `seconds` seconds.
Payload Period(std::uint32_t seconds);
// A: run the yearly schedule.
Payload ScheduleMode();
// B: manual mode at `dimming` for `durationSeconds` (0 = until told otherwise).
Payload ManualMode(std::uint8_t dimming, std::uint16_t durationSeconds);
// D: photosensor mode.
Payload PhotosensorMode(std::uint8_t dimming, std::uint8_t levelOn, std::uint8_t levelOff,
                        std::uint16_t durationSeconds);
// C: add `correction` seconds to the unit's clock; with a period, the suffix 0x40 + period.
Payload TimeCorrection(std::int32_t correction, std::optional<std::uint32_t> period);
// H: set the unit's clock to local wall-clock seconds since 1970; optional period suffix.
Payload ClockSet(std::uint32_t localSeconds, std::optional<std::uint32_t> period);
// E: ask the unit to report.
Payload Query();
// F: read one schedule day.
Payload ScheduleRead(std::uint16_t day);
// G: write one schedule day.
Payload ScheduleWrite(std::uint16_t day, const DayRecord& record);
// L: ask for the configuration block.
Payload ReadConfig();
// M: write `bytes` into the configuration block from `offset` on.
Payload ConfigWrite(std::uint8_t offset, std::span<const std::uint8_t> bytes);
// M 04 05: interface bit, start mode, dimming, switch-on and switch-off level of `block`.
// Only bit 0 of the interface byte travels.
Payload WriteConfiguration(const ConfigBlock& block);
// M 00 04: the unit takes a new serial number.
Payload SerialChange(std::uint32_t newSerial);
// M 09 01: the unit's time zone.
Payload TimeZone(std::uint8_t zone);
// N: checksums of the firmware blocks first..last.
Payload ChecksumQuery(std::uint16_t firstBlock, std::uint16_t lastBlock);
// L followed by zeros, 300 bytes in all.
Payload TestError();

// Reference texts: the network server hands them back in its ack, and the sent-packets
// window shows them. UTF-8 here; they go on the wire in code page 1251.
inline constexpr std::string_view kPeriodReference = "Установка периода";
inline constexpr std::string_view kScheduleModeReference = "Включение режима по расписанию";
inline constexpr std::string_view kManualModeReference = "Включение ручного режима";
inline constexpr std::string_view kSetTimeReference = "Установка времени";
inline constexpr std::string_view kPhotosensorModeReference = "Включение режима по датчику";
inline constexpr std::string_view kQueryReference = "Запрос БУС";
inline constexpr std::string_view kScheduleReadReference = "Чтение расписания";
inline constexpr std::string_view kScheduleWriteReference = "Запись расписания";
inline constexpr std::string_view kReadConfigReference = "Запрос конфигурации БУС";
inline constexpr std::string_view kWriteConfigReference = "Запись конфигурации БУС";
inline constexpr std::string_view kSerialChangeReference = "Запись S/N";
inline constexpr std::string_view kTimeZoneReference = "Запись TZ";
inline constexpr std::string_view kTestErrorReference = "Посылка 300 байтов";

// The automatic period names its value: "Установка периода 1800 c" (Latin c).
std::string AutoPeriodReference(std::uint32_t period);

// Debug lines that announce a command. Most read "SEND:" + action + " БУС-" + serial.
std::string SendLine(std::string_view action, std::uint32_t serial);

inline constexpr std::string_view kPeriodAction = "Установка периода";
inline constexpr std::string_view kScheduleModeAction = "Включение режима по расписанию";
inline constexpr std::string_view kManualModeAction = "Включение ручного режима";
inline constexpr std::string_view kSetTimeAction = "Установка времени";
inline constexpr std::string_view kPhotosensorModeAction = "Включение режима по датчику";
inline constexpr std::string_view kQueryAction = "Запрос";
inline constexpr std::string_view kReadConfigAction = "Запрос конфигурации";
inline constexpr std::string_view kWriteConfigAction = "Запись конфигурации";
inline constexpr std::string_view kScheduleReadAction = "Чтение расписания";
inline constexpr std::string_view kScheduleWriteAction = "Запись расписания";
inline constexpr std::string_view kTestErrorAction = "Посылка 300 байтов";

// "SEND:Включение ручного режима БУС-12345 DIMM=255"
std::string ManualModeSendLine(std::uint32_t serial, std::uint8_t dimming);
// "SEND:Чтение расписания БУС-12345 (17)", and the same for the schedule write.
std::string ScheduleSendLine(std::string_view action, std::uint32_t serial, std::uint16_t day);
// "SEND: Смена серийного номера БУС-12345" (old serial).
std::string SerialChangeSendLine(std::uint32_t serial);
// "SEND: Запись в БУС-12345 временной зоны 3"
std::string TimeZoneSendLine(std::uint32_t serial, std::int32_t zone);
// The status-bar text while a schedule day is read: "Чтение расписания 12345 (17)".
std::string ScheduleReadStatus(std::uint32_t serial, std::uint16_t day);
// The status-bar field that shows it.
inline constexpr int kScheduleStatusField = 3;

// "Установка режима ручной SN:12345"; nullopt for a mode the units do not know.
std::optional<std::string> ModeSetLine(std::int32_t mode, std::uint32_t serial);

}  // namespace nocturna::commands
