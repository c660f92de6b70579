/*
 * Converts between a unit's stored day record and the editor's five time and level cell pairs, and
 * builds the editor's caption and messages. DayCellsOf writes out each non-empty entry.
 * DayFromCells parses each pair, leaves a pair with no usable time empty, and accepts the day only
 * when IsValidDay does.
 */
#include "views/schedule/UnitScheduleText.h"

#include "device/DevEui.h"
#include "storage/NumberText.h"

namespace nocturna::views {
namespace {

constexpr std::int64_t kHighestLevel = 255;
constexpr std::string_view kBlanks = " \t";

std::string TimeCell(const DayEntry& entry) {
    // Cut at the first "-", leaving "07:45:00"; with no "-" the whole text is kept.
    const std::string text = EntryText(entry);  // "07:45:00-0"
    return text.substr(0, text.find('-'));
}

// The level as the entry rules read it: leading blanks, then digits, 0 when none.
std::int64_t LevelNumber(std::string_view text) {
    // A first non-blank that is not a digit gives 0, so "-5", "" and "abc" all read as level 0.
    const auto start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos || text[start] < '0' || text[start] > '9') {
        return 0;
    }
    return ParseLeadingInt64(text.substr(start)).value_or(0);
}

// The seconds of a time the unit can hold (before 24:00); none for any other cell, which
// makes an empty entry.
std::optional<std::int64_t> UsableSeconds(std::string_view cell) {
    const std::optional<std::int64_t> seconds = ParseTimeText(cell);
    // A time at or past the unit's limit counts as no time, so its pair becomes an empty entry.
    if (!seconds || *seconds / kSecondsPerTimeUnit >= kTimeLimit) {
        return std::nullopt;
    }
    return seconds;
}

}  // namespace

DayCells DayCellsOf(const DayRecord& day) {
    DayCells cells;
    for (std::size_t i = 0; i < kEntriesPerDay; ++i) {
        const DayEntry& entry = day.entries[i];
        if (!entry.IsEmpty()) {
            cells[i].time = TimeCell(entry);
            cells[i].level = std::to_string(entry.level);
        }
    }
    return cells;
}

std::optional<DayRecord> DayFromCells(const DayCells& cells) {
    DayRecord day;
    for (std::size_t i = 0; i < kEntriesPerDay; ++i) {
        const std::optional<std::int64_t> seconds = UsableSeconds(cells[i].time);
        if (!seconds) {
            // That pair's level is never read, so even a level above 255 is ignored here.
            continue;  // an empty entry
        }
        const std::int64_t level = LevelNumber(cells[i].level);
        // "300" makes the whole row invalid; it is not clamped to 255.
        if (level > kHighestLevel) {
            return std::nullopt;
        }
        // Stored in the unit's time units, the seconds divided by kSecondsPerTimeUnit.
        day.entries[i] = {static_cast<std::uint16_t>(*seconds / kSecondsPerTimeUnit),
                          static_cast<std::uint8_t>(level)};
    }
    // The whole-day rules are checked after all five pairs are parsed.
    if (!IsValidDay(day)) {
        return std::nullopt;
    }
    return day;
}

std::string EditorCaption(const BUS_LORA& unit) {
    return "Расписание БУС " + std::to_string(unit.SerialNumber()) + " (" +
           DevEuiText(unit.devEui) + ")";
}

std::string WriteRowErrorText(int row) {
    return "Строка номер " + std::to_string(row) +
           " содержит ошибочные данные !\nЗапись строки не выполнена !";
}

std::string ManyUnitsQuestion(std::size_t units) {
    return "Запись будет выполнена в несколько БУС (всего " + std::to_string(units) +
           " ) !\nПродолжить ?";
}

std::string SelectedUnitsText(std::size_t units) {
    return "Выбрано БУС: " + std::to_string(units);
}

}  // namespace nocturna::views
