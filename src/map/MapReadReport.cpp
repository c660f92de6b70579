/*
 * Collects notes in the order they are added, each tied to a section name; Mentions matches
 * section names exactly, and Lines formats every note as its own line.
 */
#include "map/MapReadReport.h"

#include <algorithm>

namespace nocturna {

void MapReadReport::Add(std::string_view section, std::string text) {
    notes_.push_back({std::string(section), std::move(text)});
}

bool MapReadReport::Mentions(std::string_view section) const {
    return std::any_of(notes_.begin(), notes_.end(),
                       [section](const Note& note) { return note.section == section; });
}

std::vector<std::string> MapReadReport::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(notes_.size());
    for (const Note& note : notes_) {
        lines.push_back("[" + note.section + "] " + note.text);
    }
    return lines;
}

}  // namespace nocturna
