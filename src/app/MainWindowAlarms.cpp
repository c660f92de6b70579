// The main window's part in the alarms: the window "Аварии", the notices, the one-second
// evaluation and the counts on the tool button and the status bar.
#include <QAction>

#include "app/ConsoleCore.h"
#include "app/DevicePanel.h"
#include "app/MainMenus.h"
#include "app/MainStatusBar.h"
#include "app/MainWindow.h"
#include "storage/Settings.h"
#include "views/alarms/AlarmsWindow.h"
#include "views/alarms/TrayNotifier.h"

namespace nocturna::app {
namespace {

constexpr const char* kSoundKey = "Sound";
constexpr const char* kUnknownOperator = "оператор";

// The login name of whoever runs the console: it signs the acknowledgements.
std::string OperatorName() {
    const QString name = qEnvironmentVariable("USER");
    return name.isEmpty() ? std::string(kUnknownOperator) : name.toStdString();
}

}  // namespace

void TFormMainMQTT::SetUpAlarms() {
    const TFastIniFile* store = Settings();
    const bool sound = store != nullptr && store->ReadBool(kAlarmSection, kSoundKey, false);
    trayNotifier_ = std::make_unique<views::TrayNotifier>(this, sound);
    core_->alarms.SetNotifier(trayNotifier_.get());
    connect(menus_->alarms, &QAction::triggered, this, [this] { OpenAlarmsWindow(); });
    ShowAlarmCount();
}

void TFormMainMQTT::AlarmTick() {
    // The summary table's alarm period may have changed meanwhile.
    core_->alarms.ReloadSettings();
    // A connection the operator switched off is no fault.
    core_->alarms.SetBrokerUp(!core_->connection.Connected() || core_->downlinks.IsLoggedIn());
    core_->alarms.Tick();
    ShowAlarmCount();
    if (alarmsWindow_) {
        alarmsWindow_->BookChanged();
    }
}

void TFormMainMQTT::ShowAlarmCount() {
    const AlarmBook& book = core_->alarms.Book();
    menus_->SetAlarmCount(book.ActiveUnacknowledgedCount());
    status_->SetAlarmCount(book.ActiveCount());
}

views::TFormAlarms* TFormMainMQTT::OpenAlarmsWindow() {
    if (!core_) {
        return nullptr;
    }
    if (!alarmsWindow_) {
        alarmsWindow_ = new views::TFormAlarms(
            core_->alarms,
            views::TFormAlarms::Host{
                .operatorName = OperatorName(),
                .selectUnit =
                    [this](std::uint32_t serial) {
                        devices_->SelectUnitBySerial(serial);
                        raise();
                        activateWindow();
                    },
                .selectStation = [this](const std::string& id) { OpenStationWindowAt(id); },
                .onAcknowledged = [this] { ShowAlarmCount(); },
                .onClosed = [this] { alarmsWindow_ = nullptr; },
            });
    }
    alarmsWindow_->showNormal();
    alarmsWindow_->raise();
    alarmsWindow_->activateWindow();
    return alarmsWindow_;
}

views::TFormAlarms* TFormMainMQTT::AlarmsWindow() const {
    return alarmsWindow_;
}

}  // namespace nocturna::app
