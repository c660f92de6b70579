#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lbs/LoraBaseStation.h"
#include "storage/Clock.h"
#include "storage/IniFile.h"
#include "storage/Limitations.h"

namespace nocturna {

// The registry of every base station heard since the program started, in the order of first
// appearance (until sorted). It owns its records and never frees one while it lives, so
// windows may keep references to them.
//
// Station IDs come from outside, so the registry is indexed by ID and capped: beyond the
// setting SETUP/LbsMaxStations (default 1000) new IDs are refused, with one log line a minute
// at most; stations already known go on as before.
class LORA_BASE_STATION_LIST {
  public:
    using LogCallback = std::function<void(std::string_view line)>;

    struct Context {
        // Holds "DataLbs" with the relay schedule files; empty: no files are read.
        std::filesystem::path dataFolder;
        // The main settings: the by-schedule flags "Rele1".."Rele3" in the section named by
        // the station's ID text, and the cap. Null: every flag reads false, nothing is
        // written and the cap is its default.
        TFastIniFile* settings = nullptr;
        // The site profile's station filter; null: every station is allowed.
        const LIMITATIONS* profile = nullptr;
        // Its time-zone bias turns the senders' UTC times into local standard times; its
        // tick spaces the refusal lines.
        const Clock& clock;
    };

    explicit LORA_BASE_STATION_LIST(Context context);

    LORA_BASE_STATION_LIST(const LORA_BASE_STATION_LIST&) = delete;
    LORA_BASE_STATION_LIST& operator=(const LORA_BASE_STATION_LIST&) = delete;

    // One message under "lbs/": the station it touched (made when new), or null when the
    // topic names no station (an empty or malformed ID included), the site profile refuses
    // it, or it is new and the registry is full. The station is returned also when the rest
    // of the topic fits nothing, so that views refresh.
    LORA_BASE_STATION* ParseMessage(std::string_view topic, std::string_view payload);

    std::size_t Count() const { return stations_.size(); }
    // The most stations the registry takes.
    std::size_t Capacity() const { return capacity_; }
    // Where the refusal lines go (the program log); none: they are dropped.
    void SetLogCallback(LogCallback callback) { log_ = std::move(callback); }
    // Null outside 0..Count()-1.
    LORA_BASE_STATION* Item(std::size_t index);
    const LORA_BASE_STATION* Item(std::size_t index) const;
    // -1 when absent.
    std::ptrdiff_t IndexOf(const LORA_BASE_STATION* station) const;

    LORA_BASE_STATION* FindById(const StationId& id);
    // Compares without regard to ASCII case.
    LORA_BASE_STATION* FindByText(std::string_view idText);
    const LORA_BASE_STATION* FindByText(std::string_view idText) const;
    // Found and its offline flag clear.
    bool IsOnLine(std::string_view idText) const;

    // Ascending by the ID bytes; records keep their addresses.
    void Sort();
    // Frees every record; only at shutdown, when no window holds one.
    void Clear();

    // Reads relay n's (1..3) schedule file again, after the schedule window saved it. False,
    // and the schedule kept, when there is no file.
    bool ReloadRelaySchedule(LORA_BASE_STATION& station, int relay);
    // Puts relay n (1..3) under the relay schedule automation or takes it off, and writes
    // the flag to the settings.
    void SetBySchedule(LORA_BASE_STATION& station, int relay, bool bySchedule);

  private:
    struct StationIdHash {
        std::size_t operator()(const StationId& id) const noexcept;
    };

    LORA_BASE_STATION* AddStation(const StationId& id);
    void ReportRefusal(const StationId& id);
    const LORA_BASE_STATION* FindConst(const StationId& id) const;
    bool IsAllowed(std::string_view idSegment) const;

    Context context_;
    std::size_t capacity_;
    std::vector<std::unique_ptr<LORA_BASE_STATION>> stations_;
    std::unordered_map<StationId, LORA_BASE_STATION*, StationIdHash> byId_;
    LogCallback log_;
    // Refusals since the last line, and when that line was written.
    std::uint64_t refused_ = 0;
    std::optional<std::uint64_t> lastRefusalLineMs_;
};

}  // namespace nocturna
