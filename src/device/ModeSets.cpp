/*
 * Holds the mode-set list as a vector of entries beside a hash map from serial to position, and
 * loads and saves it as an INI store whose sections are numbered "0", "1" and so on. New entries
 * are added only through Put, so the map holds one position per serial. Delete, DeleteSerials and
 * SortBySerial move entries and then rebuild the map; Put and Clear keep it in step themselves.
 * ParseSerialRange reads a range of serials that an operator types for a group.
 */
#include "device/ModeSets.h"

#include <algorithm>
#include <string>

#include "storage/IniFile.h"
#include "storage/NumberText.h"

namespace nocturna {

namespace {

constexpr std::string_view kSerialKey = "SN";
constexpr std::string_view kModeKey = "M";
constexpr std::string_view kDimmingKey = "D";
constexpr std::string_view kLevelOnKey = "ON";
constexpr std::string_view kLevelOffKey = "OF";

// What a section lacking the key holds. Note the dimming reads 0 here, not the 255 that a
// new entry starts with.
constexpr std::int32_t kMissingValue = 0;
// These two defaults are the same as the levelOn and levelOff defaults of ModeSetEntry.
constexpr std::int32_t kMissingLevelOn = 10;
constexpr std::int32_t kMissingLevelOff = 40;

constexpr char kRangeSeparator = '-';

// Every value is read as an integer; the three byte-wide fields are narrowed through LowByte
// before they are stored.
ModeSetEntry ReadEntry(const TIniSection& section) {
    ModeSetEntry entry;
    entry.serial = section.ReadInteger(kSerialKey, kMissingValue);
    entry.mode = section.ReadInteger(kModeKey, kMissingValue);
    entry.dimming = LowByte(section.ReadInteger(kDimmingKey, kMissingValue));
    entry.levelOn = LowByte(section.ReadInteger(kLevelOnKey, kMissingLevelOn));
    entry.levelOff = LowByte(section.ReadInteger(kLevelOffKey, kMissingLevelOff));
    return entry;
}

void WriteEntry(TFastIniFile& store, std::string_view section, const ModeSetEntry& entry) {
    store.WriteInteger(section, kSerialKey, entry.serial);
    store.WriteInteger(section, kModeKey, entry.mode);
    store.WriteInteger(section, kDimmingKey, entry.dimming);
    store.WriteInteger(section, kLevelOnKey, entry.levelOn);
    store.WriteInteger(section, kLevelOffKey, entry.levelOff);
}

// Section 0 is deleted each time because the remaining sections move down after every delete.
void DeleteAllSections(TFastIniFile& store) {
    while (store.SectionCount() > 0) {
        const std::size_t before = store.SectionCount();
        store.DeleteSection(store.SectionAt(0)->Name());
        if (store.SectionCount() == before) {
            break;  // a name the store cannot look up; leave the rest rather than loop
        }
    }
}

// Operators type the range, so blanks and control characters around it do not count.
std::string_view Trim(std::string_view text) {
    // The cast to unsigned char keeps code page 1251 letters (bytes 0x80 and above) from counting
    // as blanks. Bytes up to the space, control characters included, do count.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

ModeSetEntry* BUS_SET_MODE_LIST::Item(std::size_t index) {
    return index < entries_.size() ? &entries_[index] : nullptr;
}

const ModeSetEntry* BUS_SET_MODE_LIST::Item(std::size_t index) const {
    return index < entries_.size() ? &entries_[index] : nullptr;
}

// Erasing moves every later entry down one place, so the whole index is rebuilt. An index past the
// end does nothing.
void BUS_SET_MODE_LIST::Delete(std::size_t index) {
    if (index < entries_.size()) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
        RebuildIndex();
    }
}

// One erase pass and one rebuild cost a single scan, however many serials are given.
void BUS_SET_MODE_LIST::DeleteSerials(const std::unordered_set<std::int32_t>& serials) {
    std::erase_if(entries_,
                  [&serials](const auto& entry) { return serials.contains(entry.serial); });
    RebuildIndex();
}

void BUS_SET_MODE_LIST::Clear() {
    entries_.clear();
    index_.clear();
}

// emplace keeps the first position if a serial appears twice; Put prevents that from happening.
void BUS_SET_MODE_LIST::RebuildIndex() {
    index_.clear();
    index_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        index_.emplace(entries_[i].serial, i);
    }
}

std::ptrdiff_t BUS_SET_MODE_LIST::IndexOfSerial(std::int32_t serial) const {
    const auto found = index_.find(serial);
    return found == index_.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
}

const ModeSetEntry* BUS_SET_MODE_LIST::FindBySerial(std::int32_t serial) const {
    const std::ptrdiff_t index = IndexOfSerial(serial);
    return index < 0 ? nullptr : &entries_[static_cast<std::size_t>(index)];
}

// The map entry gets the current size, which is the position that push_back then gives the new
// entry.
void BUS_SET_MODE_LIST::Put(const ModeSetEntry& entry) {
    const std::ptrdiff_t index = IndexOfSerial(entry.serial);
    if (index < 0) {
        index_.emplace(entry.serial, entries_.size());
        entries_.push_back(entry);
    } else {
        entries_[static_cast<std::size_t>(index)] = entry;
    }
}

// Copying onto itself returns early, because Clear would empty the list before it is copied.
void BUS_SET_MODE_LIST::CopyFrom(const BUS_SET_MODE_LIST& other) {
    if (&other == this) {
        return;
    }
    Clear();
    for (const auto& entry : other.entries_) {
        Put(entry);
    }
}

// The sort is stable, so entries with equal serials keep their order. Positions change, so the
// index is rebuilt.
void BUS_SET_MODE_LIST::SortBySerial() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a.serial < b.serial; });
    RebuildIndex();
}

// A gap in the numbering ends the read: with sections 0, 1 and 3, only 0 and 1 are loaded. Going
// through Put lets a later section with the same serial replace an earlier one.
void BUS_SET_MODE_LIST::Load(const std::filesystem::path& fileName) {
    Clear();
    std::error_code ignored;
    if (!std::filesystem::exists(fileName, ignored)) {
        return;  // opening the store would leave an empty file behind
    }
    const TFastIniFile store(fileName);
    for (std::size_t i = 0;; ++i) {
        const TIniSection* section = store.FindSection(std::to_string(i));
        if (section == nullptr || !section->KeyExists(kSerialKey)) {
            break;
        }
        Put(ReadEntry(*section));
    }
}

// Every section is deleted first, so no section from an earlier, longer list stays behind. Saving
// 2 entries over a file of 5 leaves only sections 0 and 1.
bool BUS_SET_MODE_LIST::Save(const std::filesystem::path& fileName) const {
    TFastIniFile store(fileName);
    DeleteAllSections(store);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        WriteEntry(store, std::to_string(i), entries_[i]);
    }
    return store.Save();
}

// Trims the whole text and then each side of the first hyphen. "7 - 9" gives {7, 9}; "7-" and "-9"
// give nothing, because one side is empty. The first number is read from the start of the trimmed
// text, which begins with that number.
std::optional<std::pair<std::int32_t, std::int32_t>> ParseSerialRange(std::string_view text) {
    const std::string_view trimmed = Trim(text);
    const auto separator = trimmed.find(kRangeSeparator);
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view first = Trim(trimmed.substr(0, separator));
    const std::string_view second = Trim(trimmed.substr(separator + 1));
    if (first.empty() || second.empty()) {
        return std::nullopt;
    }
    return std::pair{ParseLeadingInt(trimmed), ParseLeadingInt(second)};
}

}  // namespace nocturna
