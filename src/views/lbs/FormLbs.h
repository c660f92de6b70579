#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <QTimer>
#include <QWidget>

#include "lbs/LoraBaseStation.h"
#include "lbs/StationSinks.h"

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTableView;
class QToolButton;

namespace nocturna {
class LORA_BASE_STATION_LIST;
class StationPublisher;
}  // namespace nocturna

namespace nocturna::app {

class LbsIndicator;
class MeterGridModel;

// "Базовые станции LoRa": the base-station registry as a list with the stations' on-line
// state and, for the selected station, its three relays (switched by a click, put under the
// console's schedule, their schedules edited), its two inputs and its electricity meters
// with their latest values. A top-level window of its own, at most one; the main window
// opens it, reopens it at start, and opens it at a station for the map. It frees itself
// when closed. While open it is the router's base-station window sink.
class TFormLbs final : public QWidget, public StationWindowSink {
  public:
    struct Host {
        LORA_BASE_STATION_LIST& stations;
        StationPublisher& publisher;
        // The location text of the station (upper-case ID) on the open map; empty when the
        // map is closed or does not have the station.
        std::function<std::string(std::string_view upperId)> mapLocation;
        // Adds the station to the open map if it is missing and gives it the registry's
        // availability; false when the map is not open.
        std::function<bool(std::string_view upperId)> addToMap;
        // The relay schedule window, modal, for relay 1..3 of the station.
        std::function<void(LORA_BASE_STATION& station, int relay)> openRelaySchedule;
        // "История ..." of the selected meter; none: the item is disabled.
        std::function<void(const LORA_BASE_STATION& station, std::string_view meter)>
            openMeterHistory;
        // The window is closing: the main window forgets it.
        std::function<void()> onClosed;
    };

    // The list items carry their ListIcon under this role.
    static constexpr int kIconRole = Qt::UserRole;
    static constexpr int kMinAutoSeconds = 1;
    static constexpr int kMaxAutoSeconds = 300;
    // A new station is listed at this timer tick after its first message.
    static constexpr int kNewStationTicks = 2;

    explicit TFormLbs(Host host);
    ~TFormLbs() override;

    // The station list again from the registry (sorted), the selection kept.
    void RefreshList();
    // StationWindowSink: a message touched this station.
    void StationChanged(LORA_BASE_STATION& station) override;
    // Selects the station with this ID text (any case) and shows it; false when unknown.
    bool SelectStation(std::string_view idText);
    // One tick of the 1 s timer: auto refresh and the delayed refresh.
    void Tick();

    // The operator's commands, also run by tests.
    void ToggleRelay(int relay);
    void SwitchRelay(int relay, bool on);
    void OpenSchedule(int relay);
    void AddStationToMap();
    void CopyStationNumber();
    void CopyMeterNumber();
    void CopyGridCell();
    void ExportMeterGrid(bool csv);
    void MarkMeterNotConnected();
    void SetStayOnTop(bool on);
    void ShowCellName(int row, int column);

    LORA_BASE_STATION* SelectedStation() const { return selected_; }
    int SelectedMeter() const;

    QListWidget* StationList() const { return stationList_; }
    QListWidget* MeterList() const { return meterList_; }
    QTableView* Grid() const { return grid_; }
    MeterGridModel* GridModel() const { return gridModel_; }
    QPushButton* RefreshButton() const { return refreshButton_; }
    QCheckBox* AutoRefresh() const { return autoRefresh_; }
    QSpinBox* AutoSeconds() const { return autoSeconds_; }
    QWidget* RightPanel() const { return rightPanel_; }
    LbsIndicator* RelayIndicator(int relay) const { return relays_[Slot(relay)].indicator; }
    QToolButton* ScheduleButton(int relay) const { return relays_[Slot(relay)].schedule; }
    QCheckBox* BySchedule(int relay) const { return relays_[Slot(relay)].bySchedule; }
    LbsIndicator* InputIndicator(int input) const { return inputs_[Slot(input)]; }
    // Status bar parts 0..3, the meter status line and the grid status line (parts 0, 1).
    QString StatusText(int part) const;
    QString MeterStatusText(int part) const;
    QString GridStatusText(int part) const;

    QMenu* stationMenu = nullptr;
    QAction* addToMapItem = nullptr;
    QAction* copyStationItem = nullptr;
    QAction* onTopItem = nullptr;
    QMenu* meterMenu = nullptr;
    QAction* notConnectedItem = nullptr;
    QAction* copyMeterItem = nullptr;
    QAction* meterHistoryItem = nullptr;
    QMenu* gridMenu = nullptr;
    QAction* copyCellItem = nullptr;
    QAction* exportCsvItem = nullptr;
    QAction* exportTextItem = nullptr;
    QMenu* relayMenu = nullptr;
    QAction* relayOffItem = nullptr;
    QAction* relayOnItem = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    struct RelayControls {
        LbsIndicator* indicator = nullptr;
        QToolButton* schedule = nullptr;
        QCheckBox* bySchedule = nullptr;
    };

    static std::size_t Slot(int number) { return static_cast<std::size_t>(number - 1); }

    void BuildTopBar();
    QWidget* BuildLeftPanel();
    QWidget* BuildRightPanel();
    QWidget* BuildRelayPanel(QWidget* parent);
    QWidget* BuildMeterPanel(QWidget* parent);
    void BuildMenus();
    void BuildStatusBar();
    void StationSelected();
    void ShowDetails();
    void ShowNoStation();
    void ShowMeters();
    void ShowMeterDetails();
    void ShowRelayFlags();
    void FitValueColumns();
    void RelayMenuAt(int relay, QPoint at);
    void BySchedulePicked(int relay, bool on);
    QString StationCaption(const LORA_BASE_STATION& station) const;
    const LBS_METER* AvailableMeter() const;

    Host host_;
    LORA_BASE_STATION* selected_ = nullptr;
    // The station and relay the relay menu was opened for.
    LORA_BASE_STATION* menuStation_ = nullptr;
    int menuRelay_ = 0;
    int refreshCountdown_ = 0;
    // Set while the window itself sets the "По расписанию" boxes.
    bool settingFlags_ = false;
    int autoTicks_ = 0;
    bool placed_ = false;
    bool closed_ = false;

    QWidget* topBar_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QCheckBox* autoRefresh_ = nullptr;
    QSpinBox* autoSeconds_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QListWidget* stationList_ = nullptr;
    QWidget* rightPanel_ = nullptr;
    QWidget* relayPanel_ = nullptr;
    std::array<RelayControls, kRelayCount> relays_{};
    std::array<LbsIndicator*, kInputCount> inputs_{};
    QListWidget* meterList_ = nullptr;
    std::array<QLabel*, 2> meterStatus_{};
    QTableView* grid_ = nullptr;
    MeterGridModel* gridModel_ = nullptr;
    std::array<QLabel*, 2> gridStatus_{};
    std::array<QLabel*, 4> status_{};
    QTimer timer_;
};

}  // namespace nocturna::app
