/*
 * Converts between a relay's yearly schedule and the schedule grid, and builds the texts the relay
 * window shows. FillRelayGrid writes each day's points into time and value cells. TakeRelayGrid
 * reads the cells back row by row and stops at the first day whose points are out of order.
 * RelayCText renders the grid as a C array initialiser with a comment for each day and CRLF line
 * ends. The other functions build the caption and the operator's messages.
 */
#include "views/schedule/RelayScheduleText.h"

#include <cstdio>

#include "storage/NumberText.h"

namespace nocturna::views {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string ExportPoint(const LBS_SCHED_POINT& point) {
    // Invalid points use the NO_TIME and NO_DIM names defined at the top of the C text.
    if (!point.IsValid()) {
        return "NO_TIME,NO_DIM";
    }
    char text[32];
    // A valid point is written as time, then state, with the time padded to two places: time 5 and
    // state 1 give " 5,1".
    std::snprintf(text, sizeof text, "%2d,%d", point.time, point.state);
    return text;
}

// Repeats the cells as typed: the day number padded to three places, then "time - value" for each
// point, with the first pair set off by ", " and the rest by ",".
std::string ExportComment(const ScheduleGrid& grid, int row) {
    char number[16];
    std::snprintf(number, sizeof number, "%3d", DayOfRow(row));
    std::string comment = "//" + std::string(number) + " > ";
    for (std::size_t point = 0; point < kPointsPerDay; ++point) {
        if (point == 1) {
            comment += ", ";
        } else if (point > 1) {
            comment += ",";
        }
        comment +=
            grid.Cell(row, TimeColumnOf(point)) + " - " + grid.Cell(row, ValueColumnOf(point));
    }
    return comment;
}

}  // namespace

void FillRelayGrid(ScheduleGrid& grid, const RelaySchedule& schedule) {
    // Clearing first leaves no old text in cells that the schedule does not fill.
    grid.ClearEntries();
    for (int day = 0; day < kDaysPerYear; ++day) {
        const DAY_RECORD_LBS& points = schedule[static_cast<std::size_t>(day)];
        for (std::size_t point = 0; point < kPointsPerDay; ++point) {
            grid.SetCell(RowOfDay(day), TimeColumnOf(point), PointTimeText(points.points[point]));
            grid.SetCell(RowOfDay(day), ValueColumnOf(point), PointStateText(points.points[point]));
        }
    }
}

DAY_RECORD_LBS RelayDayOfRow(const ScheduleGrid& grid, int row) {
    DAY_RECORD_LBS day;
    for (std::size_t point = 0; point < kPointsPerDay; ++point) {
        day.points[point] = PointFromCells(grid.Cell(row, TimeColumnOf(point)),
                                           grid.Cell(row, ValueColumnOf(point)));
    }
    return day;
}

TakeResult TakeRelayGrid(const ScheduleGrid& grid, RelaySchedule& schedule) {
    TakeResult result;
    for (int row = kFirstDayRow; row <= kLastDayRow; ++row) {
        const DAY_RECORD_LBS day = RelayDayOfRow(grid, row);
        // Days before the bad row are already stored; that row and every row after it keep their
        // old schedule.
        if (!HasOrderedPoints(day)) {
            result.errorRow = row;
            break;
        }
        DAY_RECORD_LBS& stored = schedule[static_cast<std::size_t>(DayOfRow(row))];
        // changed is set only when a day differs, so taking an unedited grid does not mark the
        // schedule modified.
        if (!(stored == day)) {
            stored = day;
            result.changed = true;
        }
    }
    return result;
}

std::string RelayCText(const ScheduleGrid& grid) {
    std::string text;
    for (std::string_view header : {"#define NO_TIME  (-1)", "#define NO_DIM   (0)",
                                    "DAY_RECORD_LBS DayRecordLbsDef[]=", "{"}) {
        text.append(header).append(kLineEnd);
    }
    for (int row = kFirstDayRow; row <= kLastDayRow; ++row) {
        const DAY_RECORD_LBS day = RelayDayOfRow(grid, row);
        text += "    { ";
        for (std::size_t point = 0; point < kPointsPerDay; ++point) {
            if (point > 0) {
                text += ",";
            }
            text += ExportPoint(day.points[point]);
        }
        // The last day ends without a comma before the closing brace.
        text += row == kLastDayRow ? " }  " : " }, ";
        text.append(ExportComment(grid, row)).append(kLineEnd);
    }
    text.append("};").append(kLineEnd);
    return text;
}

std::string RelayWindowCaption(const LORA_BASE_STATION& station, int relay) {
    return "Базовая станция " + station.IdText() + " Реле " + std::to_string(relay);
}

std::string TakeErrorText(int row) {
    return "Строка номер " + std::to_string(row) + " содержит ошибочные данные !";
}

std::string RelayModeText(int relay, std::string_view payload) {
    // Any nonzero leading number reads as schedule mode, and 0 as remote control.
    const bool scheduleMode = ParseLeadingInt(payload) != 0;
    return "Текущий режим реле" + std::to_string(relay) + ":\n" +
           (scheduleMode ? "РАСПИСАНИЕ" : "ТЕЛЕУПРАВЛЕНИЕ");
}

}  // namespace nocturna::views
