#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include "console/ConnectionControl.h"
#include "device/LinkSinks.h"
#include "jobs/JobDefaults.h"
#include "storage/Clock.h"
#include "storage/Limitations.h"
#include "storage/SecretProtector.h"
#include "storage/SerialLog.h"
#include "views/FrameGraph.h"

class QNetworkAccessManager;
class QSplitter;

namespace nocturna {
class IMAGE_LISTS;
struct LORA_BASE_STATION;
}  // namespace nocturna

namespace nocturna::tools {
class UpdateCheck;
}  // namespace nocturna::tools

namespace nocturna::views {
class FORM_CALENDAR_LIST;
class TFormAlarms;
class HistoryWindow;
class TFormBusTable;
class TrayNotifier;
class TFormRadioPackets;
class TFormSchedLbs;
}  // namespace nocturna::views

namespace nocturna::app {

class ConsoleCore;
class DebugPanel;
class DevicePanel;
class JobPanelArea;
class MainMenus;
class MainStatusBar;
class ModeSetWindow;
class PacketWindows;
class TFormLbs;
class TFormMqttLog;
class TFormMap;

// The console's main window: it opens the settings and the program log, owns the core
// (registry, mode sets, jobs, connection), runs the 100 ms and 1 s timers, shows the
// device panel, the debug lines, the job panel and the status bar, and opens the other
// windows. Closing it writes everything back and ends the program.
class TFormMainMQTT final : public QMainWindow,
                            public DebugSink,
                            public SignalSink,
                            public StatusSink,
                            public ConnectionView {
  public:
    struct Options {
        // Empty: the user's data folder + "Kandela".
        std::filesystem::path dataDir;
        // The site profile's file; empty: "lim.ini" beside the program.
        std::filesystem::path profileFile;
        // Where the per-user key of the password lives; empty: its default place.
        std::filesystem::path keyFile;
        Clock* clock = nullptr;  // null: the system clock
        // Run once the close sequence has finished (the program ends there).
        std::function<void()> onClosed;
    };

    // The window message that reopens the windows of the last run.
    static constexpr int kRestoreWindowsEvent = 2025;
    static constexpr const char* kOwnCaption = "MQTT клиент сервера LoraWan";

    explicit TFormMainMQTT(Options options);
    ~TFormMainMQTT() override;

    // DebugSink, ConnectionView
    void AddDebugLine(std::string_view line) override;
    // SignalSink: passed on to the graph; marks that a packet was seen this tick.
    void AddSignalSample(int value, std::optional<Rgb> mark) override;
    // StatusSink
    void SetStatusText(int field, std::string_view text) override;
    // ConnectionView
    void SetButtonImage(ConnectButtonImage image) override;
    void SetButtonHint(std::string_view hint) override;
    void SetStatusText(StatusPanel panel, std::string_view text) override;
    void ShowConnectionProblem(std::string_view text) override;

    // The parts other windows and tests reach.
    const std::filesystem::path& DataFolder() const { return dataFolder_; }
    ConsoleCore* Core() const { return core_.get(); }
    MainMenus* Menus() const { return menus_; }
    DebugPanel* Debug() const { return debug_; }
    DevicePanel* Devices() const { return devices_; }
    JobPanelArea* Jobs() const { return jobArea_; }
    MainStatusBar* Status() const { return status_; }
    views::TFrameGraph* Graph() const { return graph_; }
    TFormMqttLog* UnitMqttLogWindow() const;
    ModeSetWindow* ModeSets() const;
    bool Closing() const { return closing_; }

    // The timers' steps, also run by tests.
    void FastTick();
    void SlowTick();

    void OpenModeSetWindow();
    // "Карта ...": makes the map window unless it is open, shows it and restores it.
    TFormMap* OpenMapWindow();
    // The open map window, or null.
    TFormMap* MapWindow() const;
    // "Базовые станции ...": makes the base-station window unless it is open, shows it and
    // brings it to the front.
    TFormLbs* OpenStationWindow();
    // The same, then the station with this ID text (any case) selected there: the map's
    // and the detail panel's "Базовая станция ...".
    TFormLbs* OpenStationWindowAt(std::string_view id);
    // The open base-station window, or null.
    TFormLbs* StationWindow() const;
    // The device list's "Добавить на карту", "Добавить все на карту" and "Показать на
    // карте", and the detail panel's station button.
    void AddUnitToMap(const DevEui& devEui);
    void AddAllUnitsToMap();
    void ShowUnitOnMap(const DevEui& devEui);
    void AddStationToMap(std::string_view id);
    // On line in the base-station registry, or named by some unit's current receptions.
    bool IsKnownGateway(std::string_view id) const;
    void OpenUnitMqttLog();
    // "Сводная таблица ...": refreshes the open table or makes it, shows it with the
    // selected unit as its current one. Fresh (Ctrl held) closes an open table first.
    void OpenSummaryTable(bool fresh = false);
    views::TFormBusTable* SummaryTable() const;
    // "Аварии ...": makes the alarm window unless it is open, shows it and brings it to the
    // front.
    views::TFormAlarms* OpenAlarmsWindow();
    views::TFormAlarms* AlarmsWindow() const;
    // The radio-packets, sent-packets and join-messages windows.
    PacketWindows* Packets() const { return packets_; }
    // A radio-packets window closes: it leaves the list of open ones.
    void RemovePacketWindow(views::TFormRadioPackets* window);
    // The open schedule editors of the units.
    views::FORM_CALENDAR_LIST* ScheduleEditors() const { return calendars_.get(); }
    // The schedule window of a station's relay (1 to 3), not yet shown; it is the router's
    // schedule reply sink while it lives.
    std::unique_ptr<views::TFormSchedLbs> MakeRelayScheduleWindow(LORA_BASE_STATION& station,
                                                                  int relay);
    // Shows it modally; when the schedule changed, the station record takes the relay's
    // file again (the relay automation works from it). Returns whether it changed.
    bool OpenRelaySchedule(LORA_BASE_STATION& station, int relay);
    // "Открыть папку программы ..." and "Информация о версиях ...": a message tells the
    // operator when the file manager or the file is not there.
    void OpenDataFolder();
    void ShowVersionInfo();

    // "История ...": makes the history window unless it is open and shows it; then the
    // unit of the device list or the map, or a station's meter, picked there.
    views::HistoryWindow* OpenHistoryWindow();
    views::HistoryWindow* OpenUnitHistory(std::uint32_t serial);
    views::HistoryWindow* OpenMeterHistory(const LORA_BASE_STATION& station,
                                           std::string_view meter);
    views::HistoryWindow* HistoryWindowOpen() const;

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildLayout();
    void Create();
    void ConnectMenus();
    void ConnectJobMenu();
    void ApplyDebugPanelLayout();
    void SetUpGraph(const TFastIniFile& store);
    void RestoreWindows();
    bool CloseQuery();
    void CloseSequence();
    void ShowStatistics();
    void ToggleMqttLog();
    void ViewMqttLog();
    void ClearMqttLog();
    void OpenSetup();
    void OpenKeyGenerator();
    void SetUpUpdateCheck();
    void CheckForUpdate();
    void OpenPeriod();
    void ApplyTheme(const QString& name);
    void AskJobDefault(TextPrompt (*prompt)(const TFastIniFile&),
                       void (*apply)(TFastIniFile&, std::string_view));
    void SetRegistryLogging(bool on);
    // The alarms: the notices, the one-second evaluation and the counts shown.
    void SetUpAlarms();
    void AlarmTick();
    void ShowAlarmCount();
    // The history's faults and lost rows: debug lines, and an "Ошибка" box once a kind.
    void ShowHistoryNotices();

    Options options_;
    Clock& clock_;
    std::filesystem::path dataFolder_;
    std::optional<LIMITATIONS> profile_;
    SecretProtector secrets_;
    std::unique_ptr<SERIAL_LOG> log_;
    std::unique_ptr<ConsoleCore> core_;
    std::unique_ptr<views::FORM_CALENDAR_LIST> calendars_;
    std::string skinDir_;
    std::string skinName_;

    MainMenus* menus_ = nullptr;
    QWidget* leftPanel_ = nullptr;
    QSplitter* mainSplitter_ = nullptr;
    QSplitter* lowerSplitter_ = nullptr;
    DevicePanel* devices_ = nullptr;
    DebugPanel* debug_ = nullptr;
    views::TFrameGraph* graph_ = nullptr;
    JobPanelArea* jobArea_ = nullptr;
    MainStatusBar* status_ = nullptr;
    PacketWindows* packets_ = nullptr;
    QPointer<TFormMqttLog> mqttLogWindow_;
    QPointer<ModeSetWindow> modeSetWindow_;
    QPointer<views::TFormBusTable> summaryTable_;
    QPointer<views::TFormAlarms> alarmsWindow_;
    std::unique_ptr<views::TrayNotifier> trayNotifier_;
    QPointer<TFormMap> map_;
    QPointer<TFormLbs> stationWindow_;
    QPointer<views::HistoryWindow> history_;
    // The image sets the map's objects use, loaded once for the program's run.
    std::unique_ptr<IMAGE_LISTS> imageSets_;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<tools::UpdateCheck> updateCheck_;
    QTimer fastTimer_;
    QTimer slowTimer_;
    bool packetSeen_ = false;
    bool shown_ = false;
    bool closing_ = false;
    bool closed_ = false;
};

}  // namespace nocturna::app
