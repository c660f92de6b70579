/*
 * Finds the sections named by a prefix and a decimal number, sorts them by number, and reports
 * gaps and repeats. SectionNumber does the parsing, so finding, reporting and deleting all agree
 * on which names count. ReportRepeatedKeys looks inside one section for keys that a damaged header
 * may have merged into it.
 */
#include "map/NumberedSections.h"

#include <algorithm>
#include <optional>

#include "storage/AsciiCase.h"

namespace nocturna {
namespace {

// Nine digits always fit 32 bits; no map holds a billion objects.
constexpr std::size_t kMaxDigits = 9;

// A name no longer than the prefix is no section, so "OBJ" alone gives nothing; "obj12" gives 12,
// "OBJ007" and "OBJ1a" give nothing, and "OBJ0" is the single leading zero allowed.
std::optional<std::uint32_t> SectionNumber(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() ||
        !EqualsIgnoreAsciiCase(name.substr(0, prefix.size()), prefix)) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(prefix.size());
    if (digits.size() > kMaxDigits || (digits.size() > 1 && digits.front() == '0')) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // At most nine digits keep this at or below 999,999,999, so the multiply cannot wrap.
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return number;
}

std::string SectionName(std::string_view prefix, std::uint32_t number) {
    return std::string(prefix) + std::to_string(number);
}

}  // namespace

std::vector<NumberedSection> FindNumberedSections(const TFastIniFile& file,
                                                  std::string_view prefix) {
    std::vector<NumberedSection> found;
    for (std::size_t i = 0; i < file.SectionCount(); ++i) {
        const TIniSection* section = file.SectionAt(i);
        if (const auto number = SectionNumber(section->Name(), prefix)) {
            found.push_back({*number, section});
        }
    }
    // Sorting puts repeats side by side for ReportNumbering, and stability keeps them in file
    // order.
    std::stable_sort(
        found.begin(), found.end(),
        [](const NumberedSection& a, const NumberedSection& b) { return a.number < b.number; });
    return found;
}

void ReportNumbering(const std::vector<NumberedSection>& sections, std::string_view prefix,
                     MapReadReport& report) {
    std::uint32_t expected = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::uint32_t number = sections[i].number;
        // Because the input is sorted, a repeat can be found by comparing with the previous entry
        // alone; expected is left as the first copy set it.
        if (i > 0 && number == sections[i - 1].number) {
            report.Add(SectionName(prefix, number),
                       "раздел повторяется: прочитаны оба, второй как следующий объект");
            continue;
        }
        // With prefix OBJ and numbers 0, 1, 4, expected is 2 when 4 arrives, so the note on OBJ4
        // names the range OBJ2 - OBJ3; a gap of one names the single section.
        if (number > expected) {
            const std::string missing = number - expected == 1
                                            ? "нет раздела " + SectionName(prefix, expected)
                                            : "нет разделов " + SectionName(prefix, expected) +
                                                  " - " + SectionName(prefix, number - 1);
            report.Add(SectionName(prefix, number),
                       missing + " (повреждённая строка?); разделы после пропуска прочитаны");
        }
        expected = number + 1;
    }
}

void DeleteNumberedSections(TFastIniFile& file, std::string_view prefix) {
    // The found entries point into the file, so their names are copied before any section is
    // deleted.
    std::vector<std::string> names;
    for (const NumberedSection& found : FindNumberedSections(file, prefix)) {
        names.push_back(found.section->Name());
    }
    for (const std::string& name : names) {
        file.DeleteSection(name);
    }
}

void ReportRepeatedKeys(const TIniSection& section, const std::vector<std::string_view>& keys,
                        MapReadReport& report) {
    // Each key is counted over every parameter, ignoring ASCII case; a key seen once or not at all
    // gives no note.
    for (const std::string_view key : keys) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < section.ParamCount(); ++i) {
            if (EqualsIgnoreAsciiCase(section.ParamAt(i)->key, key)) {
                ++count;
            }
        }
        if (count > 1) {
            report.Add(section.Name(), "ключ " + std::string(key) + " встречается " +
                                           std::to_string(count) +
                                           " раза, прочитан первый (повреждён заголовок "
                                           "следующего раздела?)");
        }
    }
}

}  // namespace nocturna
