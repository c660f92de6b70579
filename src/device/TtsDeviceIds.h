#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "device/DevEui.h"

namespace nocturna {

// The Things Stack addresses a device by the id its operator gave it, not by its DevEUI.
// The console learns each unit's id from the unit's own messages and keeps it in the data
// folder, so commands work after a restart before the unit has spoken again.
inline constexpr std::string_view kTtsDeviceFileName = "TtsDevices.csv";
// Lines "devEUI;device_id" with CR LF; as many as the unit registry may hold.
inline constexpr std::size_t kMaxTtsDevices = 65536;

// Each new pairing changes the list at once; the file follows at most once every
// kSaveIntervalMs (SaveIfDue, from a periodic timer) and always at Flush and on destruction, so a
// site whose units are heard for the first time is not rewritten and synced message by message.
class TtsDeviceIds {
  public:
    static constexpr std::uint64_t kSaveIntervalMs = 5'000;

    explicit TtsDeviceIds(std::filesystem::path file) : file_(std::move(file)) {}
    // Writes what is not written yet (a failure cannot be told any more).
    ~TtsDeviceIds();
    TtsDeviceIds(const TtsDeviceIds&) = delete;
    TtsDeviceIds& operator=(const TtsDeviceIds&) = delete;

    // Writes what is not written yet, then reads the file; lines that name no valid DevEUI
    // and id are skipped. A missing file is an empty list. When the unwritten pairings cannot
    // be written, the list stays as it is.
    void Load();
    // Keeps a pairing heard from the server (DevEUI in 16 hex digits, id already checked).
    // True when the list changed.
    bool Learn(std::string_view devEui, std::string_view deviceId);
    // Writes the file when the list changed since the last write and that write is at least
    // kSaveIntervalMs before `nowMs`. False only when a write failed (it is tried again later).
    bool SaveIfDue(std::uint64_t nowMs);
    // Writes the file when the list changed since the last write. False when the write failed.
    bool Flush();
    // The device id of a DevEUI (any case), or none.
    std::optional<std::string> Find(std::string_view devEui) const;
    std::size_t Count() const { return ids_.size(); }

  private:
    bool Save();

    std::filesystem::path file_;
    std::unordered_map<DevEui, std::string, DevEuiHash> ids_;
    bool dirty_ = false;
    std::optional<std::uint64_t> lastSaveMs_;
};

}  // namespace nocturna
