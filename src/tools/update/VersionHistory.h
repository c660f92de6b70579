#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/update/ProgramVersion.h"

namespace nocturna {

// The update server's version history ("release_r.txt"): one entry per line, newest first.
// A line starting with a digit is a version line "a.b.c.d", optionally followed by text
// whose part from the first "(" is the date; any other line of two or more characters is a
// change of the version above it, its first character a marker and its text from the third
// character on.

// The icon the list shows for a change marker; version lines have icon 0.
int ChangeIcon(char marker);

struct HistoryChange {
    int icon = 0;
    std::string text;  // UTF-8
};

struct HistoryVersion {
    ProgramVersion version;
    std::string date;  // UTF-8, "(12.05.2020)"; empty without "("
    std::vector<HistoryChange> changes;
};

// "Версия: 1.2.3.5  Дата: (12.05.2020)"
std::string HistoryTitle(const HistoryVersion& entry);

// What the list shows at most, so a hostile or broken history cannot flood the window: an
// operator reads a few dozen releases, and a release's notes fit in a hundred lines.
inline constexpr std::size_t kMaxOfferedVersions = 50;
inline constexpr std::size_t kMaxChangesPerVersion = 100;
inline constexpr std::size_t kMaxHistoryLineBytes = 500;  // longer texts are cut

// The versions newer than the running one with their changes, newest first, from the file's
// bytes (code page 1251). The first version line that is not newer, or that does not hold
// four numbers, ends the reading; changes before the first version line are ignored. Tabs
// count as four spaces. Versions past kMaxOfferedVersions end the reading; changes past
// kMaxChangesPerVersion are skipped.
std::vector<HistoryVersion> NewerVersions(std::string_view cp1251Text, ProgramVersion running);

}  // namespace nocturna
