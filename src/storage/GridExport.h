#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nocturna {

using GridRows = std::vector<std::vector<std::string>>;

// The bytes of a table export: every row (header rows too) as its cells in column order,
// each with its first '.' turned into ',' so spreadsheets read numbers in the Russian
// locale, separated by ';' (CSV) or a tab (text), each row ending in CR LF. Code page 1251.
std::string GridExportText(const GridRows& rows, bool csv);

// Replaces the file with the export. False when it cannot be written.
bool WriteGridExport(const std::filesystem::path& fileName, const GridRows& rows, bool csv);

}  // namespace nocturna
