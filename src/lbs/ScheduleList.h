#pragma once

#include <string>
#include <string_view>

#include "lbs/LbsSchedule.h"

namespace nocturna {

// The schedule list that travels on ".../do/{n}/CHD" (to a station) and ".../do/{n}/SHD"
// (from it): one decimal number per valid point, day × 86400 + the time with bit 0 cleared
// + 1 when the point is on, listed day by day and point by point, separated by ",". The
// time resolution is two seconds because bit 0 carries the state.

// Every valid point of every day, in order; empty for a schedule without valid points.
std::string BuildScheduleList(const RelaySchedule& schedule);

// A schedule read from a list, starting from every point empty. Reading is forgiving in the
// way stations need: numbers are read while the text continues with a digit, each followed
// by anything up to the next ","; a number not greater than the last one taken is ignored;
// a number past the last day ends the reading; a day already holding five points ignores
// further ones.
RelaySchedule ReadScheduleList(std::string_view text);

}  // namespace nocturna
