#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "map/MapReadReport.h"
#include "storage/IniFile.h"

namespace nocturna {

// Map files list their objects in sections "OBJ0", "OBJ1", ... and links files in "0", "1",
// ... . A damaged header or a section lost in editing leaves a gap; every section of the
// form is found anyway, so a damaged line never hides the objects behind it.
struct NumberedSection {
    std::uint32_t number = 0;
    const TIniSection* section = nullptr;
};

// The sections named prefix + a decimal number (no leading zeros; the prefix in any ASCII
// case), ordered by number, sections of the same name in file order.
std::vector<NumberedSection> FindNumberedSections(const TFastIniFile& file,
                                                  std::string_view prefix);

// Notes the numbers missing before each section and the names that occur twice.
void ReportNumbering(const std::vector<NumberedSection>& sections, std::string_view prefix,
                     MapReadReport& report);

// Deletes every section FindNumberedSections would find.
void DeleteNumberedSections(TFastIniFile& file, std::string_view prefix);

// Notes each of the keys that occurs more than once in the section: the first is read, and
// the others usually belong to a section whose header line was damaged.
void ReportRepeatedKeys(const TIniSection& section, const std::vector<std::string_view>& keys,
                        MapReadReport& report);

}  // namespace nocturna
