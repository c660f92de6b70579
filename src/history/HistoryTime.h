#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "history/HistoryRows.h"

namespace nocturna {

// ISO 8601 in UTC to the second, as the exports write times: "2026-12-17T04:30:00Z".
// Milliseconds are cut, never rounded up into the next second.
std::string IsoUtcText(HistoryTimeMs time);

// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM", "YYYY-MM-DDTHH:MM:SS" (a blank may stand for
// the T) with an optional "Z"; the time is UTC. None for anything else or an impossible
// date.
std::optional<HistoryTimeMs> ParseIsoUtc(std::string_view text);

}  // namespace nocturna
