#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nocturna {

// A standing order that a unit runs in a given mode; the console sends the mode again
// whenever the unit reports another.
struct ModeSetEntry {
    std::int32_t serial = 0;
    std::int32_t mode = 0;  // 0 schedule, 1 photosensor, 2 manual
    std::uint8_t dimming = 255;
    std::uint8_t levelOn = 10;
    std::uint8_t levelOff = 40;

    friend bool operator==(const ModeSetEntry&, const ModeSetEntry&) = default;
};

// The list of mode sets, one entry per serial, kept in "SetMode.ini". An index by serial
// beside the list answers the router's lookup on every mode report, and lets the window
// add or change thousands of entries without a scan for each.
class BUS_SET_MODE_LIST {
  public:
    static constexpr std::string_view kFileName = "SetMode.ini";

    std::size_t Count() const { return entries_.size(); }
    // Null outside 0..count-1. An entry's serial is changed only through Put.
    ModeSetEntry* Item(std::size_t index);
    const ModeSetEntry* Item(std::size_t index) const;
    void Delete(std::size_t index);
    // Removes the entries of these serials in one pass; the others keep their order.
    void DeleteSerials(const std::unordered_set<std::int32_t>& serials);
    void Clear();
    // -1 when absent.
    std::ptrdiff_t IndexOfSerial(std::int32_t serial) const;
    const ModeSetEntry* FindBySerial(std::int32_t serial) const;
    // Replaces the entry of the same serial, or appends.
    void Put(const ModeSetEntry& entry);
    void CopyFrom(const BUS_SET_MODE_LIST& other);
    void SortBySerial();

    // Sections "0", "1", ... up to the first without "SN"; a repeated serial replaces the
    // earlier entry. A missing file gives an empty list.
    void Load(const std::filesystem::path& fileName);
    // Writes every entry afresh. False when the file cannot be written.
    bool Save(const std::filesystem::path& fileName) const;

  private:
    void RebuildIndex();

    std::vector<ModeSetEntry> entries_;
    std::unordered_map<std::int32_t, std::size_t> index_;  // serial -> position
};

// "Добавить группу": "7 - 9" gives the serials 7 to 9; both numbers must be present.
std::optional<std::pair<std::int32_t, std::int32_t>> ParseSerialRange(std::string_view text);

}  // namespace nocturna
