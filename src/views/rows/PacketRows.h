#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/LinkSinks.h"
#include "storage/Clock.h"
#include "views/rows/GridColumn.h"
#include "views/rows/PacketLog.h"

namespace nocturna::views {

// The packet views' rows without any window: the columns of the radio-packets and the
// sent-packets grids, each cell's text and the status-bar texts.

using RadioPacketEntry = PacketLog<RadioPacketRow>::Entry;
using SentPacketEntry = PacketLog<SentPacketRow>::Entry;

enum RadioPacketColumn : int {
    kRadioNumberColumn = 0,
    kRadioTimeColumn,
    kRadioSerialColumn,
    kRadioRssiColumn,
    kRadioSnrColumn,
    kRadioInfoColumn,
    kRadioNoteColumn,
    kRadioColumnCount
};

enum SentPacketColumn : int {
    kSentNumberColumn = 0,
    kSentTimeColumn,
    kSentSerialColumn,
    kSentKindColumn,
    kSentInfoColumn,
    kSentColumnCount
};

// Out-of-range columns give an empty description.
const GridColumn& RadioPacketColumnAt(int column);
const GridColumn& SentPacketColumnAt(int column);

std::string RadioPacketCellText(const RadioPacketEntry& entry, int column);
std::string SentPacketCellText(const SentPacketEntry& entry, int column);

// "dd.mm.yyyy hh:mm:ss.mmm"
std::string PacketTimeText(const LocalDateTime& time);
// "hh:mm:ss.mmm"
std::string PacketClockText(const LocalDateTime& time);

// The status panels of both packet views.
std::string TotalPacketsText(std::uint64_t total);
std::string FirstPacketText(const LocalDateTime& time);
std::string LastPacketText(const LocalDateTime& time);
std::string PacketFlowText(std::uint64_t perMinute);
// The times of panels 1 and 2 gathered between two showings of the waiting rows: the first
// row's time ("Начало просмотра: ") and the newest later row's ("Последний: ").
class PacketStatusTimes {
  public:
    void Note(std::uint64_t rowNumber, const LocalDateTime& time) {
        (rowNumber == 1 ? first_ : last_) = time;
    }
    // Each text once, then nothing until a new time is noted.
    std::optional<std::string> TakeFirstText();
    std::optional<std::string> TakeLastText();
    void Clear() {
        first_.reset();
        last_.reset();
    }

  private:
    std::optional<LocalDateTime> first_;
    std::optional<LocalDateTime> last_;
};

// The panels after "Очистить" of the radio-packets grid.
inline constexpr std::string_view kFirstPacketCaption = "Начало просмотра: ";
inline constexpr std::string_view kLastPacketCaption = "Последний: ";
inline constexpr std::string_view kFlowCaption = "Поток: ";

}  // namespace nocturna::views
