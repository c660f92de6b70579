#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "device/LinkSinks.h"

namespace nocturna {

// The history of joins, "join.csv" in the data folder: one line per join, appended and
// never rewritten.
inline constexpr std::string_view kJoinFileName = "join.csv";

// "dd.mm.yyyy;hh.mm.ss.mmmm;serial;" (serial as a signed number).
std::string JoinLine(const JoinRecord& record);

// Appends the record's line with CR LF. False when the file cannot be written.
bool AppendJoin(const std::filesystem::path& fileName, const JoinRecord& record);

}  // namespace nocturna
