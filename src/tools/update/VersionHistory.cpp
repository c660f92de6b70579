/*
 * Turns the code-page-1251 history text into the versions newer than the running one.
 * NewerVersions expands tabs, splits on '\n' dropping a trailing '\r', and reads digit-led lines
 * as versions and other lines as changes of the last version taken; dates and change texts are cut
 * to kMaxHistoryLineBytes and converted to UTF-8.
 */
#include "tools/update/VersionHistory.h"

#include <array>
#include <utility>

#include "storage/Cp1251.h"

namespace nocturna {
namespace {

constexpr std::string_view kTabAsSpaces = "    ";
constexpr std::size_t kShortestLine = 2;
constexpr std::size_t kChangeTextStart = 2;
// An unknown marker gets the same icon as '@'.
constexpr int kOtherMarkerIcon = 4;

constexpr std::array<std::pair<char, int>, 10> kMarkerIcons = {{
    {'+', 1},
    {'*', 2},
    {'-', 3},
    {'@', 4},
    {'!', 5},
    {'.', 6},
    {'#', 7},
    {'$', 8},
    {'%', 9},
    {'^', 10},
}};

std::string ExpandTabs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\t') {
            out += kTabAsSpaces;
        } else {
            out += c;
        }
    }
    return out;
}

bool IsBlank(char c) {
    // Any byte below a space counts as blank, so control bytes are trimmed too; bytes from 0x80
    // up, the Cyrillic letters of code page 1251, are kept.
    return c == ' ' || c == '\r' || c == '\n' || static_cast<unsigned char>(c) < ' ';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string DateText(std::string_view versionLine) {
    // Callers pass the line already cut to kMaxHistoryLineBytes, so a '(' beyond that cut gives no
    // date.
    const std::size_t open = versionLine.find('(');
    if (open == std::string_view::npos) {
        return {};
    }
    return Cp1251ToUtf8(Trimmed(versionLine.substr(open)));
}

std::string_view Bounded(std::string_view text) {
    return text.substr(0, kMaxHistoryLineBytes);
}

}  // namespace

int ChangeIcon(char marker) {
    for (const auto& [known, icon] : kMarkerIcons) {
        if (known == marker) {
            return icon;
        }
    }
    return kOtherMarkerIcon;
}

std::string HistoryTitle(const HistoryVersion& entry) {
    return "Версия: " + VersionText(entry.version) + "  Дата: " + entry.date;
}

std::vector<HistoryVersion> NewerVersions(std::string_view cp1251Text, ProgramVersion running) {
    const std::string text = ExpandTabs(cp1251Text);
    std::vector<HistoryVersion> newer;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + start, end - start);
        // Past the end when the last line has no '\n', which ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() < kShortestLine) {
            continue;
        }
        // A digit-led line that does not parse ends the reading below instead of becoming a
        // change.
        if (line[0] >= '0' && line[0] <= '9') {
            const std::optional<ProgramVersion> version = ParseVersionPrefix(line);
            // The history is newest first, so the first version not above the running one closes
            // the list; reaching the cap also stops.
            if (!version || *version <= running || newer.size() == kMaxOfferedVersions) {
                break;
            }
            newer.push_back(HistoryVersion{*version, DateText(Bounded(line)), {}});
        } else if (!newer.empty() && newer.back().changes.size() < kMaxChangesPerVersion) {
            // "+ Fixed" gives icon 1 and "Fixed"; a two-character line such as "+x" gives an empty
            // text, as the text starts at the third character.
            const std::string_view description =
                line.size() > kChangeTextStart ? line.substr(kChangeTextStart) : std::string_view{};
            newer.back().changes.push_back(
                {ChangeIcon(line[0]), Cp1251ToUtf8(Bounded(description))});
        }
    }
    return newer;
}

}  // namespace nocturna
