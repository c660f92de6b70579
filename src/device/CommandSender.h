#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/BusLora.h"
#include "device/DevEui.h"
#include "device/DownlinkPublisher.h"
#include "device/LinkSettings.h"
#include "device/LinkSinks.h"
#include "device/ModeSets.h"
#include "device/RandomSource.h"
#include "storage/Clock.h"
#include "storage/IniFile.h"

namespace nocturna {

// What the operator chose on the configuration page of the detail panel.
struct ConfigInput {
    std::optional<int> interface;  // 0 "Moso", 1 "Philips"
    std::optional<int> startMode;  // 0 schedule, 1 photosensor, 2 manual
    std::string levelOn;           // typed texts, read leniently
    std::string levelOff;
    std::string manualDimming;
};

enum class ConfigWriteResult { Sent, Incomplete };

// Every command to a unit goes out here: the payload is wrapped into the network server's
// tx JSON and queued on the broker connection, and the windows are told.
//
// Texts: the reference and the JSON are UTF-8 like everything inside the program; the debug
// panel, the per-unit MQTT log and the sent-packets window get them so. The network server
// expects the reference in code page 1251, so the JSON is converted exactly once, in the
// call to DownlinkPublisher::Publish. Nothing before that point may convert it.
//
// Without a logged-in connection a command leaves no trace: no publication, no debug line,
// no status text, no SerNum.csv line. What it changes in the unit's record (the stored
// configuration block, a consumed mode report) and in the settings (the period fallbacks,
// the searched serial) still changes, since those describe the operator's intent.
class CommandSender {
  public:
    struct Context {
        DownlinkPublisher& publisher;
        LinkSinks& sinks;
        LinkSettings& settings;
        TFastIniFile& store;  // PeriodExclude and Find live here
        Clock& clock;
        RandomSource& random;
        const BUS_SET_MODE_LIST& modeSets;
        std::filesystem::path dataFolder;  // SerNum.csv
    };

    explicit CommandSender(Context context);

    // The one way any command reaches a unit. Does nothing without a logged-in connection.
    void PublishDownlink(std::string_view devEuiText, std::span<const std::uint8_t> payload,
                         std::string_view reference, std::uint8_t fPort = 1);

    // A, D or B; any other mode sends nothing.
    void SendModeCommand(const BUS_LORA& unit, std::int32_t mode, std::uint8_t dimming,
                         std::uint16_t durationSeconds, std::uint8_t levelOn,
                         std::uint8_t levelOff);
    // The mode of a mode-set entry, with its debug line.
    void SendModeSetCommand(const BUS_LORA& unit, const ModeSetEntry& entry);
    // C (or H when the clock is an hour or more off), with the period suffix when the
    // automatic period is on; a pending mode report is settled first.
    void SendSetTime(BUS_LORA& unit);
    // 0x40 with a varied period unless the unit is excluded.
    void SendAutoPeriod(const BUS_LORA& unit);
    // 0x40 with the entered period; below 30 sends nothing. True when sent.
    bool SendPeriod(const BUS_LORA& unit, std::int32_t period);
    // The panel that asks clears its own fields (the "?" photosensor reading, the emptied
    // start levels) before it calls these; the answer comes as an ordinary uplink.
    void SendQuery(const DevEui& devEui);
    void SendReadConfig(const BUS_LORA& unit);
    // Updates the unit's stored block, then sends M 04 05. Incomplete input changes and
    // sends nothing; the caller then shows "Необходимо заполнить все поля !..." ("Ошибка").
    ConfigWriteResult SendWriteConfig(BUS_LORA& unit, const ConfigInput& input);
    // M 00 04 with the new serial, and a line in SerNum.csv.
    void SendSerialChange(const BUS_LORA& unit, std::uint32_t newSerial);
    void SendTimeZone(const BUS_LORA& unit, std::int32_t zone);
    void SendScheduleRead(const BUS_LORA& unit, std::uint16_t day);
    void SendScheduleWrite(const BUS_LORA& unit, std::uint16_t day, const DayRecord& record);
    // E to the site's DevEUI with that serial, which need not be in the registry.
    void SearchByRadio(std::uint32_t serial);
    // 300 bytes, to provoke an error report from the network server.
    void SendTestError(const BUS_LORA& unit);

    // Why no command can reach this unit now (say, the network server does not know how to
    // address it yet); empty when commands can go. A command sent anyway is refused with this
    // text in the debug panel and the sent packets.
    std::string Refusal(std::string_view devEuiText) const {
        return context_.publisher.RefusalFor(devEuiText);
    }

    // The configured period varied at random by up to BusProcent percent either way.
    std::uint32_t VariedPeriod();

  private:
    // Announces and publishes one command; false when there is no connection to send on.
    bool Send(std::string_view devEuiText, std::span<const std::uint8_t> payload,
              std::string_view reference, std::string_view sendLine);
    bool Send(const BUS_LORA& unit, std::span<const std::uint8_t> payload,
              std::string_view reference, std::string_view sendLine);
    // SendModeCommand, telling whether anything went out.
    bool SendMode(const BUS_LORA& unit, std::int32_t mode, std::uint8_t dimming,
                  std::uint16_t durationSeconds, std::uint8_t levelOn, std::uint8_t levelOff);
    // A pending mode report is answered with the unit's mode set when the two differ.
    void SettleReportedMode(BUS_LORA& unit);
    bool IsExcludedFromAutoPeriod(std::uint32_t serial) const;
    // The system clock minus the standard time-zone bias.
    LocalSeconds PcLocalSeconds() const;

    Context context_;
};

}  // namespace nocturna
