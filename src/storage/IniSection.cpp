/*
 * Holds one section's params in file order. Lookups scan linearly while the section is small; the
 * first lookup past 16 params builds a hash index from key to position, which AddParam then
 * extends. Writes update the first matching param or append a new one, and mark the owning store
 * through a pointer to its flag.
 */
#include "storage/IniSection.h"

#include <charconv>

#include "storage/NumberText.h"

namespace nocturna {
namespace {

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
// Once the index exists it is always used, whatever the param count.
constexpr std::size_t kLinearScanLimit = 16;
constexpr int kFloatDecimals = 6;

std::string FormatInteger(std::int32_t value) {
    // 16 bytes hold any int32_t, the longest being "-2147483648" at 11 characters.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Six decimals with '.', whatever locale the process runs in.
std::string FormatFloat(double value) {
    // Enough for the largest double in fixed notation: 309 integer digits plus sign, point and 6
    // decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, kFloatDecimals);
    return std::string(buffer, result.ptr);
}

}  // namespace

TIniSection::TIniSection(std::string name, bool* modifiedFlag)
    : name_(std::move(name)), modified_(modifiedFlag) {}

TIniParam* TIniSection::ParamAt(std::size_t index) {
    return index < params_.size() ? &params_[index] : nullptr;
}

const TIniParam* TIniSection::ParamAt(std::size_t index) const {
    return index < params_.size() ? &params_[index] : nullptr;
}

std::size_t TIniSection::FindIndex(std::string_view key) const {
    // An empty key is never found, so it always reads as the default.
    if (key.empty()) {
        return kNotFound;
    }
    if (params_.size() <= kLinearScanLimit && !index_) {
        for (std::size_t i = 0; i < params_.size(); ++i) {
            if (EqualsIgnoreAsciiCase(params_[i].key, key)) {
                return i;
            }
        }
        return kNotFound;
    }
    if (!index_) {
        // Built inside a const lookup, so index_ must be mutable; params are indexed in order, so
        // the first duplicate wins.
        index_ = std::make_unique<decltype(index_)::element_type>();
        index_->reserve(params_.size());
        for (std::size_t i = 0; i < params_.size(); ++i) {
            IndexParam(i);
        }
    }
    const auto found = index_->find(key);
    return found == index_->end() ? kNotFound : found->second;
}

void TIniSection::IndexParam(std::size_t index) const {
    const std::string& key = params_[index].key;
    // emplace keeps an existing entry, so the first of two equal keys stays the one found.
    if (!key.empty()) {
        index_->emplace(std::string_view(key), index);
    }
}

TIniParam* TIniSection::FindParam(std::string_view key) {
    const std::size_t index = FindIndex(key);
    return index == kNotFound ? nullptr : &params_[index];
}

const TIniParam* TIniSection::FindParam(std::string_view key) const {
    const std::size_t index = FindIndex(key);
    return index == kNotFound ? nullptr : &params_[index];
}

// Does not mark the store modified: the parser uses it while loading.
void TIniSection::AddParam(TIniParam param) {
    params_.push_back(std::move(param));
    if (index_) {
        IndexParam(params_.size() - 1);
    }
}

std::string TIniSection::ReadString(std::string_view key, std::string_view defaultValue) const {
    const TIniParam* param = FindParam(key);
    return param ? param->value : std::string(defaultValue);
}

std::int32_t TIniSection::ReadInteger(std::string_view key, std::int32_t defaultValue) const {
    const TIniParam* param = FindParam(key);
    return param ? ParseLeadingInt(param->value) : defaultValue;
}

bool TIniSection::ReadBool(std::string_view key, bool defaultValue) const {
    const TIniParam* param = FindParam(key);
    // Any nonzero number reads as true.
    return param ? ParseLeadingInt(param->value) != 0 : defaultValue;
}

double TIniSection::ReadFloat(std::string_view key, double defaultValue) const {
    const TIniParam* param = FindParam(key);
    return param ? ParseCDouble(param->value) : defaultValue;
}

void TIniSection::WriteString(std::string_view key, std::string_view value) {
    // The first param of that key is changed in place, keeping its position and its key's
    // spelling; the store is marked even when the value is unchanged.
    if (TIniParam* param = FindParam(key)) {
        param->value.assign(value);
    } else {
        AddParam(TIniParam{std::string(key), std::string(value)});
    }
    MarkModified();
}

void TIniSection::WriteInteger(std::string_view key, std::int32_t value) {
    WriteString(key, FormatInteger(value));
}

void TIniSection::WriteBool(std::string_view key, bool value) {
    // Written as "1" or "0", which ReadBool reads back.
    WriteString(key, value ? "1" : "0");
}

void TIniSection::WriteFloat(std::string_view key, double value) {
    WriteString(key, FormatFloat(value));
}

void TIniSection::MarkModified() {
    // The pointer is null for a section made without an owning store.
    if (modified_ != nullptr) {
        *modified_ = true;
    }
}

}  // namespace nocturna
