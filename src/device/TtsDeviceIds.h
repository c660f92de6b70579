#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nocturna {

// The Things Stack addresses a device by the id its operator gave it, not by its DevEUI.
// The console learns each unit's id from the unit's own messages and keeps it in the data
// folder, so commands work after a restart before the unit has spoken again.
inline constexpr std::string_view kTtsDeviceFileName = "TtsDevices.csv";
// Lines "devEUI;device_id" with CR LF; as many as the unit registry may hold.
inline constexpr std::size_t kMaxTtsDevices = 65536;

class TtsDeviceIds {
  public:
    explicit TtsDeviceIds(std::filesystem::path file) : file_(std::move(file)) {}

    // Reads the file; lines that name no valid DevEUI and id are skipped. A missing file is
    // an empty list.
    void Load();
    // Keeps a pairing heard from the server (DevEUI in 16 lower-case hex digits, id already
    // checked); the file is rewritten only when something changed. False when the file
    // could not be written (the pairing is still used).
    bool Learn(std::string_view devEui, std::string_view deviceId);
    // The device id of a DevEUI (any case), or none.
    std::optional<std::string> Find(std::string_view devEui) const;
    std::size_t Count() const { return ids_.size(); }

  private:
    bool Save() const;

    std::filesystem::path file_;
    std::unordered_map<std::string, std::string> ids_;
};

}  // namespace nocturna
