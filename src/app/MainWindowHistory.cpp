// The main window's part of the history: its window, opened from the menu, the device list,
// the map and the base-station window, and what the operator is told of the history.
#include <QString>

#include "app/ConsoleCore.h"
#include "app/MainWindow.h"
#include "lbs/LoraBaseStation.h"
#include "storage/TextCodecs.h"
#include "ui/MessageDialog.h"
#include "views/history/HistoryWindow.h"

namespace nocturna::app {

// Returns null once the core is gone, as after the close sequence; otherwise reuses the open
// window, so repeated calls only show and raise it.
views::HistoryWindow* TFormMainMQTT::OpenHistoryWindow() {
    if (!core_) {
        return nullptr;
    }
    if (!history_) {
        ConsoleCore* core = core_.get();
        // The window holds a reference to the core's history store and reads the time through the
        // core pointer, so it has to close before the core is reset; onClosed clears the pointer
        // so the next call builds a new window.
        history_ = new views::HistoryWindow(views::HistoryWindow::Host{
            .store = *core->history,
            .now = [core] { return core->historyRecorder.NowMs(); },
            .decimalSeparator = SystemDecimalSeparator(),
            .onClosed = [this] { history_ = nullptr; },
        });
    }
    history_->showNormal();
    history_->raise();
    history_->activateWindow();
    return history_;
}

views::HistoryWindow* TFormMainMQTT::OpenUnitHistory(std::uint32_t serial) {
    views::HistoryWindow* window = OpenHistoryWindow();
    if (window != nullptr) {
        // Passes a one-element list, so only this unit ends up picked.
        window->SelectUnits({serial});
    }
    return window;
}

views::HistoryWindow* TFormMainMQTT::OpenMeterHistory(const LORA_BASE_STATION& station,
                                                      std::string_view meter) {
    views::HistoryWindow* window = OpenHistoryWindow();
    if (window != nullptr) {
        window->SelectMeter(station.id, meter);
    }
    return window;
}

views::HistoryWindow* TFormMainMQTT::HistoryWindowOpen() const {
    return history_;
}

void TFormMainMQTT::ShowHistoryNotices() {
    // Clearing the login error after reporting it keeps later calls from repeating the same debug
    // line.
    if (!core_->historyLoginError.empty()) {
        AddDebugLine("История: " + core_->historyLoginError);
        core_->historyLoginError.clear();
    }
    // Each poll returns the pending debug lines and error-box texts.
    const HistoryNotices::Turn turn = core_->historyNotices.Poll();
    for (const std::string& line : turn.lines) {
        AddDebugLine(line);
    }
    for (const std::string& text : turn.boxes) {
        ShowMessage(this, QString::fromStdString(text), "Ошибка", MessageKind::Error);
    }
}

}  // namespace nocturna::app
