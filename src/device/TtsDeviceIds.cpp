/*
 * Keeps a map from DevEUI to a The Things Stack device id and mirrors it in a semicolon-separated
 * text file. Learn changes only the map and sets dirty_; Save rewrites the whole file from the map
 * and clears dirty_ only on success. SaveIfDue throttles those writes by time, while Flush, Load
 * and the destructor write at once. Load flushes before it reads, so pairings learned but not yet
 * written are not thrown away by the reload.
 */
#include "device/TtsDeviceIds.h"

#include <fstream>

#include "device/DevEui.h"
#include "storage/FileReplace.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

constexpr char kSeparator = ';';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kDevEuiDigits = 16;
constexpr std::size_t kMaxDeviceId = 36;
// Far above any real line; a longer one is not ours.
constexpr std::size_t kMaxLine = 128;

// Sixteen characters, each a hex digit in either case; DevEuiFromText then turns both cases into
// the same key.
bool ValidDevEui(std::string_view text) {
    if (text.size() != kDevEuiDigits) {
        return false;
    }
    for (const char c : text) {
        if (HexDigitValue(c) < 0) {
            return false;
        }
    }
    return true;
}

// Only lower-case letters, digits and hyphens, 1 to 36 characters; a second semicolon in a line
// therefore fails here.
bool ValidDeviceId(std::string_view id) {
    if (id.empty() || id.size() > kMaxDeviceId) {
        return false;
    }
    for (const char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
            return false;
        }
    }
    return true;
}

}  // namespace

TtsDeviceIds::~TtsDeviceIds() {
    Flush();
}

void TtsDeviceIds::Load() {
    // Clearing the map while unwritten pairings exist would lose them, so the reload happens only
    // once they are on disk.
    if (!Flush()) {
        return;  // what was learned stays, and is written when the folder takes it
    }
    ids_.clear();
    std::error_code error;
    if (!std::filesystem::is_regular_file(file_, error)) {
        return;
    }
    std::ifstream in(file_, std::ios::binary);
    std::string line;
    // The cap counts distinct DevEUIs: a repeated DevEUI replaces the earlier id and does not use
    // up a place.
    while (std::getline(in, line) && ids_.size() < kMaxTtsDevices) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() > kMaxLine) {
            continue;
        }
        // The first semicolon splits the line, so "0011223344556677;lamp-12" gives the DevEUI and
        // the id "lamp-12".
        const std::size_t separator = line.find(kSeparator);
        if (separator == std::string::npos) {
            continue;
        }
        const std::string_view devEui = std::string_view(line).substr(0, separator);
        const std::string_view id = std::string_view(line).substr(separator + 1);
        if (ValidDevEui(devEui) && ValidDeviceId(id)) {
            ids_[DevEuiFromText(devEui)] = std::string(id);
        }
    }
}

bool TtsDeviceIds::Learn(std::string_view devEui, std::string_view deviceId) {
    if (!ValidDevEui(devEui) || !ValidDeviceId(deviceId)) {
        return false;
    }
    const DevEui key = DevEuiFromText(devEui);
    const auto found = ids_.find(key);
    // An unchanged pairing returns false and leaves dirty_ alone, so hearing a known unit again
    // schedules no write.
    if (found != ids_.end()) {
        if (found->second == deviceId) {
            return false;
        }
        found->second = deviceId;
    } else {
        // A full list refuses only new DevEUIs; known ones may still change their id.
        if (ids_.size() >= kMaxTtsDevices) {
            return false;
        }
        ids_.emplace(key, deviceId);
    }
    dirty_ = true;
    return true;
}

bool TtsDeviceIds::SaveIfDue(std::uint64_t nowMs) {
    // Nothing to write and a write inside the interval both count as success; with the last
    // attempt at 10000 ms, a call at 13000 ms waits, one at 15000 ms writes. The first call writes
    // at once because there is no earlier attempt.
    if (!dirty_ || (lastSaveMs_ && nowMs - *lastSaveMs_ < kSaveIntervalMs)) {
        return true;
    }
    // A failed write waits its interval too, so an unwritable folder is not hammered.
    lastSaveMs_ = nowMs;
    return Save();
}

bool TtsDeviceIds::Flush() {
    // Flush does not touch lastSaveMs_, so it neither delays nor is delayed by the periodic
    // writes.
    return !dirty_ || Save();
}

std::optional<std::string> TtsDeviceIds::Find(std::string_view devEui) const {
    if (!ValidDevEui(devEui)) {
        return std::nullopt;
    }
    const auto found = ids_.find(DevEuiFromText(devEui));
    if (found == ids_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool TtsDeviceIds::Save() {
    std::string text;
    // Lines follow the map's iteration order, which is unspecified, so the file order can differ
    // from one write to the next.
    for (const auto& [devEui, id] : ids_) {
        text += DevEuiText(devEui);
        text += kSeparator;
        text += id;
        text += kLineEnd;
    }
    if (!ReplaceFileContent(file_, text)) {
        return false;
    }
    // Cleared only after the replacement succeeded; a failed write leaves dirty_ set so that
    // SaveIfDue or Flush tries again.
    dirty_ = false;
    return true;
}

}  // namespace nocturna
