#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/AsciiCase.h"
#include "storage/IniSection.h"
#include "storage/WindowGeometry.h"

namespace nocturna {

// How a store treats its file beyond reading and writing it.
struct IniOptions {
    // Make a missing file, empty, when the store is made. Only the settings file is made at
    // start; loading any other file never creates one.
    bool createMissing = false;
    // When set, the file is always written with exactly these permissions (the settings
    // file, which holds the protected password: owner only). Otherwise an existing file
    // keeps its own and a new one gets the default ones.
    std::optional<std::filesystem::perms> permissions;
};

// The program's INI store. The whole file is read into memory when the store is made;
// reads and writes work on memory; the file is written back once, when the store is
// destroyed after a change or on Save. Sections and keys keep their file order, duplicates
// are kept (the first one is read and written), comments and blank lines are dropped.
//
// On disk the texts are code page 1251; in memory they are UTF-8.
class TFastIniFile {
  public:
    // Loads the file. A missing file is an empty store (created only when the options say).
    explicit TFastIniFile(std::filesystem::path fileName, IniOptions options = {});
    // Takes `text` as the content of fileName, already read by the caller; the disk is not
    // touched until a Save.
    TFastIniFile(std::filesystem::path fileName, std::string_view text, IniOptions options = {});
    ~TFastIniFile();

    TFastIniFile(const TFastIniFile&) = delete;
    TFastIniFile& operator=(const TFastIniFile&) = delete;

    const std::filesystem::path& FileName() const { return fileName_; }

    // Replaces the file's content as one step (ReplaceFileContent), so a failed write leaves
    // the old file as it was. False on failure.
    bool Save();

    bool Modified() const { return modified_; }
    // Set when the file could not be read or written.
    bool Error() const { return error_; }
    // The errno value of that failure; 0 when none is known. A save refused because the
    // existing file could not be read gives the reading's.
    int ErrorCode() const { return errorCode_; }

    std::size_t SectionCount() const { return sections_.size(); }
    TIniSection* SectionAt(std::size_t index);
    const TIniSection* SectionAt(std::size_t index) const;
    // An empty name stands for "NONAMED".
    TIniSection* FindSection(std::string_view name);
    const TIniSection* FindSection(std::string_view name) const;
    bool SectionExists(std::string_view name) const { return FindSection(name) != nullptr; }
    bool KeyExists(std::string_view section, std::string_view key) const;
    void DeleteSection(std::string_view name);

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteFloat(std::string_view section, std::string_view key, double value);

    // Only when the section has the key "Left": each of Left, Top, Width and Height is read,
    // defaulting to the geometry's current value.
    void ReadFormPlacement(std::string_view section, WindowGeometry& geometry) const;
    void WriteFormPlacement(std::string_view section, const WindowGeometry& geometry);
    // Column n (from 1) is the key gridName + "_col" + n; missing keys keep the width.
    void ReadColumnWidths(std::string_view section, std::string_view gridName,
                          std::vector<int>& widths) const;
    void WriteColumnWidths(std::string_view section, std::string_view gridName,
                           const std::vector<int>& widths);

  private:
    void Load();
    void ParseText(std::string_view text);
    // What is read so far is dropped, and the file is never written over.
    void Unreadable(int code);
    void ParseLine(std::string_view line, TIniSection*& current);
    TIniSection& AppendSection(std::string name);
    TIniSection& FindOrAddSection(std::string_view name);
    std::string Serialise() const;

    using SectionIndex =
        std::unordered_map<std::string_view, TIniSection*, AsciiCaseHash, AsciiCaseEqual>;

    std::filesystem::path fileName_;
    IniOptions options_;
    std::vector<std::unique_ptr<TIniSection>> sections_;
    SectionIndex index_;  // first section of each name
    bool modified_ = false;
    bool error_ = false;
    int errorCode_ = 0;
    // An existing file we could not read is never overwritten with what little we hold.
    bool unreadable_ = false;
};

}  // namespace nocturna
