/*
 * Each tool window is opened on demand, and at most one of each is kept alive: the map, the
 * station window, the summary table, the mode-set window and the unit MQTT log are built on first
 * request, held as raw pointers and brought to the front on later requests. A window is registered
 * in the core's sink fields as soon as it is built, so the core can feed it. The onClosed hook it
 * receives unregisters it and clears the pointer, so the next request builds a fresh window. Most
 * entry points return early, or return null, while core_ is unset. Relay schedules, setup, the key
 * generator and the period dialog run modally instead.
 */
#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QNetworkAccessManager>

#include "app/ConsoleCore.h"
#include "app/DevicePanel.h"
#include "app/MainMenus.h"
#include "app/ModeSetWindow.h"
#include "app/MqttLogWindow.h"
#include "app/PeriodDialog.h"
#include "app/SetupWindow.h"
#include "app/TextViewWindow.h"
#include "lbs/RelayScheduleFile.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "tools/AppKeyWindow.h"
#include "tools/RunningVersion.h"
#include "tools/UpdateCheck.h"
#include "transport/MqttWorker.h"
#include "ui/ConfirmDialog.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"
#include "views/FormCalendarList.h"
#include "views/FormSchedLbs.h"
#include "views/SummaryTable.h"
#include "views/lbs/FormLbs.h"
#include "views/map/MapWindow.h"

// The main window opens the other windows and tools and wires them to the console's core:
// the map, the base-station window, the summary table, the relay schedules, the logs,
// the setup, the key generator and the update check.
namespace nocturna::app {

namespace {

// The store behind Settings(), returned as a reference so dialogs and Read calls can take it
// directly.
TFastIniFile& Store() {
    return *Settings();
}

}  // namespace

// Builds the schedule editor for one relay of a station but does not show it. The session gets the
// data folder, the current calendar year and the station publisher in two of its slots. Schedule
// replies reach the editor through the reply slot in the station sinks.
std::unique_ptr<views::TFormSchedLbs> TFormMainMQTT::MakeRelayScheduleWindow(
    LORA_BASE_STATION& station, int relay) {
    return std::make_unique<views::TFormSchedLbs>(
        this, views::TFormSchedLbs::Context{
                  .session = {station, relay, dataFolder_, core_->stationPublisher,
                              core_->stationPublisher, QDate::currentDate().year()},
                  .replySlot = &core_->stationSinks.scheduleReply,
                  .debugLine = [this](std::string_view line) { AddDebugLine(line); },
              });
}

// Runs the editor modally, and the window is destroyed when this returns. Only a modified schedule
// is reloaded from the file the session names, into the station's copy. Relay is 1-based, so relay
// 1 fills schedules[0] and relay 3 fills schedules[2]. Returns whether the operator changed
// anything.
bool TFormMainMQTT::OpenRelaySchedule(LORA_BASE_STATION& station, int relay) {
    const std::unique_ptr<views::TFormSchedLbs> window = MakeRelayScheduleWindow(station, relay);
    window->exec();
    const bool modified = window->Modified();
    if (modified) {
        LoadRelaySchedule(window->Session().FilePath(),
                          station.schedules[static_cast<std::size_t>(relay - 1)]);
    }
    return modified;
}

void TFormMainMQTT::ShowStatistics() {
    if (!core_) {
        return;
    }
    // When StatisticsText gives nothing, no dialog opens.
    if (const auto text = core_->connection.StatisticsText()) {
        ShowMessage(this, Q(*text), Q(kStatisticsTitle));
    }
}

void TFormMainMQTT::ToggleMqttLog() {
    ConnectionControl& connection = core_->connection;
    bool confirmed = true;
    // The warning is asked only when the connection requires it; otherwise confirmed stays true.
    // The answer is passed to ToggleMqttLog, which decides whether the log changes.
    if (connection.MqttLogNeedsConfirmation()) {
        confirmed = Confirm(this, Q(kMqttLogWarningText), Q(kMqttLogWarningTitle));
    }
    if (core_) {
        core_->connection.ToggleMqttLog(confirmed);
        // The menu check follows the state the toggle left, not the click itself.
        menus_->mqttLog->setChecked(core_->connection.MqttLogOn());
    }
}

void TFormMainMQTT::ViewMqttLog() {
    // Without a connection nothing happens. With a connection but logging off, the operator gets
    // an error message instead of the file.
    if (!core_->connection.Connected()) {
        return;
    }
    if (!core_->connection.MqttLogOn()) {
        ShowMessage(this, "Протокол работы клиента MQTT не включён...", "Ошибка",
                    MessageKind::Error);
        return;
    }
    ShowTextView("Протокол работы клиента MQTT", dataFolder_ / kMqttLogFileName);
}

void TFormMainMQTT::ClearMqttLog() {
    TThreadMQTT* worker = CurrentMqttWorker();
    // Only a running log is cleared; with no worker or no active log nothing happens.
    if (worker == nullptr || !worker->Client().IsLogging()) {
        return;
    }
    const std::filesystem::path file = dataFolder_ / kMqttLogFileName;
    // Logging stops before the file is removed, so the client does not hold the file while it is
    // deleted, and then restarts on the same path. The error_code overload keeps a failed removal
    // from throwing, and logging restarts either way.
    worker->Client().StopLog();
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    worker->Client().StartLog(file);
}

void TFormMainMQTT::OpenSetup() {
    TFormSetup setup(this, Store(), secrets_, *profile_);
    // Settings are reloaded and the connection reopened only when the dialog is accepted; "Отмена"
    // leaves the running connection as it is.
    if (setup.exec() == QDialog::Accepted && core_) {
        core_->ReloadConnectionSettings();
        core_->connection.Connect();
    }
}

void TFormMainMQTT::OpenKeyGenerator() {
    tools::TFormAppKey window(this, Store(), secrets_);
    window.exec();
}

void TFormMainMQTT::SetUpUpdateCheck() {
    // The menu item is enabled only when an update server is set, and its text says why when it is
    // not.
    const bool configured = !Read(Store(), settings::kUpdateServer).empty();
    menus_->checkUpdate->setEnabled(configured);
    menus_->checkUpdate->setText(configured ? QString("Проверить обновление ...")
                                            : QString("Проверить обновление (сервер не задан)"));
}

void TFormMainMQTT::CheckForUpdate() {
    const std::optional<tools::UpdateSource> source = tools::MakeUpdateSource(
        Read(Store(), settings::kUpdateServer), Read(Store(), settings::kUpdatePackage));
    // One check at a time; a second request while one runs changes nothing.
    if (!source || updateCheck_) {
        return;
    }
    // One network manager is made on the first check, parented to this window, and reused by later
    // checks.
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
    }
    tools::UpdateCheck::Hooks hooks;
    // A message titled "Ошибка" shows as an error and any other title as information, so the check
    // signals the kind through the title alone.
    hooks.message = [this](const QString& text, const QString& title) {
        ShowMessage(this, text, title,
                    title == "Ошибка" ? MessageKind::Error : MessageKind::Information);
    };
    // The check can close the program through this hook.
    hooks.closeProgram = [this] { close(); };
    // When the check ends, it is deleted later by the event loop, after the call that reported the
    // end has returned.
    hooks.finished = [this] {
        if (updateCheck_) {
            updateCheck_->deleteLater();
        }
    };
    // The check is parented to this window and gets the public key from the settings, the running
    // version, and an "Update" folder under the data folder.
    updateCheck_ =
        new tools::UpdateCheck(this, *network_, *source, Read(Store(), settings::kUpdatePublicKey),
                               tools::RunningVersion(), dataFolder_ / "Update", std::move(hooks));
    updateCheck_->Check();
}

void TFormMainMQTT::OpenPeriod() {
    // The dialog edits core_->linkSettings in place. Afterwards the period menu check mirrors
    // busPeriodEnable, whatever the dialog returned.
    PeriodDialog dialog(this, core_->linkSettings);
    dialog.exec();
    if (core_) {
        menus_->period->setChecked(core_->linkSettings.busPeriodEnable);
    }
}

void TFormMainMQTT::OpenModeSetWindow() {
    // The close hook clears modeSetWindow_ and the window frees itself on close, so the next call
    // after a close builds a new window with a fresh working copy.
    if (!modeSetWindow_) {
        modeSetWindow_ =
            new ModeSetWindow(this, core_->modeSets, [this] { modeSetWindow_ = nullptr; });
    }
    // Brings an existing window forward, whether it was hidden or covered.
    modeSetWindow_->show();
    modeSetWindow_->raise();
}

void TFormMainMQTT::OpenUnitMqttLog() {
    // The window becomes the core's unitMqttLog sink as soon as it is built, so unit traffic
    // reaches it while it is open. Its close hook detaches it before the pointer is cleared.
    if (!mqttLogWindow_) {
        mqttLogWindow_ = new TFormMqttLog(this, clock_, [this] {
            if (core_) {
                core_->sinks.unitMqttLog = nullptr;
            }
            mqttLogWindow_ = nullptr;
        });
        core_->sinks.unitMqttLog = mqttLogWindow_;
    }
    mqttLogWindow_->show();
    mqttLogWindow_->raise();
}

void TFormMainMQTT::OpenSummaryTable(bool fresh) {
    if (!core_) {
        return;
    }
    // fresh asks for a new table, so the open one is closed first. If closing runs the table's
    // onClosed hook, summaryTable_ is null by the next test and a new table is built. Without
    // fresh, an open table is only refreshed.
    if (fresh && summaryTable_) {
        summaryTable_->close();
    }
    if (summaryTable_) {
        summaryTable_->Refresh();
    } else {
        // The table reads the core's registry directly. Its host hooks give it the core's time (or
        // LocalSeconds{0} without a core), unit selection in the device panel, and a set-time
        // command for a serial.
        summaryTable_ = new views::TFormBusTable(
            core_->registry,
            views::TFormBusTable::Host{
                .now = [this] { return core_ ? core_->Now() : LocalSeconds{0}; },
                .selectUnit =
                    [this](std::uint32_t serial) { devices_->SelectUnitBySerial(serial); },
                .setTime =
                    [this](std::uint32_t serial) {
                        // A serial that is no longer in the registry sends nothing.
                        if (core_) {
                            if (BUS_LORA* unit = core_->registry.FindBySerial(serial)) {
                                core_->commands.SendSetTime(*unit);
                            }
                        }
                    },
                .onClosed = [this] { summaryTable_ = nullptr; },
            });
    }
    summaryTable_->showNormal();
    // The row of the unit selected in the device panel becomes current, when a unit is selected.
    if (const BUS_LORA* unit = devices_->SelectedUnit()) {
        summaryTable_->SetCurrentSerial(unit->SerialNumber());
    }
    summaryTable_->raise();
    summaryTable_->activateWindow();
}

views::TFormBusTable* TFormMainMQTT::SummaryTable() const {
    return summaryTable_;
}

TFormMqttLog* TFormMainMQTT::UnitMqttLogWindow() const {
    return mqttLogWindow_;
}

ModeSetWindow* TFormMainMQTT::ModeSets() const {
    return modeSetWindow_;
}

TFormMap* TFormMainMQTT::OpenMapWindow() {
    if (!core_) {
        return nullptr;
    }
    // Both the unit sink and the station sink point at the map's routing object, so each kind of
    // update reaches the same map. The close hook clears both before map_, so the core stops
    // feeding a closed window.
    if (!map_) {
        map_ = new TFormMap(TFormMap::Host{
            .registry = core_->registry,
            .jobs = core_->jobs,
            .clock = clock_,
            .imageSets = *imageSets_,
            .dataFolder = dataFolder_,
            .scheduleEditors = calendars_.get(),
            .isKnownGateway = [this](std::string_view id) { return IsKnownGateway(id); },
            .showUnit = [this](const DevEui& devEui) { devices_->ShowUnitFromMap(devEui); },
            .debugLine = [this](std::string_view line) { AddDebugLine(line); },
            .onClosed =
                [this] {
                    if (core_) {
                        core_->sinks.map = nullptr;
                        core_->stationSinks.map = nullptr;
                    }
                    map_ = nullptr;
                },
        });
        core_->sinks.map = &map_->Routing();
        core_->stationSinks.map = &map_->Routing();
        // The station popup's "Базовая станция ...": this window at the clicked station.
        connect(map_->historyItem, &QAction::triggered, this, [this] {
            if (map_ && map_->ClickedUnit() != nullptr) {
                // A clicked unit opens its history under the serial number taken from its devEui.
                OpenUnitHistory(SerialNumber(map_->ClickedUnit()->devEui));
            }
        });
        connect(map_->stationWindowItem, &QAction::triggered, this, [this] {
            if (map_ && map_->ClickedStation() != nullptr) {
                OpenStationWindowAt(map_->ClickedStation()->id);
            }
        });
    }
    map_->showNormal();
    map_->raise();
    map_->activateWindow();
    return map_;
}

TFormLbs* TFormMainMQTT::OpenStationWindow() {
    if (!core_) {
        return nullptr;
    }
    // The station window works on the core's station list and publisher. Its map hooks work only
    // while the map is open: without a map, mapLocation gives an empty string and addToMap gives
    // false, and neither opens the map. The relay-schedule hook drops whether the schedule
    // changed.
    if (!stationWindow_) {
        stationWindow_ = new TFormLbs(TFormLbs::Host{
            .stations = core_->stations,
            .publisher = core_->stationPublisher,
            .mapLocation = [this](std::string_view upperId) -> std::string {
                return map_ ? map_->StationLocation(upperId) : std::string();
            },
            .addToMap =
                [this](std::string_view upperId) {
                    if (!map_) {
                        return false;
                    }
                    map_->AddStationFromStationWindow(upperId);
                    return true;
                },
            .openRelaySchedule = [this](LORA_BASE_STATION& station,
                                        int relay) { OpenRelaySchedule(station, relay); },
            .openMeterHistory = [this](
                                    const LORA_BASE_STATION& station,
                                    std::string_view meter) { OpenMeterHistory(station, meter); },
            .onClosed =
                [this] {
                    if (core_) {
                        core_->stationSinks.window = nullptr;
                    }
                    stationWindow_ = nullptr;
                },
        });
        // Registered as the station-window sink while open; the close hook clears it again.
        core_->stationSinks.window = stationWindow_;
    }
    stationWindow_->showNormal();
    stationWindow_->raise();
    stationWindow_->activateWindow();
    return stationWindow_;
}

TFormLbs* TFormMainMQTT::OpenStationWindowAt(std::string_view id) {
    // Opens or raises the window first, then selects the station. Without a core nothing opens and
    // null is returned.
    TFormLbs* window = OpenStationWindow();
    if (window != nullptr) {
        window->SelectStation(id);
    }
    return window;
}

TFormLbs* TFormMainMQTT::StationWindow() const {
    return stationWindow_;
}

TFormMap* TFormMainMQTT::MapWindow() const {
    return map_;
}

bool TFormMainMQTT::IsKnownGateway(std::string_view id) const {
    // A gateway counts as known if it is an online station or the registry has it; without a core,
    // nothing is known.
    return core_ && (core_->stations.IsOnLine(id) || core_->registry.HasGateway(id));
}

void TFormMainMQTT::AddUnitToMap(const DevEui& devEui) {
    // Opens the map if it is closed, unlike ShowUnitOnMap.
    if (TFormMap* map = OpenMapWindow()) {
        map->AddUnit(devEui);
    }
}

void TFormMainMQTT::AddAllUnitsToMap() {
    // With an empty registry the map is not even opened.
    if (!core_ || core_->registry.Count() == 0) {
        return;
    }
    if (TFormMap* map = OpenMapWindow()) {
        // Every unit's devEui is gathered first and handed over in one AddUnits call.
        std::vector<DevEui> units;
        units.reserve(core_->registry.Count());
        for (std::size_t i = 0; i < core_->registry.Count(); ++i) {
            units.push_back(core_->registry.Item(i)->devEui);
        }
        map->AddUnits(units);
    }
}

void TFormMainMQTT::ShowUnitOnMap(const DevEui& devEui) {
    // Only an open map is used; a closed map stays closed.
    if (map_) {
        map_->ShowUnit(devEui);
    }
}

void TFormMainMQTT::AddStationToMap(std::string_view id) {
    // Like AddUnitToMap, opens the map first when needed.
    if (TFormMap* map = OpenMapWindow()) {
        map->AddStation(id);
    }
}

}  // namespace nocturna::app
