#pragma once

#include <array>

#include "schedule/DayRecord.h"

namespace nocturna {

// The built-in yearly schedule given to new units and loaded by the editor on request.
// Every day: lamp off (level 0) at dawn, full on (255) at dusk, 0 at 23:59:00, then two
// empty entries. Dawn runs from 07:45 in winter to 02:59 at midsummer, dusk from 16:41 to
// 21:34.
using YearSchedule = std::array<DayRecord, kDaysPerYear>;
const YearSchedule& DefaultSchedule();

// The default schedule's row for a day (0 = 1 January); days outside 0..365 are clamped.
DayRecord DefaultDay(int day);

// The dawn and dusk times behind a default row, in minutes after midnight before rounding
// to the whole minute. Exposed so tests can check that no row sits near a rounding
// boundary, which would make the table depend on the maths library's last bits.
struct SwitchMinutes {
    double dawn = 0.0;
    double dusk = 0.0;
};
SwitchMinutes DefaultSwitchMinutes(int day);

}  // namespace nocturna
