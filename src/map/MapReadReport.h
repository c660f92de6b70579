#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nocturna {

// What a map, links or images.ini file held that could not be read as it stands: each note
// names the section and says what was skipped or put in its place. Reading goes on past
// every fault; the notes are for the operator (the map window shows them in the debug
// panel).
class MapReadReport {
  public:
    struct Note {
        std::string section;
        std::string text;
    };

    void Add(std::string_view section, std::string text);
    bool Empty() const { return notes_.empty(); }
    const std::vector<Note>& Notes() const { return notes_; }
    // Whether some note names the section.
    bool Mentions(std::string_view section) const;
    // One line per note: "[section] text".
    std::vector<std::string> Lines() const;

  private:
    std::vector<Note> notes_;
};

}  // namespace nocturna
