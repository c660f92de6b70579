#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lbs/LbsSchedule.h"
#include "lbs/LoraBaseStation.h"
#include "views/schedule/ScheduleGrid.h"

namespace nocturna::views {

// The texts of the relay schedule window: a relay's schedule as grid cells and back, the C
// source and the window's caption and messages.

inline constexpr std::string_view kStateHeader = "Вкл";

// Every day's points into the entry cells (time "%02d:%02d:%02d", state in decimal; both
// empty for an empty point).
void FillRelayGrid(ScheduleGrid& grid, const RelaySchedule& schedule);

// A row's five points: a time cell that reads as a time of the day makes a point with the
// state cell's number, anything else an empty point.
DAY_RECORD_LBS RelayDayOfRow(const ScheduleGrid& grid, int row);

// Taking the grid into the schedule, row by row from row 1. A row whose points are not in
// strictly increasing time order stops the taking: it and the rows after it keep their
// stored days. `changed` tells whether any stored day was replaced.
struct TakeResult {
    bool changed = false;
    std::optional<int> errorRow;
};
TakeResult TakeRelayGrid(const ScheduleGrid& grid, RelaySchedule& schedule);

// The C source table of the grid as it stands, CR LF line ends.
std::string RelayCText(const ScheduleGrid& grid);

// "Базовая станция 00800000a00003e9 Реле 2".
std::string RelayWindowCaption(const LORA_BASE_STATION& station, int relay);
// The message for a row that stops the taking.
std::string TakeErrorText(int row);
// The message for a mode the station reports ("1": schedule mode).
std::string RelayModeText(int relay, std::string_view payload);

}  // namespace nocturna::views
