#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/JobHooks.h"
#include "device/LinkSettings.h"
#include "device/LinkSinks.h"
#include "device/UplinkFacts.h"
#include "storage/Clock.h"

namespace nocturna {

// Turns one uplink JSON into the unit's record: radio facts, every payload item, the
// packet and info texts, the detail lines of the registry's log, and the reactions some
// items call for (clock and period correction, schedule days, firmware replies).
class UplinkDecoder {
  public:
    struct Context {
        BUS_LORA_LIST& registry;
        LinkSinks& sinks;
        LinkSettings& settings;
        CommandSender& commands;
        Clock& clock;
        JobHooks* jobs = nullptr;           // null while there is no job queue
        ScheduleStore* schedule = nullptr;  // null: schedule days are only shown
        char decimalSeparator = '.';        // the system's, for shown numbers
    };

    explicit UplinkDecoder(Context context);

    // The unit's record, or null when the JSON names no DevEUI.
    BUS_LORA* Decode(std::string_view json);
    // The same for an uplink already read from another server's message: the unit ends as
    // the legacy JSON of these facts would leave it.
    BUS_LORA* Decode(const UplinkFacts& uplink);
    // Of every decimal number the operator sees: log lines, packet texts, packet windows.
    char DecimalSeparator() const { return context_.decimalSeparator; }

  private:
    // The unit of the DevEUI, made when new, with the packet counted.
    BUS_LORA& BeginUplink(std::string_view devEuiText);
    void DecodeData(BUS_LORA& unit, std::string_view base64);
    void ReadReceptions(BUS_LORA& unit, std::string_view json);
    void TakeReceptions(BUS_LORA& unit, std::span<const UplinkReception> receptions);
    void SetRssi(BUS_LORA& unit, std::size_t index, std::int32_t rssi);
    void SetSnr(BUS_LORA& unit, std::size_t index, double snr);
    void SetGateway(BUS_LORA& unit, std::size_t index, std::string_view text);
    void SignalHeard(const BUS_LORA& unit);
    void MapHeard(const BUS_LORA& unit);
    void ReadRadioFacts(BUS_LORA& unit, std::string_view json);
    void TakeRadioFacts(BUS_LORA& unit, const UplinkFacts& uplink);
    void SetFrequency(BUS_LORA& unit, std::uint32_t frequency);
    void SetDataRate(BUS_LORA& unit, std::uint8_t dataRate);
    void SetAdr(BUS_LORA& unit, bool adr);
    void SetFrameCounter(BUS_LORA& unit, std::uint32_t frameCounter);
    void SetPort(BUS_LORA& unit, std::uint8_t port);
    void DecodePayload(BUS_LORA& unit, std::span<const std::uint8_t> payload);
    // Handles the item at `position` (just after its id); false when it runs past the end.
    bool DecodeItem(BUS_LORA& unit, std::uint8_t id, std::span<const std::uint8_t> payload,
                    std::size_t& position);
    void OnClockReport(BUS_LORA& unit, std::uint32_t unitTime);
    void OnUpdateAck(BUS_LORA& unit, std::span<const std::uint8_t> payload, std::size_t& position);
    void Log(const std::string& line) const;
    bool Logging() const { return context_.registry.IsLogging(); }
    LocalSeconds PcLocalSeconds() const;
    std::string Decimal(double value, std::string_view pattern) const;

    Context context_;
    std::vector<std::string_view> values_;  // reused for every list of receptions
};

}  // namespace nocturna
