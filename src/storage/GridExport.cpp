/*
 * Builds a table export in memory, then writes it through a create-or-truncate open rather than
 * ReplaceFileContent.
 */
#include "storage/GridExport.h"

#include "storage/Cp1251.h"
#include "storage/File.h"

namespace nocturna {

std::string GridExportText(const GridRows& rows, bool csv) {
    const char separator = csv ? ';' : '\t';
    std::string out;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) {
                out += separator;
            }
            // Conversion comes before the swap, so only the first '.' changes: "1.5.2" becomes
            // "1,5.2".
            std::string cell = Utf8ToCp1251(row[i]);
            if (const auto point = cell.find('.'); point != std::string::npos) {
                cell[point] = ',';
            }
            out += cell;
        }
        out += "\r\n";
    }
    return out;
}

bool WriteGridExport(const std::filesystem::path& fileName, const GridRows& rows, bool csv) {
    const std::string text = GridExportText(rows, csv);
    TFile file(fileName, FileAccess::Write, FileDisposition::CreateAlways);
    // No rows still leaves an empty file, since the open itself truncates; Write is skipped only
    // for zero bytes.
    return file.IsOpen() && (text.empty() || file.Write(text.data(), text.size()));
}

}  // namespace nocturna
