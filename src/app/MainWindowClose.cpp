#include "app/MainWindow.h"

#include <QCloseEvent>

#include "app/ConsoleCore.h"
#include "app/DebugPanel.h"
#include "app/DevicePanel.h"
#include "app/JobPanelArea.h"
#include "app/MainMenus.h"
#include "app/ModeSetWindow.h"
#include "app/MqttLogWindow.h"
#include "app/PacketWindows.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "ui/FormPlacement.h"
#include "views/FormCalendarList.h"
#include "views/SummaryTable.h"
#include "views/alarms/AlarmsWindow.h"
#include "views/history/HistoryWindow.h"
#include "views/lbs/FormLbs.h"
#include "views/map/MapWindow.h"

// The main window's close: what it asks first, then the order in which the other windows,
// the connection and the settings go, and the windows it reopens at the next start.
namespace nocturna::app {

namespace {

TFastIniFile& Store() {
    return *Settings();
}

}  // namespace

bool TFormMainMQTT::event(QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(kRestoreWindowsEvent)) {
        RestoreWindows();
        event->accept();
        return true;
    }
    return QMainWindow::event(event);
}

void TFormMainMQTT::RestoreWindows() {
    TFastIniFile& store = Store();
    if (Read(store, settings::kMapVisible)) {
        OpenMapWindow();
    }
    if (Read(store, settings::kFormJoinOpen)) {
        packets_->OpenJoinMessages();
    }
    if (Read(store, settings::kFormBusTableOpen)) {
        OpenSummaryTable();
    }
    if (Read(store, settings::kFormAlarmsOpen)) {
        OpenAlarmsWindow();
    }
    if (Read(store, settings::kFormLbsOpen)) {
        OpenStationWindow();
    }
    if (Read(store, settings::kFormSendPacketsOpen)) {
        packets_->OpenSentPackets();
    }
    packets_->RestoreRadioPackets(store);
}

void TFormMainMQTT::RemovePacketWindow(views::TFormRadioPackets* window) {
    packets_->RemovePacketWindow(window);
}

void TFormMainMQTT::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    CloseSequence();
    event->accept();
    if (options_.onClosed) {
        options_.onClosed();
    }
}

bool TFormMainMQTT::CloseQuery() {
    Write(Store(), settings::kMapVisible, map_ != nullptr);
    if (map_) {
        // The map asks about its unsaved changes and may stay open.
        map_->close();
    }
    return map_ == nullptr;
}

void TFormMainMQTT::CloseSequence() {
    closed_ = true;
    fastTimer_.stop();
    slowTimer_.stop();
    TFastIniFile& store = Store();
    // No broker traffic may reach a window that is going away: the worker ends first.
    core_->connection.Disconnect();
    core_->jobs.Clear();
    Write(store, settings::kMainPanelLeft, leftPanel_->width());
    log_->WriteLine("Завершение приложения");
    closing_ = true;
    Write(store, settings::kDebugPanel, menus_->debugPanel->isChecked());
    Write(store, settings::kFormJoinOpen, packets_->CloseJoinMessages());
    Write(store, settings::kFormBusTableOpen, summaryTable_ != nullptr);
    if (summaryTable_) {
        summaryTable_->close();
    }
    Write(store, settings::kFormAlarmsOpen, alarmsWindow_ != nullptr);
    if (alarmsWindow_) {
        alarmsWindow_->close();
    }
    core_->alarms.Save();
    Write(store, settings::kFormLbsOpen, stationWindow_ != nullptr);
    if (stationWindow_) {
        stationWindow_->close();
    }
    Write(store, settings::kFormSendPacketsOpen, packets_->CloseSentPackets());
    packets_->CloseRadioPackets(store);
    if (mqttLogWindow_) {
        mqttLogWindow_->close();
    }
    if (modeSetWindow_) {
        modeSetWindow_->close();
    }
    // It reads the history, which goes with the core.
    if (history_) {
        history_->close();
    }
    calendars_->CloseAll();
    SaveFormPlacement(*this);
    Write(store, settings::kSkinName, skinName_);
    Write(store, settings::kSkinDir, skinDir_);
    core_->connection.SaveOnClose();
    graph_->SaveSettings(store, settings::kGraph);
    SaveLinkSettings(store, core_->linkSettings);
    core_->modeSets.Save(core_->ModeSetFile());

    // A window destroyed without being closed takes its map along.
    if (map_) {
        delete map_.data();
    }
    // The registry writes every unit's schedule file as the core goes.
    core_->sinks = LinkSinks{};
    core_->sinks.debug = this;
    devices_->Attach(nullptr, nullptr);
    packets_->Attach(nullptr);
    jobArea_->SetQueue(nullptr);
    core_->scheduleStorage.SetEditors(nullptr);
    calendars_.reset();
    core_.reset();
    CloseSettings();
    log_.reset();
}

}  // namespace nocturna::app
