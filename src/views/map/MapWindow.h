#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QMainWindow>
#include <QTimer>

#include "device/DevEui.h"
#include "jobs/BusTaskList.h"
#include "map/MapFile.h"
#include "map/MapObjects.h"
#include "map/MapRouting.h"
#include "map/images/BuiltinPictures.h"
#include "map/scene/MapScene.h"
#include "views/map/MapSetupValues.h"

class QAction;
class QGraphicsPixmapItem;
class QMenu;

namespace nocturna {
class BUS_LORA_LIST;
class BUS_TASK_LIST;
class IMAGE_LISTS;
namespace views {
class FORM_CALENDAR_LIST;
}
}  // namespace nocturna

namespace nocturna::app {

class MapView;

// The map window ("FormMap"): the background picture with the unit and station objects and
// their links on a graphics view, the map file, the commands on units and stations from the
// popup menus, and the operations the main window, the router and the decoder call while it
// is open. A top-level window of its own; it frees itself when it closes.
class TFormMap final : public QMainWindow {
  public:
    struct Host {
        BUS_LORA_LIST& registry;
        BUS_TASK_LIST& jobs;
        const Clock& clock;
        // The program's one image-set cache.
        IMAGE_LISTS& imageSets;
        std::filesystem::path dataFolder;
        // The units' schedule editors ("Расписание ..."); none: the item does nothing.
        views::FORM_CALENDAR_LIST* scheduleEditors = nullptr;
        // The main window's IsKnownGateway.
        std::function<bool(std::string_view)> isKnownGateway;
        // The main window's ShowUnitFromMap.
        std::function<void(const DevEui&)> showUnit;
        // Lines for the debug panel (what a map file held that could not be read).
        std::function<void(std::string_view)> debugLine;
        // The window is closing and about to be freed.
        std::function<void()> onClosed;
    };

    explicit TFormMap(Host host);
    ~TFormMap() override;

    // Opening and saving maps.
    void OpenMap(const std::filesystem::path& path);
    // Nothing without a path; false when the file could not be written, which the error box
    // has told the operator with the reason.
    bool SaveMapTo(const std::filesystem::path& path);
    enum class SaveOutcome { Saved, Cancelled, Failed };
    // "Сохранить карту ...": to the map path, or asks for one.
    SaveOutcome SaveMap();
    SaveOutcome SaveMapAs();

    // The operations the main window calls.
    // Adds the unit at the first free place unless it is on the map; true when added.
    bool AddUnit(const DevEui& devEui);
    // "Добавить все на карту": each unit not on the map yet at the next free place, in one
    // pass over the map. How many were added.
    std::size_t AddUnits(const std::vector<DevEui>& devEuis);
    // Marks the unit's object selected; false when the map does not have it.
    bool ShowUnit(const DevEui& devEui);
    // The detail panel's "Добавить на карту": at (8, 8), available. True when added.
    bool AddStation(std::string_view id);
    // The base-station window's: adds the object if missing, then takes the registry's
    // availability.
    void AddStationFromStationWindow(std::string_view id);
    // The station's location text, trimmed; empty without such an object.
    std::string StationLocation(std::string_view upperId) const;

    // What the router and the decoder tell the map while the window is open.
    MapRouting& Routing() { return routing_; }
    MapObjects& Objects() { return objects_; }
    MapView* View() const { return view_; }
    QGraphicsPixmapItem* Background() const { return background_; }

    const std::filesystem::path& MapPath() const { return mapPath_; }
    const MapSetup& Setup() const { return setup_; }
    bool Modified() const { return modified_; }
    void SetModified() { modified_ = true; }
    // The values the setup dialog opens with, and its result applied after OK.
    MapSetupValues SetupValues() const;
    void ApplySetup(const MapSetupValues& values);
    // "Настройки ...": the setup dialog, its values applied after OK.
    void AskSetup();
    // The timer's sweep, also run by tests.
    void TimeoutSweep();

    // The popup point: where the last popup of the map area opened, on the map.
    MapPoint PopupPoint() const { return popupPoint_; }
    // Opens the popup menu for a right click on the map (background, icon or link).
    void ShowPopup(MapPicture* picture, const TMapLink* link, MapPoint mapPoint, QPoint global);
    // The clicked objects: those whose popup menu opened last.
    MAP_OBJECT* ClickedUnit() const { return clickedUnit_; }
    BS_OBJECT* ClickedStation() const { return clickedStation_; }

    // Menu items, for the operator and for tests.
    QAction* openMapItem = nullptr;
    QAction* saveMapItem = nullptr;
    QAction* saveMapAsItem = nullptr;
    QAction* openLinksItem = nullptr;
    QAction* saveLinksItem = nullptr;
    QAction* setupItem = nullptr;
    QAction* reportItem = nullptr;
    QAction* exitItem = nullptr;
    QMenu* areaMenu = nullptr;
    QAction* addUnitItem = nullptr;
    QAction* addStationItem = nullptr;
    QAction* showLinksItem = nullptr;
    QAction* stayOnTopItem = nullptr;
    QAction* refreshStationsItem = nullptr;
    QMenu* unitMenu = nullptr;
    QAction* readItem = nullptr;
    QAction* openUnitItem = nullptr;
    QAction* modeItem = nullptr;
    QAction* switchOnItem = nullptr;
    QAction* switchOffItem = nullptr;
    QAction* byScheduleItem = nullptr;
    QAction* byPhotosensorItem = nullptr;
    QAction* dimmingItem = nullptr;
    QAction* scheduleItem = nullptr;
    QAction* historyItem = nullptr;
    QAction* propertiesItem = nullptr;
    QAction* unitImageSetItem = nullptr;
    QAction* deleteUnitItem = nullptr;
    QAction* alignVerticalItem = nullptr;
    QAction* alignHorizontalItem = nullptr;
    QAction* distributeVerticalItem = nullptr;
    QAction* distributeHorizontalItem = nullptr;
    QMenu* stationMenu = nullptr;
    QAction* stationWindowItem = nullptr;
    QAction* locationItem = nullptr;
    QAction* stationImageSetItem = nullptr;
    QAction* deleteStationItem = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildMenus();
    void BuildAreaMenu();
    void BuildUnitMenu();
    void BuildStationMenu();
    void ResetMap();
    // Shows the picture as the background. The map keeps the path, even of a picture that
    // cannot be read; only a file that is gone is forgotten. What went amiss, for the
    // operator; empty when nothing did.
    std::string SetBackground(const std::string& path);
    void UpdateCaption();
    void UpdateSceneRect();
    void ReportNotes(const MapReadReport& report);
    void ReportClosed();
    bool CloseQuery();
    void OpenMapAsked();
    void OpenLinksAsked();
    void SaveLinksAsked();
    void ToggleLinks(bool shown);
    void ToggleStayOnTop(bool on);
    MapSize FreeArea() const;

    // Unit commands: the clicked unit, or every selected unit when it is selected.
    std::vector<MAP_OBJECT*> Affected() const;
    void AddUnitAsked();
    void AddStationAsked();
    void QueryUnits();
    void ControlUnits(const ControlRequest& request);
    void AskUnitMode();
    void AskDimming();
    void DeleteUnits();
    void Arrange(bool distribute, bool vertical);
    void OpenSchedule();
    void AskUnitProperties();
    void AskUnitImageSet();
    void AskStationLocation();
    void AskStationImageSet();
    void DeleteStation();
    void UnitUnavailable(const MAP_OBJECT& unit);
    // "Отчёт ...": the system-quality report from the map's objects, in its preview.
    void OpenReport();

    Host host_;
    BuiltinPictures builtins_;
    // The scene before the objects: they own the items on it.
    MapScene scene_;
    MapObjects objects_;
    MapRouting routing_;
    MapView* view_ = nullptr;
    QGraphicsPixmapItem* background_ = nullptr;
    QTimer sweepTimer_;
    std::filesystem::path mapPath_;
    MapSetup setup_;
    bool modified_ = false;
    bool placed_ = false;
    // onClosed has run: the main window no longer knows this window.
    bool closedReported_ = false;
    MapPoint popupPoint_ = kDefaultObjectPosition;
    MAP_OBJECT* clickedUnit_ = nullptr;
    BS_OBJECT* clickedStation_ = nullptr;
};

}  // namespace nocturna::app
