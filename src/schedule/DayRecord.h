#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nocturna {

// One day of a unit's yearly lighting schedule, exactly as the unit stores it and as it
// travels in command G and uplink item 7: five entries of three bytes each.
inline constexpr std::size_t kDayRecordSize = 15;
inline constexpr std::size_t kEntriesPerDay = 5;
inline constexpr std::size_t kEntrySize = 3;
inline constexpr int kDaysPerYear = 366;

// Entry times count 2-second units from midnight; anything from 24:00 on means "no entry".
inline constexpr int kSecondsPerTimeUnit = 2;
inline constexpr std::uint16_t kTimeLimit = 43200;
inline constexpr std::uint16_t kEmptyTime = 0xFFFF;
inline constexpr std::uint8_t kEmptyLevel = 0xFF;

// Where a day's content in the console's copy came from; saved with the copy.
enum class DayState : std::int32_t {
    Default = 0,
    ReadFromUnit = 1,
    WrittenToSend = 2,
    ReadRequested = 3,
};
// A state read from a file: a number that names no state reads as Default.
DayState DayStateFromNumber(std::int64_t number);

struct DayEntry {
    std::uint16_t time = kEmptyTime;   // 2-second units since midnight
    std::uint8_t level = kEmptyLevel;  // lamp level from that time on

    bool IsEmpty() const { return time >= kTimeLimit; }
    friend bool operator==(const DayEntry&, const DayEntry&) = default;
};

struct DayRecord {
    std::array<DayEntry, kEntriesPerDay> entries{};  // all empty by default

    // Raw values are kept as they are, so a record read from a unit goes back unchanged.
    static DayRecord FromBytes(std::span<const std::uint8_t, kDayRecordSize> bytes);
    std::array<std::uint8_t, kDayRecordSize> ToBytes() const;

    friend bool operator==(const DayRecord&, const DayRecord&) = default;
};

// At least two entries, no entry after an empty one, strictly increasing times. Units are
// only ever sent valid records.
bool IsValidDay(const DayRecord& day);

// "07:45:00-0" for an entry, the empty text for an empty entry.
std::string EntryText(const DayEntry& entry);

// Reads an operator's entry text leniently: split at the first hyphen into a time text
// and a level (leading digits, 0 if none). No hyphen, an invalid time text, a time of 24:00
// or later or a level above 255 gives an empty entry; odd seconds are dropped.
DayEntry ParseEntry(std::string_view text);

// Seconds since midnight of a time text "H:M" or "H:M:...:S", blanks around it ignored;
// nullopt when it is empty or has no colon. Numbers are leading digits (0 if none) and
// are not range-checked, so "25:00" gives 90000.
std::optional<std::int64_t> ParseTimeText(std::string_view text);

// The five entry texts joined for log lines: each entry after the first is preceded by
// ", " once anything has been written, so trailing empty entries still leave ", ".
std::string DayText(const DayRecord& day);

// Whole days from 1 January of the date's own year: 0 to 365 for a valid date.
int DayOfYear(std::chrono::year_month_day date);

// One schedule editor cell pair, as the operator typed it.
struct EntryCells {
    std::string time;
    std::string level;

    friend bool operator==(const EntryCells&, const EntryCells&) = default;
};
using DayCells = std::array<EntryCells, kEntriesPerDay>;

// The schedule as C source for unit firmware (one initialiser row per day, the day
// number being the row's index), CR LF line ends. Normally given all 366 rows.
std::string ExportC(std::span<const DayCells> rows);

}  // namespace nocturna
