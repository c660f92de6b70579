#pragma once

#include <cstdint>

#include "history/HistoryRows.h"

namespace nocturna {

// Two copies of one message, as two consoles stamp them, are this far apart at most: a
// stored row of the same identity within it makes a new row a copy.
inline constexpr HistoryTimeMs kPgDedupWindowMs = 10'000;

// A 64-bit digest of what the network server or the station sent: the kind, the unit or
// station, and the values every console reads the same way (a unit's frame counter, its
// decoded values and receptions; a meter's value; a relay's state). What each console
// adds on its own (the clock error against its own clock, its time of receipt) is left
// out, so two consoles' copies of one message have the same identity.
std::int64_t RowIdent(const HistoryRecord& record);

}  // namespace nocturna
