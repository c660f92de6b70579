#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "device/BusLora.h"

namespace nocturna {

// The registry of every unit heard since the program started, in the order they were
// first heard (or sorted by serial on request). Lookups by DevEUI and by serial use indexes
// kept beside the list, so a site of ten thousand units costs no scan per uplink.
class BUS_LORA_LIST {
  public:
    using LogCallback = std::function<void(std::string_view line)>;
    // Run when the decoder has made a record (its schedule file is loaded), and just before
    // a record is destroyed (its schedule file is written).
    using RecordHook = std::function<void(BUS_LORA& record)>;

    BUS_LORA_LIST();
    ~BUS_LORA_LIST();

    BUS_LORA_LIST(const BUS_LORA_LIST&) = delete;
    BUS_LORA_LIST& operator=(const BUS_LORA_LIST&) = delete;

    std::size_t Count() const { return records_.size(); }
    BUS_LORA* Item(std::size_t index);
    const BUS_LORA* Item(std::size_t index) const;
    // -1 when absent.
    std::ptrdiff_t IndexOf(const BUS_LORA* record) const;
    bool Contains(const BUS_LORA* record) const { return IndexOf(record) >= 0; }

    // Appends a blank record for devEui (only the decoder makes records) and runs the
    // creation hook.
    BUS_LORA& Add(const DevEui& devEui);
    // Runs the destruction hook, then removes the record; out-of-range indexes are ignored.
    void Delete(std::size_t index);
    void Clear();

    BUS_LORA* FindByDevEUI(const DevEui& devEui);
    BUS_LORA* FindBySerial(std::uint32_t serial);
    const BUS_LORA* FindBySerial(std::uint32_t serial) const;
    // Whether any record's current receptions include this gateway (hex text, any case).
    bool HasGateway(std::string_view gatewayText) const;
    void SortBySerial();

    // Takes "devEUI" from a join message; a known unit's reported values count as not
    // received again. Returns that record or null.
    BUS_LORA* ResetOnJoin(std::string_view json);

    void SetLogCallback(LogCallback callback) { log_ = std::move(callback); }
    bool IsLogging() const { return static_cast<bool>(log_); }
    void Log(std::string_view line) const;

    void SetCreationHook(RecordHook hook) { onCreated_ = std::move(hook); }
    void SetDestructionHook(RecordHook hook) { onDestroying_ = std::move(hook); }

  private:
    void RebuildIndexes();

    std::vector<std::unique_ptr<BUS_LORA>> records_;
    std::unordered_map<DevEui, BUS_LORA*, DevEuiHash> byDevEui_;
    // First record of each serial in list order (two DevEUIs may share a serial).
    std::unordered_map<std::uint32_t, BUS_LORA*> bySerial_;
    LogCallback log_;
    RecordHook onCreated_;
    RecordHook onDestroying_;
    std::uint64_t lastRecordNumber_ = 0;
};

}  // namespace nocturna
