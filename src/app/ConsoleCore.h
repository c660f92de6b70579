#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "alarms/AlarmCentre.h"
#include "app/HistoryNotices.h"
#include "app/HistoryRecorder.h"
#include "console/ConnectionControl.h"
#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/DownlinkPublisher.h"
#include "device/LinkSettings.h"
#include "device/LinkSinks.h"
#include "device/MessageRouter.h"
#include "device/ModeSets.h"
#include "device/NetworkServerLink.h"
#include "device/RandomSource.h"
#include "device/UplinkDecoder.h"
#include "history/HistoryStore.h"
#include "jobs/BusTaskList.h"
#include "jobs/ScheduleStorage.h"
#include "lbs/LoraBaseStationList.h"
#include "lbs/RelayAutomation.h"
#include "lbs/StationPublisher.h"
#include "lbs/StationRouting.h"
#include "lbs/StationSinks.h"
#include "lbs/StationSubscriber.h"
#include "storage/Clock.h"
#include "storage/IniFile.h"
#include "storage/Limitations.h"
#include "storage/SecretProtector.h"

namespace nocturna::app {

// Device commands go to the current MQTT worker; nothing goes out while there is none.
class WorkerDownlinks final : public DownlinkPublisher {
  public:
    bool IsLoggedIn() const override;
    void Publish(std::string_view topic, std::string_view payload) override;
};

class WorkerStationPublisher final : public StationPublisher, public StationSubscriber {
  public:
    void Publish(std::string_view topic, std::string_view text) override;
    void Subscribe(std::string_view topic) override;
    void Unsubscribe(std::string_view topic) override;
};

// The console's core, wired as the main window uses it: the unit registry and mode sets,
// the command sender, the job queue with schedule storage, the decoder and the router with
// its base-station branch, the relay automation and the broker connection. No widgets:
// the windows reach it through the sinks and the views they hand in.
class ConsoleCore {
  public:
    struct Context {
        std::filesystem::path dataFolder;
        TFastIniFile& settings;
        const LIMITATIONS& profile;
        const SecretProtector& secrets;
        ConnectionView& connectionView;
        JobArea* jobArea = nullptr;
        // Called on the worker's thread when a worker call waits for the main thread.
        std::function<void()> wake;
        Clock& clock = DefaultClock();
    };

    explicit ConsoleCore(Context context);
    // Disconnects first, so no worker call reaches a half-destroyed core; the registry then
    // writes every unit's schedule file as it goes.
    ~ConsoleCore();

    ConsoleCore(const ConsoleCore&) = delete;
    ConsoleCore& operator=(const ConsoleCore&) = delete;

    // PC local seconds: the system clock less the standard time-zone bias.
    LocalSeconds Now() const;
    Clock& TheClock() const { return context_.clock; }
    const std::filesystem::path& DataFolder() const { return context_.dataFolder; }
    std::filesystem::path ModeSetFile() const;
    // The settings the settings window changes, read again after it closes with OK.
    void ReloadConnectionSettings();
    // To the debug panel (and the program log) when the window has hooked it up.
    void DebugLine(std::string_view line);
    // Reads "SETUP/HistoryDays" again and hands it to the history.
    void ApplyHistoryDays();

    Context context_;
    // What the history server's setting could not do (its password not sealed or not
    // opened); told in the debug panel once the window is up.
    std::string historyLoginError;
    // Declared before everything that feeds it, so it is destroyed last: its writer thread
    // commits what waits when it ends.
    std::unique_ptr<HistoryStore> history;
    HistoryRecorder historyRecorder;
    HistoryNotices historyNotices;
    LinkSettings linkSettings;
    LinkSinks sinks;
    StationSinks stationSinks;
    BUS_SET_MODE_LIST modeSets;
    BUS_LORA_LIST registry;
    DefaultRandom random;
    WorkerDownlinks downlinks;
    // Between the broker and the device link: the network server's format.
    NetworkServerLink serverLink;
    CommandSender commands;
    BUS_TASK_LIST jobs;
    ScheduleStorage scheduleStorage;
    UplinkDecoder decoder;
    LORA_BASE_STATION_LIST stations;
    StationRouting stationRouting;
    MessageRouter router;
    WorkerStationPublisher stationPublisher;
    RelayAutomation relays;
    ConnectionControl connection;
    // The alarm rules over the registries; they hear every uplink and station message.
    AlarmCentre alarms;
};

}  // namespace nocturna::app
