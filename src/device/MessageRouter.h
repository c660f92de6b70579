#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/JobHooks.h"
#include "device/LinkSettings.h"
#include "device/LinkSinks.h"
#include "device/ModeSets.h"
#include "device/UplinkDecoder.h"
#include "device/UplinkFacts.h"
#include "storage/Clock.h"
#include "storage/File.h"

namespace nocturna {

// Decides, for every message the broker delivers, which part of the console receives it:
// base-station messages go to the station registry; device messages are joins, acks,
// errors or uplinks by the end of their topic. Keeps no state between messages.
class MessageRouter {
  public:
    // Handles a message under "lbs/"; until the station registry exists, nothing does.
    using StationHandler = std::function<void(std::string_view topic, std::string_view payload)>;

    struct Context {
        BUS_LORA_LIST& registry;
        UplinkDecoder& decoder;
        LinkSinks& sinks;
        const LinkSettings& settings;
        CommandSender& commands;
        const BUS_SET_MODE_LIST& modeSets;
        Clock& clock;
        std::filesystem::path dataFolder;  // join.csv
        JobHooks* jobs = nullptr;
        StationHandler stations;
    };

    explicit MessageRouter(Context context);

    // One received message; the payload is the broker's bytes (code page 1251 text).
    void RouteMessage(std::string_view topic, std::string_view payload);
    // An uplink another network server's message told, as RouteMessage would take its legacy
    // rx JSON on `topic`; the JSON is written only when a panel shows it.
    void RouteUplink(std::string_view topic, const UplinkFacts& uplink);

  private:
    void OnJoin(std::string_view payload, std::uint32_t serial);
    void OnAck(std::string_view payload, std::uint32_t serial);
    void OnError(std::string_view payload, std::uint32_t serial);
    void RecordAck(std::string_view payload, std::string_view devEuiText);
    void OnUplink(std::string_view payload);
    // What follows the decoding of any uplink: the windows, the map and the jobs hear of it.
    void AfterUplink(BUS_LORA& unit);
    void TellJobsOfMode(BUS_LORA& unit);
    void SettleReportedMode(BUS_LORA& unit);
    void ShowInPacketWindows(const BUS_LORA& unit);

    Context context_;
    // join.csv, held open: a city's power cut brings 100,000 joins within seconds.
    HeldAppendFile joinFile_;
};

}  // namespace nocturna
