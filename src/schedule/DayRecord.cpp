/*
 * Converts day records between the unit's 15 little-endian bytes, log text and editor cells, and
 * writes the whole year as C source. Times are kept in 2-second units. Text parsing is lenient: it
 * reads leading digits and saturates large numbers, while a level above 255 or a time at or past
 * the limit makes an entry empty. ExportC builds each row from the operator's cells rather than
 * from records, and writes NO_TIME,NO_DIM for a cell whose time or level cannot be read.
 */
#include "schedule/DayRecord.h"

#include <algorithm>

#include "storage/NumberText.h"

namespace nocturna {

namespace {

constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;
// Digit runs saturate here: far past any time or level, far below int64 overflow.
constexpr std::int64_t kNumberCap = 1'000'000'000;
constexpr std::int64_t kMaxLevel = 255;

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kEntrySeparator = ", ";
constexpr std::string_view kLineEnd = "\r\n";

// All-blank text gives an empty view; otherwise the slice from the first to the last non-blank
// character, so " 7:30\t" gives "7:30".
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Leading blanks, then the leading decimal digits (no sign); 0 when there are none.
std::int64_t LeadingNumber(std::string_view text) {
    const auto start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos || text[start] < '0' || text[start] > '9') {
        return 0;
    }
    // A failed parse counts as 0, and larger results are cut to kNumberCap, so "99999999999" reads
    // as 1000000000.
    return std::min(ParseLeadingInt64(text.substr(start)).value_or(0), kNumberCap);
}

// None above 255: a level the unit cannot hold must not wrap to another one.
std::optional<std::uint8_t> LevelFromText(std::string_view text) {
    const std::int64_t level = LeadingNumber(text);
    if (level > kMaxLevel) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(level);
}

std::string TwoDigits(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Hours are not wrapped at 24: 27900 seconds gives "07:45:00", and 90000 gives "25:00:00".
std::string ClockText(int seconds) {
    return TwoDigits(seconds / kSecondsPerHour) + ":" +
           TwoDigits(seconds / kSecondsPerMinute % kSecondsPerMinute) + ":" +
           TwoDigits(seconds % kSecondsPerMinute);
}

// printf's "%<width>d": right-aligned in at least that many characters.
std::string RightAligned(std::int64_t value, std::size_t width) {
    std::string text = std::to_string(value);
    // RightAligned(5, 3) gives "  5"; a number wider than the width is left as it is.
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string ExportEntry(const EntryCells& cells) {
    const auto seconds = ParseTimeText(cells.time);
    const auto level = LevelFromText(cells.level);
    if (!seconds || !level) {
        return "NO_TIME,NO_DIM";
    }
    // The time goes out in 2-second units padded to two characters and the level as plain digits,
    // so "07:45" with "0" gives "13950,0".
    return RightAligned(*seconds / kSecondsPerTimeUnit, 2) + "," + std::to_string(*level);
}

std::string ExportComment(std::size_t day, const DayCells& row) {
    std::string comment = "//" + RightAligned(static_cast<std::int64_t>(day), 3) + " > ";
    for (std::size_t i = 0; i < row.size(); ++i) {
        // Only the separator after the first entry has a space.
        if (i == 1) {
            comment += ", ";
        } else if (i > 1) {
            comment += ",";
        }
        comment += row[i].time + " - " + row[i].level;
    }
    return comment;
}

std::string ExportRow(std::size_t day, const DayCells& row, bool last) {
    std::string line = "    { ";
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) {
            line += ",";
        }
        line += ExportEntry(row[i]);
    }
    // The final row has no trailing comma; two blanks take its place, so its comment lines up with
    // the others.
    line += last ? " }  " : " }, ";
    return line + ExportComment(day, row);
}

}  // namespace

DayRecord DayRecord::FromBytes(std::span<const std::uint8_t, kDayRecordSize> bytes) {
    DayRecord day;
    for (std::size_t i = 0; i < kEntriesPerDay; ++i) {
        const std::size_t at = i * kEntrySize;
        // Little-endian: bytes 0x7E then 0x36 give 0x367E, which is 13950 units, or 07:45:00.
        day.entries[i].time = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        day.entries[i].level = bytes[at + 2];
    }
    return day;
}

std::array<std::uint8_t, kDayRecordSize> DayRecord::ToBytes() const {
    std::array<std::uint8_t, kDayRecordSize> bytes{};
    for (std::size_t i = 0; i < kEntriesPerDay; ++i) {
        const std::size_t at = i * kEntrySize;
        bytes[at] = static_cast<std::uint8_t>(entries[i].time & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(entries[i].time >> 8);
        bytes[at + 2] = entries[i].level;
    }
    return bytes;
}

DayState DayStateFromNumber(std::int64_t number) {
    switch (number) {
        case static_cast<std::int64_t>(DayState::ReadFromUnit):
            return DayState::ReadFromUnit;
        case static_cast<std::int64_t>(DayState::WrittenToSend):
            return DayState::WrittenToSend;
        case static_cast<std::int64_t>(DayState::ReadRequested):
            return DayState::ReadRequested;
        default:
            return DayState::Default;
    }
}

bool IsValidDay(const DayRecord& day) {
    std::size_t used = 0;
    // Counts the leading run of non-empty entries and fails at once on any time not above the one
    // before, so equal times fail too.
    while (used < kEntriesPerDay && !day.entries[used].IsEmpty()) {
        if (used > 0 && day.entries[used].time <= day.entries[used - 1].time) {
            return false;
        }
        ++used;
    }
    // Any non-empty entry after the first empty one fails the day, as does a run shorter than two.
    const bool entryAfterGap =
        std::any_of(day.entries.begin() + static_cast<std::ptrdiff_t>(used), day.entries.end(),
                    [](const DayEntry& entry) { return !entry.IsEmpty(); });
    return used >= 2 && !entryAfterGap;
}

std::string EntryText(const DayEntry& entry) {
    if (entry.IsEmpty()) {
        return {};
    }
    // A time of 13950 doubles to 27900 seconds, and with level 0 it shows as "07:45:00-0".
    return ClockText(entry.time * kSecondsPerTimeUnit) + "-" + std::to_string(entry.level);
}

std::optional<std::int64_t> ParseTimeText(std::string_view text) {
    text = Trim(text);
    const auto firstColon = text.find(':');
    if (text.empty() || firstColon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto lastColon = text.rfind(':');
    const std::int64_t hours = LeadingNumber(text.substr(0, firstColon));
    const std::int64_t minutes = LeadingNumber(text.substr(firstColon + 1));
    // Any part between the first and last colons is ignored, so "1:2:3:4" gives 3600 + 120 + 4 =
    // 3724 seconds. Each part is capped, so the sum stays far inside int64.
    const std::int64_t seconds =
        lastColon > firstColon ? LeadingNumber(text.substr(lastColon + 1)) : 0;
    return hours * kSecondsPerHour + minutes * kSecondsPerMinute + seconds;
}

DayEntry ParseEntry(std::string_view text) {
    const auto hyphen = text.find('-');
    if (hyphen == std::string_view::npos) {
        return {};
    }
    const auto seconds = ParseTimeText(text.substr(0, hyphen));
    const auto level = LevelFromText(text.substr(hyphen + 1));
    // The check is made in time units: 23:59:59 gives 43199 and is kept, while 24:00 gives 43200
    // and makes the entry empty. Integer division drops an odd second.
    if (!seconds || *seconds / kSecondsPerTimeUnit >= kTimeLimit || !level) {
        return {};
    }
    return {static_cast<std::uint16_t>(*seconds / kSecondsPerTimeUnit), *level};
}

std::string DayText(const DayRecord& day) {
    std::string text = EntryText(day.entries[0]);
    for (std::size_t i = 1; i < kEntriesPerDay; ++i) {
        if (!text.empty()) {
            text += kEntrySeparator;
        }
        text += EntryText(day.entries[i]);
    }
    return text;
}

int DayOfYear(std::chrono::year_month_day date) {
    using namespace std::chrono;
    // Subtracting the sys_days of 1 January counts whole days, so 1 March of a leap year gives 60.
    const sys_days newYear{date.year() / January / 1};
    return static_cast<int>((sys_days{date} - newYear).count());
}

std::string ExportC(std::span<const DayCells> rows) {
    std::string text;
    // The header defines the NO_TIME and NO_DIM markers that ExportEntry writes for unreadable
    // cells.
    for (std::string_view header : {"#define NO_TIME  (0xFFFF)", "#define NO_DIM   (0xFF)",
                                    "DAY_RECORD DayRecordDef[]=", "{"}) {
        text.append(header).append(kLineEnd);
    }
    for (std::size_t day = 0; day < rows.size(); ++day) {
        text.append(ExportRow(day, rows[day], day + 1 == rows.size())).append(kLineEnd);
    }
    text.append("};").append(kLineEnd);
    return text;
}

}  // namespace nocturna
