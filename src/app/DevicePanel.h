#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <QElapsedTimer>
#include <QWidget>

#include "device/DevEui.h"
#include "device/LinkSinks.h"

class QAction;
class QMenu;

namespace nocturna {
class BUS_LORA;
}

namespace nocturna::views {
class FORM_CALENDAR_LIST;
}

namespace nocturna::app {

class ConsoleCore;
class DetailPanel;
class DeviceList;

// The upper part of the main window's left panel: the list of units heard and the selected
// unit's detail panel, with the list's popup menu and the unit commands.
class DevicePanel final : public QWidget, public UnitListSink {
  public:
    // setReceived shows the selected unit's last packet time in status panel 3.
    DevicePanel(QWidget* parent, std::function<void(const QString&)> setReceived);

    // What the list's map items and the station button do (the main window's map
    // operations).
    struct MapHooks {
        std::function<void(const DevEui&)> addUnit;
        std::function<void(const DevEui&)> showUnit;
        std::function<void()> addAllUnits;
        std::function<void(std::string_view)> addStation;
        // Whether the open map shows the station; none while the map is closed.
        std::function<std::optional<bool>(std::string_view)> mapHasStation;
        // The base-station window at the station with this ID.
        std::function<void(std::string_view)> openStation;
    };

    // The core the panel works on and the schedule editors of its units; null detaches them
    // (at close).
    void Attach(ConsoleCore* core, views::FORM_CALENDAR_LIST* editors);
    void SetMapHooks(MapHooks hooks) { mapHooks_ = std::move(hooks); }

    void UpdateUnitInList(BUS_LORA& unit) override;
    void SelectUnitBySerial(std::uint32_t serial);
    void ShowUnitFromMap(const DevEui& devEui);
    // The selected unit, or null.
    BUS_LORA* SelectedUnit() const;

    void RefreshDetails();
    // The 1 s tick: the age text and the lamp of the selected unit.
    void RefreshAge();
    void ClearDetails();
    // Ctrl+Alt+Shift+S: the serial-number button appears until the next start.
    void RevealSerialChange();

    // The list's commands.
    void DeleteSelected();
    void ClearAll();
    void Sort();
    void Search();
    void SelectRow(int row);
    // Empties the list and rebuilds it from the registry, keeping the selected serial.
    void Rebuild();

    DeviceList* List() const { return list_; }
    DetailPanel* Details() const { return details_; }
    QMenu* ListMenu() const { return menu_; }
    // The list's "Сводная таблица ..." item; the main window opens the table.
    QAction* SummaryTableItem() const { return summaryTable_; }
    // "История ...": the main window opens the selected unit's history.
    QAction* HistoryItem() const { return history_; }
    // The list's "Радиопакеты от БУС" item; the main window opens the window.
    QAction* PacketsOfUnitItem() const { return packetsOfUnit_; }

  private:
    void BuildMenu();
    void RebuildKeeping(const BUS_LORA* selected);
    void ConnectCommands();
    void OnSelectionChanged();
    // New lines and the selected unit's refresh wait for the end of the event-loop turn, so
    // a burst of uplinks costs one insertion and one refresh.
    void QueueListWork(bool refresh);
    int ListWorkDelayMs() const;
    void RunListWork();
    // Runs fn with the selected unit; nothing without one.
    void WithUnit(const std::function<void(BUS_LORA&)>& fn);
    void AskPeriod(BUS_LORA& unit);
    void AskMode(BUS_LORA& unit);
    void AskTimeZone(BUS_LORA& unit);
    void AskSerialChange(BUS_LORA& unit);
    void WriteConfiguration(BUS_LORA& unit);
    void StartFirmwareUpdate(BUS_LORA& unit, bool resume);
    void SearchByRadio();

    std::function<void(const QString&)> setReceived_;
    MapHooks mapHooks_;
    ConsoleCore* core_ = nullptr;
    views::FORM_CALENDAR_LIST* editors_ = nullptr;
    DeviceList* list_;
    DetailPanel* details_;
    QMenu* menu_ = nullptr;
    QAction* packetsOfUnit_ = nullptr;
    QAction* summaryTable_ = nullptr;
    QAction* history_ = nullptr;
    static constexpr int kLongListRows = 5'000;
    static constexpr qint64 kLongListPaceMs = 100;

    bool listWorkQueued_ = false;
    // When new rows were last shown.
    QElapsedTimer listShown_;
    bool refreshQueued_ = false;
};

}  // namespace nocturna::app
