/*
 * Formats the radio-packets and sent-packets grids without a window: two fixed column tables, each
 * cell's text from a numbered log entry, the date and time texts, and the status-bar texts.
 * PacketStatusTimes keeps the first and the newest times noted between two refreshes. It hands
 * each out as text once and then forgets it, so a panel changes only after a new time has been
 * noted.
 */
#include "views/rows/PacketRows.h"

#include <array>
#include <cstdio>

namespace nocturna::views {
namespace {

// Width samples shared by both tables. The time sample has the same form as PacketTimeText's
// output; the serial sample has the digit count of the largest 32-bit value.
constexpr std::string_view kTimeSample = "00.00.0000 00:00:00.000";
constexpr std::string_view kSerialSample = "4294967295";

// The order must follow RadioPacketColumn. Only the two free-text columns are left-aligned.
constexpr std::array<GridColumn, kRadioColumnCount> kRadioColumns{{
    {"№пп", 60, false, {}},
    {"Время", 126, false, kTimeSample},
    {"S/N", 60, false, kSerialSample},
    {"Уровень", 74, false, "-100 dB  -100 dB"},
    {"SNR", 73, false, "+10.0 dB  +10.0 dB"},
    {"Информация", 171, true, {}},
    {"Прим.", 188, true, {}},
}};

constexpr std::array<GridColumn, kSentColumnCount> kSentColumns{{
    {"№пп", 60, false, {}},
    {"Время", 92, false, kTimeSample},
    {"S/N", 79, false, kSerialSample},
    {"Сообщение", 74, false, "ACK: FALSE"},
    {"Информация", 410, true, {}},
}};

const GridColumn kNoColumn{};

std::string SerialText(std::uint32_t serial) {
    return std::to_string(serial);
}

}  // namespace

// A negative or too-large index returns kNoColumn, which has an empty header and zero width.
const GridColumn& RadioPacketColumnAt(int column) {
    return column >= 0 && column < kRadioColumnCount
               ? kRadioColumns[static_cast<std::size_t>(column)]
               : kNoColumn;
}

const GridColumn& SentPacketColumnAt(int column) {
    return column >= 0 && column < kSentColumnCount ? kSentColumns[static_cast<std::size_t>(column)]
                                                    : kNoColumn;
}

std::string RadioPacketCellText(const RadioPacketEntry& entry, int column) {
    const RadioPacketRow& row = entry.row;
    switch (column) {
        case kRadioNumberColumn:
            // The number is the log's running counter when the row arrived, not its position.
            // After 1000 rows have been dropped, the oldest shown row reads 1001.
            return std::to_string(entry.number);
        case kRadioTimeColumn:
            return PacketTimeText(row.time);
        case kRadioSerialColumn:
            // Radio rows already carry serial, level and SNR as text. Sent rows keep the serial as
            // a number, and SerialText formats it.
            return row.serialText;
        case kRadioRssiColumn:
            return row.rssiText;
        case kRadioSnrColumn:
            return row.snrText;
        case kRadioInfoColumn:
            // The "Информация" column shows packetText and the "Прим." column shows infoText.
            return row.packetText;
        case kRadioNoteColumn:
            return row.infoText;
        default:
            return {};
    }
}

std::string SentPacketCellText(const SentPacketEntry& entry, int column) {
    const SentPacketRow& row = entry.row;
    switch (column) {
        case kSentNumberColumn:
            return std::to_string(entry.number);
        case kSentTimeColumn:
            return PacketTimeText(row.time);
        case kSentSerialColumn:
            return SerialText(row.serial);
        case kSentKindColumn:
            return row.kind;
        case kSentInfoColumn:
            return row.text;
        default:
            return {};
    }
}

// Milliseconds take three digits here, against four in the join grid's time text.
std::string PacketTimeText(const LocalDateTime& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d.%03d", t.day, t.month, t.year,
                  t.hour, t.minute, t.second, t.millisecond);
    return text;
}

std::string PacketClockText(const LocalDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second,
                  t.millisecond);
    return text;
}

std::string TotalPacketsText(std::uint64_t total) {
    return "Всего пакетов: " + std::to_string(total);
}

std::string FirstPacketText(const LocalDateTime& time) {
    return std::string(kFirstPacketCaption) + PacketTimeText(time);
}

std::string LastPacketText(const LocalDateTime& time) {
    return std::string(kLastPacketCaption) + PacketClockText(time);
}

std::string PacketFlowText(std::uint64_t perMinute) {
    return std::string(kFlowCaption) + std::to_string(perMinute) + " /мин";
}

std::optional<std::string> PacketStatusTimes::TakeFirstText() {
    std::optional<std::string> text;
    // Resetting first_ keeps the next call empty until Note records a row numbered 1 again, which
    // happens once the log's counter restarts.
    if (first_) {
        text = FirstPacketText(*first_);
        first_.reset();
    }
    return text;
}

std::optional<std::string> PacketStatusTimes::TakeLastText() {
    std::optional<std::string> text;
    // last_ holds only the newest time noted; Note overwrites earlier times from the same batch.
    if (last_) {
        text = LastPacketText(*last_);
        last_.reset();
    }
    return text;
}

}  // namespace nocturna::views
