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
    std::optional<int> interface;    // 0 "Moso", 1 "Philips"
    std::optional<int> startMode;    // 0 schedule, 1 photosensor, 2 manual
    std::string levelOn;             // typed texts, read leniently
    std::string levelOff;
    std::string manualDimming;
};

enum class ConfigWriteResult { Sent, Incomplete };

// Every command to a unit goes out here: the payload is wrapped into the network server's
// tx JSON and queued on the broker connection, and the windows are told.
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
    void SendQuery(const DevEui& devEui);
    void SendReadConfig(const BUS_LORA& unit);
    // Updates the unit's stored block, then sends M 04 05.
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

    // The configured period varied at random by up to BusProcent percent either way.
    std::uint32_t VariedPeriod();

private:
    Context context_;
};

}  // namespace nocturna
