#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "storage/AsciiCase.h"

namespace nocturna {

struct TIniParam {
    std::string key;
    std::string value;
};

// One section of an INI store: its name and its key lines in file order. Keys match
// without regard to ASCII case; when a key occurs twice the first one is read and written,
// and both are kept.
class TIniSection {
  public:
    explicit TIniSection(std::string name, bool* modifiedFlag = nullptr);

    TIniSection(const TIniSection&) = delete;
    TIniSection& operator=(const TIniSection&) = delete;

    const std::string& Name() const { return name_; }

    std::size_t ParamCount() const { return params_.size(); }
    // Null outside 0..count-1. Params never move, so the pointer stays valid.
    TIniParam* ParamAt(std::size_t index);
    const TIniParam* ParamAt(std::size_t index) const;
    TIniParam* FindParam(std::string_view key);
    const TIniParam* FindParam(std::string_view key) const;
    bool KeyExists(std::string_view key) const { return FindParam(key) != nullptr; }
    // Appends without looking for an existing key of that name.
    void AddParam(TIniParam param);

    std::string ReadString(std::string_view key, std::string_view defaultValue) const;
    std::int32_t ReadInteger(std::string_view key, std::int32_t defaultValue) const;
    bool ReadBool(std::string_view key, bool defaultValue) const;
    double ReadFloat(std::string_view key, double defaultValue) const;

    void WriteString(std::string_view key, std::string_view value);
    void WriteInteger(std::string_view key, std::int32_t value);
    void WriteBool(std::string_view key, bool value);
    void WriteFloat(std::string_view key, double value);

  private:
    std::size_t FindIndex(std::string_view key) const;
    void IndexParam(std::size_t index) const;
    void MarkModified();

    std::string name_;
    std::deque<TIniParam> params_;
    bool* modified_;
    // Small sections are scanned; large ones (lists of thousands of numbered keys) get an
    // index on first lookup so reading them key by key stays linear overall.
    mutable std::unique_ptr<
        std::unordered_map<std::string_view, std::size_t, AsciiCaseHash, AsciiCaseEqual>>
        index_;
};

}  // namespace nocturna
