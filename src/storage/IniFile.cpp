/*
 * Reads an INI file into memory: Load streams it from disk in blocks, ParseText takes the caller's
 * text, and both cut it into line chunks with LineChunkLength and hand each to ParseLine. Sections
 * are heap-owned by sections_, and index_ maps a name to the first section of that name through a
 * view of the section's own name string. Each section holds a pointer to modified_, so its writes
 * mark the store. Save serialises back to code page 1251 and hands the bytes to
 * ReplaceFileContent, but refuses once unreadable_ is set; the destructor saves only after a
 * change.
 */
#include "storage/IniFile.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string>
#include <system_error>

#include "storage/Cp1251.h"
#include "storage/File.h"
#include "storage/FileReplace.h"
#include "storage/LineChunker.h"

namespace nocturna {
namespace {

// A section whose name is empty is stored and looked up under this name.
constexpr std::string_view kUnnamedSection = "NONAMED";
// Passed to LineChunkLength as the bound on one piece; a longer line is parsed as several separate
// lines.
constexpr std::size_t kMaxLineChunk = 1024;
constexpr std::size_t kReadBlock = 64 * 1024;
constexpr std::string_view kLineEnd = "\r\n";
// Same order as the fields and values arrays in the placement methods; "Left" at index 0 is the
// key whose presence gates reading.
constexpr std::string_view kPlacementKeys[] = {"Left", "Top", "Width", "Height"};

// Used both for lookup and for creation, so "" and "NONAMED" address one section.
std::string_view SectionName(std::string_view name) {
    return name.empty() ? kUnnamedSection : name;
}

// Pure ASCII text is the same in both code pages, so it skips conversion; the cast matters because
// char may be signed.
bool HasHighBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// keep is the shortest length left standing: "  " with keep 1 stays " ".
std::string_view TrimTrailing(std::string_view text, char c, std::size_t keep) {
    while (text.size() > keep && text.back() == c) {
        text.remove_suffix(1);
    }
    return text;
}

// Line breaks inside a name or value would split it into lines of their own when the file
// is read back, so text from outside could plant keys or sections; they become spaces.
void AppendFileText(std::string& out, std::string_view utf8) {
    // Only the text just added is scanned, so the CR LF already in out survives.
    const std::size_t start = out.size();
    out += HasHighBytes(utf8) ? Utf8ToCp1251(utf8) : std::string(utf8);
    std::replace_if(
        out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
        [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
}

// A linked settings file is replaced at its target: renaming over the link would turn the link
// itself into a plain file. When the link cannot be resolved, the name itself is used.
std::filesystem::path SaveTarget(const std::filesystem::path& fileName) {
    std::error_code error;
    if (std::filesystem::is_symlink(fileName, error)) {
        const auto target = std::filesystem::weakly_canonical(fileName, error);
        if (!error) {
            return target;
        }
    }
    return fileName;
}

// For example, ("grid", 3) gives "grid_col3".
std::string ColumnKey(std::string_view gridName, std::size_t column) {
    return std::string(gridName) + "_col" + std::to_string(column);
}

}  // namespace

// Any exception from Load, such as a read error thrown mid-file, leaves an empty store that never
// writes over the file.
TFastIniFile::TFastIniFile(std::filesystem::path fileName, IniOptions options)
    : fileName_(std::move(fileName)), options_(std::move(options)) {
    try {
        Load();
    } catch (const std::system_error& failure) {
        // The errno value thrown by Load's read loop.
        Unreadable(failure.code().value());
    } catch (const std::exception&) {
        Unreadable(0);
    }
    // Whatever loading built counts as the file's content, not as a change.
    modified_ = false;
}

TFastIniFile::TFastIniFile(std::filesystem::path fileName, std::string_view text,
                           IniOptions options)
    : fileName_(std::move(fileName)), options_(std::move(options)) {
    try {
        ParseText(text);
    } catch (const std::exception&) {
        Unreadable(0);
    }
    modified_ = false;
}

// Saves only after a change; a failed save leaves the store's error state set but nothing is
// reported.
TFastIniFile::~TFastIniFile() {
    if (modified_) {
        try {
            Save();
        } catch (const std::exception&) {
            // Nothing to tell from a destructor; the old file is still in place.
        }
    }
}

void TFastIniFile::Unreadable(int code) {
    // index_ is cleared together with sections_ because its keys view the sections' own names.
    sections_.clear();
    index_.clear();
    error_ = true;
    errorCode_ = code;
    unreadable_ = true;
}

void TFastIniFile::Load() {
    TFile file;
    if (!file.Open(fileName_, FileAccess::Read, FileDisposition::OpenExisting)) {
        // Only ENOENT counts as missing; with createMissing an empty file is written at once, and
        // a failure to do so leaves its errno in errorCode_.
        if (file.LastError() == ENOENT) {
            // Nothing to read is no fault; only the settings file is made at once.
            if (options_.createMissing &&
                !ReplaceFileContent(SaveTarget(fileName_), {}, options_.permissions, &errorCode_)) {
                error_ = true;
            }
            return;
        }
        error_ = true;
        errorCode_ = file.LastError();
        std::error_code ignored;
        // Set only when something exists under the name, for example a file without read
        // permission; Save is then refused. A failure with nothing there leaves Save free to
        // create the file.
        unreadable_ = std::filesystem::exists(fileName_, ignored);
        return;
    }
    TIniSection* current = nullptr;
    std::string pending;
    std::size_t offset = 0;
    bool atEnd = false;
    while (true) {
        // Keep at least one whole chunk ahead so a line end split by a block is seen whole.
        while (!atEnd && pending.size() - offset < kMaxLineChunk) {
            // The consumed prefix is dropped before growing. For example, at offset 70000 of 70500
            // bytes, 500 remain, and the buffer grows to 500 + 65536 before the read.
            pending.erase(0, offset);
            offset = 0;
            const std::size_t have = pending.size();
            pending.resize(have + kReadBlock);
            const std::size_t got = file.ReadUpTo(pending.data() + have, kReadBlock);
            // Shrinks back to the bytes actually read.
            pending.resize(have + got);
            // Checked before atEnd because ReadUpTo returns 0 on failure just as at the end of the
            // file.
            if (file.Error()) {
                throw std::system_error(file.LastError(), std::generic_category());
            }
            atEnd = got == 0;
        }
        // Everything read has been consumed and the file has no more.
        if (offset == pending.size()) {
            break;
        }
        const std::string_view rest = std::string_view(pending).substr(offset);
        const std::size_t length = LineChunkLength(rest, kMaxLineChunk);
        // current carries from line to line, so keys before the first section header are dropped.
        ParseLine(rest.substr(0, length), current);
        offset += length;
    }
}

// The same parsing as Load, over text already in memory.
void TFastIniFile::ParseText(std::string_view text) {
    TIniSection* current = nullptr;
    while (!text.empty()) {
        const std::size_t length = LineChunkLength(text, kMaxLineChunk);
        ParseLine(text.substr(0, length), current);
        text.remove_prefix(length);
    }
}

void TFastIniFile::ParseLine(std::string_view line, TIniSection*& current) {
    // Lines are C strings: a NUL byte ends them.
    line = line.substr(0, line.find('\0'));
    // Every trailing CR and LF goes, whatever their mix.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    // Only spaces count as indentation; a leading tab stays part of the key.
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return;
    }
    line.remove_prefix(first);
    std::string converted;
    if (HasHighBytes(line)) {
        // converted owns the UTF-8 text that line now views, and it lives to the end of the call.
        converted = Cp1251ToUtf8(line);
        line = converted;
    }
    // "[]" and "[abc" are ignored and current is left as it was, so the lines that follow still go
    // into the previous section.
    if (line.front() == '[') {
        const std::size_t close = line.find(']', 1);
        if (close != std::string_view::npos && close > 1) {
            // A repeated header makes a second section; the index still finds the first.
            current = &AppendSection(std::string(line.substr(1, close - 1)));
        }
        return;
    }
    const std::size_t equals = line.find('=');
    // A line without '=' or starting with it, such as "=x", is dropped.
    if (current == nullptr || equals == std::string_view::npos || equals == 0) {
        return;
    }
    // Key trailing spaces go, as do value trailing spaces beyond the first character: "Name  = Bob
    // " gives the key "Name" and the value " Bob".
    const std::string_view key = TrimTrailing(line.substr(0, equals), ' ', 0);
    // The first character of a value stays, even a space: " " is a value of its own.
    const std::string_view value = TrimTrailing(line.substr(equals + 1), ' ', 1);
    if (!key.empty()) {
        current->AddParam(TIniParam{std::string(key), std::string(value)});
    }
}

// The index key views the new section's name_, which stays put because the section lives on the
// heap and only its unique_ptr moves. emplace keeps an existing entry, so a duplicate name never
// displaces the first. The section is not marked modified here; FindOrAddSection does that for new
// ones.
TIniSection& TFastIniFile::AppendSection(std::string name) {
    sections_.push_back(std::make_unique<TIniSection>(std::move(name), &modified_));
    TIniSection& section = *sections_.back();
    index_.emplace(std::string_view(section.Name()), &section);
    return section;
}

TIniSection& TFastIniFile::FindOrAddSection(std::string_view name) {
    if (TIniSection* section = FindSection(name)) {
        return *section;
    }
    modified_ = true;
    return AppendSection(std::string(SectionName(name)));
}

// Every section, empty ones too, gets its header, and every param is written in order, duplicates
// included; dropped comments and blank lines are not restored.
std::string TFastIniFile::Serialise() const {
    std::string out;
    for (const auto& section : sections_) {
        out += '[';
        AppendFileText(out, section->Name());
        out += ']';
        out += kLineEnd;
        for (std::size_t i = 0; i < section->ParamCount(); ++i) {
            const TIniParam* param = section->ParamAt(i);
            AppendFileText(out, param->key);
            out += '=';
            AppendFileText(out, param->value);
            out += kLineEnd;
        }
    }
    return out;
}

// A refused save keeps the errno from the failed read in errorCode_.
bool TFastIniFile::Save() {
    if (unreadable_) {
        error_ = true;
        return false;
    }
    if (!ReplaceFileContent(SaveTarget(fileName_), Serialise(), options_.permissions,
                            &errorCode_)) {
        error_ = true;
        return false;
    }
    // Success clears an earlier failure too.
    error_ = false;
    errorCode_ = 0;
    modified_ = false;
    return true;
}

// An index out of range gives null.
TIniSection* TFastIniFile::SectionAt(std::size_t index) {
    return index < sections_.size() ? sections_[index].get() : nullptr;
}

const TIniSection* TFastIniFile::SectionAt(std::size_t index) const {
    return index < sections_.size() ? sections_[index].get() : nullptr;
}

TIniSection* TFastIniFile::FindSection(std::string_view name) {
    // Only the first section of a name is reachable by name; later duplicates are reached through
    // SectionAt.
    const auto found = index_.find(SectionName(name));
    return found == index_.end() ? nullptr : found->second;
}

const TIniSection* TFastIniFile::FindSection(std::string_view name) const {
    const auto found = index_.find(SectionName(name));
    return found == index_.end() ? nullptr : found->second;
}

bool TFastIniFile::KeyExists(std::string_view section, std::string_view key) const {
    const TIniSection* found = FindSection(section);
    return found != nullptr && found->KeyExists(key);
}

// Only the first section of a name is removed. Given sections A, B and A, deleting "A" removes the
// first, and the index then points to the third.
void TFastIniFile::DeleteSection(std::string_view nameView) {
    TIniSection* section = FindSection(nameView);
    if (section == nullptr) {
        return;
    }
    // Callers may pass the section's own name, which dies with the section.
    const std::string name(SectionName(nameView));
    // The index key views the section's own name, so drop it before the section goes.
    index_.erase(index_.find(section->Name()));
    const auto position =
        std::find_if(sections_.begin(), sections_.end(),
                     [section](const auto& candidate) { return candidate.get() == section; });
    sections_.erase(position);
    // A later section of the same name, if any, is now the first one.
    for (const auto& candidate : sections_) {
        if (EqualsIgnoreAsciiCase(candidate->Name(), name)) {
            index_.emplace(std::string_view(candidate->Name()), candidate.get());
            break;
        }
    }
    modified_ = true;
}

std::string TFastIniFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
    const TIniSection* found = FindSection(section);
    return found ? found->ReadString(key, defaultValue) : std::string(defaultValue);
}

std::int32_t TFastIniFile::ReadInteger(std::string_view section, std::string_view key,
                                       std::int32_t defaultValue) const {
    const TIniSection* found = FindSection(section);
    return found ? found->ReadInteger(key, defaultValue) : defaultValue;
}

bool TFastIniFile::ReadBool(std::string_view section, std::string_view key,
                            bool defaultValue) const {
    const TIniSection* found = FindSection(section);
    return found ? found->ReadBool(key, defaultValue) : defaultValue;
}

double TFastIniFile::ReadFloat(std::string_view section, std::string_view key,
                               double defaultValue) const {
    const TIniSection* found = FindSection(section);
    return found ? found->ReadFloat(key, defaultValue) : defaultValue;
}

void TFastIniFile::WriteString(std::string_view section, std::string_view key,
                               std::string_view value) {
    FindOrAddSection(section).WriteString(key, value);
}

void TFastIniFile::WriteInteger(std::string_view section, std::string_view key,
                                std::int32_t value) {
    FindOrAddSection(section).WriteInteger(key, value);
}

void TFastIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    FindOrAddSection(section).WriteBool(key, value);
}

void TFastIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    FindOrAddSection(section).WriteFloat(key, value);
}

void TFastIniFile::ReadFormPlacement(std::string_view section, WindowGeometry& geometry) const {
    const TIniSection* found = FindSection(section);
    // With Left present but Width missing, the width keeps the geometry's current value.
    if (found == nullptr || !found->KeyExists(kPlacementKeys[0])) {
        return;
    }
    int* fields[] = {&geometry.left, &geometry.top, &geometry.width, &geometry.height};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        *fields[i] = found->ReadInteger(kPlacementKeys[i], *fields[i]);
    }
}

void TFastIniFile::WriteFormPlacement(std::string_view section, const WindowGeometry& geometry) {
    TIniSection& target = FindOrAddSection(section);
    // Same order as kPlacementKeys.
    const int values[] = {geometry.left, geometry.top, geometry.width, geometry.height};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        target.WriteInteger(kPlacementKeys[i], values[i]);
    }
}

void TFastIniFile::ReadColumnWidths(std::string_view section, std::string_view gridName,
                                    std::vector<int>& widths) const {
    const TIniSection* found = FindSection(section);
    if (found == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < widths.size(); ++i) {
        widths[i] = found->ReadInteger(ColumnKey(gridName, i + 1), widths[i]);
    }
}

void TFastIniFile::WriteColumnWidths(std::string_view section, std::string_view gridName,
                                     const std::vector<int>& widths) {
    // Writing creates the section when it is missing, and every width marks the store modified,
    // even an unchanged one.
    TIniSection& target = FindOrAddSection(section);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        target.WriteInteger(ColumnKey(gridName, i + 1), widths[i]);
    }
}

}  // namespace nocturna
