#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "device/BusLora.h"
#include "storage/Clock.h"

namespace nocturna {

// SerNum.csv in the data folder: one line for every serial number the console has changed,
// with what the unit last reported, so the old and the new number can be matched up later.
// Semicolon-separated, code page 1251, CR LF.

inline constexpr std::string_view kSerNumFileName = "SerNum.csv";
inline constexpr std::string_view kSerNumHeader =
    "Дата;Время;Исходный S/N;Новый S/N;Тип;ПО;Фотодатчик;Димм;U;I;P;БС;RSSI;SNR;";

// The short month names of the operator's language, January first.
inline constexpr std::array<std::string_view, 12> kShortMonthNames = {
    "янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};

// "05 мар 2024"
std::string SerNumDateText(const LocalDateTime& time);
// "09:03:07"
std::string SerNumTimeText(const LocalDateTime& time);

// One record without its line end: date, time, old serial, new serial, type, firmware,
// photosensor level, dimming, voltage, current, power, then gateway, rssi and snr of every
// current reception; each field followed by ";", values not received left empty.
std::string SerNumRecord(const BUS_LORA& unit, std::uint32_t newSerial, const LocalDateTime& time);

// Appends the record, after the header when the file is new. False when it cannot be
// written; nobody is told, the command has gone out regardless.
bool AppendSerNumRecord(const std::filesystem::path& dataFolder, const BUS_LORA& unit,
                        std::uint32_t newSerial, const LocalDateTime& time);

}  // namespace nocturna
