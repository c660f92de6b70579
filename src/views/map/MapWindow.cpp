/*
 * Builds the map window: its menus, the map view over the shared scene, the background picture
 * item, and a 30-second timer that sweeps timed-out objects. It keeps window state in step with
 * MapObjects: the modified flag, the caption, the scene rectangle, and settings that are read at
 * start and written on setup and on close. It adds units and stations, asks about unsaved changes
 * on close, and applies the setup dialog's values. The constructor builds the menus before the
 * settings set showLinksItem and before OpenMap reads it.
 */
#include "views/map/MapWindow.h"

#include <algorithm>
#include <climits>

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QMenu>
#include <QMenuBar>

#include "map/FreePlaces.h"
#include "map/images/ImageLists.h"
#include "storage/NumberText.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "ui/ConfirmDialog.h"
#include "ui/FormPlacement.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"
#include "views/PaintPacer.h"
#include "views/map/FormMapSetup.h"
#include "views/map/MapView.h"
#include "views/map/UnsavedMapDialog.h"

namespace nocturna::app {
namespace {

// Milliseconds between TimeoutSweep calls.
constexpr int kSweepMs = 30'000;
// Starting size, which LoadFormPlacement may change on the first show.
constexpr int kDesignWidth = 800;
constexpr int kDesignHeight = 600;
// Below every icon and link.
constexpr double kBackgroundZ = -1e12;

// Settings() may return null, and each reader in this file checks for that before use.
TFastIniFile* Store() {
    return Settings();
}

}  // namespace

// The initializers use host_, builtins_, scene_ and objects_ in turn. C++ builds members in
// declaration order, not in the order written here, so that order must match.
TFormMap::TFormMap(Host host)
    : host_(std::move(host)),
      scene_(builtins_),
      objects_(MapContext{host_.registry, host_.isKnownGateway, host_.clock, scene_,
                          &host_.imageSets, '.'}),
      routing_(objects_) {
    setObjectName("FormMap");
    // Closing deletes the window. The destructor still calls ReportClosed, which the
    // closedReported_ flag keeps to a single report.
    setAttribute(Qt::WA_DeleteOnClose);
    // Painted a frame at a time, however fast the traffic changes it.
    views::PaintPacer::Of(*this);
    resize(kDesignWidth, kDesignHeight);
    // The view reports back through hooks: a mouse change sets modified_, the end of a drag
    // regrows the scene rectangle, and a right click opens the popup for whatever was hit.
    view_ = new MapView(
        scene_, objects_,
        MapView::Hooks{
            .modified = [this] { modified_ = true; },
            .dragEnded = [this] { UpdateSceneRect(); },
            .contextMenu = [this](MapPicture* picture, const TMapLink* link, MapPoint at,
                                  QPoint global) { ShowPopup(picture, link, at, global); },
        },
        this);
    setCentralWidget(view_);
    // The scene takes this item, and SetBackground only swaps its pixmap.
    background_ = new QGraphicsPixmapItem;
    background_->setZValue(kBackgroundZ);
    scene_.Scene().addItem(background_);
    // The menus must exist before the settings below set showLinksItem and OpenMap reads it.
    BuildMenus();
    BuildAreaMenu();
    BuildUnitMenu();
    BuildStationMenu();

    // Opening the window: the link value, the links' tick, then the last map.
    if (TFastIniFile* store = Store()) {
        // The stored value is clamped to 0..2 before the cast, so an out-of-range setting takes
        // the nearest end.
        objects_.SetValueChoice(
            static_cast<LinkValueChoice>(std::clamp(Read(*store, settings::kMapMarker), 0, 2)));
        objects_.SetUnknownTimeout(Read(*store, settings::kMapUnknownTimeout));
        showLinksItem->setChecked(Read(*store, settings::kMapLinksOnStart));
    }
    // The links file commands work only while links are shown. ToggleLinks keeps them in step
    // after this.
    openLinksItem->setEnabled(showLinksItem->isChecked());
    saveLinksItem->setEnabled(showLinksItem->isChecked());
    // Opens the map path stored at the last close. An empty or missing path leaves an empty map.
    OpenMap(Store() != nullptr ? std::filesystem::path(Read(*Store(), settings::kMapFile))
                               : std::filesystem::path());

    sweepTimer_.setInterval(kSweepMs);
    connect(&sweepTimer_, &QTimer::timeout, this, &TFormMap::TimeoutSweep);
    sweepTimer_.start();
}

TFormMap::~TFormMap() {
    // Freed without closing (the main window going first): the router must forget it.
    ReportClosed();
    // The view first: it draws the scene, which goes with the members.
    delete view_;
    // Objects are cleared in the body, before any member is destroyed.
    view_ = nullptr;
    objects_.Clear();
}

// The menu save actions drop the save outcome, which matters only to CloseQuery.
void TFormMap::BuildMenus() {
    QMenu* file = menuBar()->addMenu("Файл");
    openMapItem = file->addAction("Открыть карту ...", this, &TFormMap::OpenMapAsked);
    saveMapItem = file->addAction("Сохранить карту ...", this, [this] { SaveMap(); });
    saveMapAsItem = file->addAction("Сохранить карту как ...", this, [this] { SaveMapAs(); });
    file->addSeparator();
    openLinksItem = file->addAction("Открыть связи ...", this, &TFormMap::OpenLinksAsked);
    saveLinksItem = file->addAction("Сохранить связи ...", this, &TFormMap::SaveLinksAsked);
    file->addSeparator();
    setupItem = file->addAction("Настройки ...", this, &TFormMap::AskSetup);
    reportItem = file->addAction("Отчёт ...", this, &TFormMap::OpenReport);
    file->addSeparator();
    // Exit goes through close(), so CloseQuery can still stop it.
    exitItem = file->addAction("Выход", this, &QWidget::close);
}

void TFormMap::BuildAreaMenu() {
    areaMenu = new QMenu(this);
    addUnitItem = areaMenu->addAction("Добавить БУС ...", this, &TFormMap::AddUnitAsked);
    addStationItem =
        areaMenu->addAction("Добавить базовую станцию ...", this, &TFormMap::AddStationAsked);
    areaMenu->addSeparator();
    // Checkable, and handled by ToggleLinks. Its state at start comes from settings.
    showLinksItem = areaMenu->addAction("Показать связи");
    showLinksItem->setCheckable(true);
    connect(showLinksItem, &QAction::triggered, this, &TFormMap::ToggleLinks);
    stayOnTopItem = areaMenu->addAction("Поверх других окон");
    stayOnTopItem->setCheckable(true);
    connect(stayOnTopItem, &QAction::triggered, this, &TFormMap::ToggleStayOnTop);
    areaMenu->addSeparator();
    refreshStationsItem = areaMenu->addAction("Обновить состояние БС", this,
                                              [this] { objects_.RefreshStationStates(); });
    refreshStationsItem->setShortcut(Qt::Key_F5);
    // F5 works whenever the window has the focus, not only in the open menu.
    addAction(refreshStationsItem);
}

void TFormMap::BuildUnitMenu() {
    unitMenu = new QMenu(this);
    readItem = unitMenu->addAction("Прочитать", this, &TFormMap::QueryUnits);
    // Nothing happens when there is no clicked unit or the host has no showUnit hook.
    openUnitItem = unitMenu->addAction("Открыть ...", this, [this] {
        if (clickedUnit_ != nullptr && host_.showUnit) {
            host_.showUnit(clickedUnit_->devEui);
        }
    });
    QMenu* control = unitMenu->addMenu("Управление");
    modeItem = control->addAction("Режим ...", this, &TFormMap::AskUnitMode);
    control->addSeparator();
    switchOnItem =
        control->addAction("Включить", this, [this] { ControlUnits({.mode = 2, .dimming = 255}); });
    switchOffItem =
        control->addAction("Выключить", this, [this] { ControlUnits({.mode = 2, .dimming = 0}); });
    byScheduleItem = control->addAction("По расписанию", this, [this] { ControlUnits({}); });
    byPhotosensorItem = control->addAction("По фотодатчику", this, [this] {
        ControlUnits(
            {.mode = 1, .dimming = 255, .durationSeconds = 0, .levelOn = 118, .levelOff = 138});
    });
    dimmingItem = control->addAction("Диммирование", this, &TFormMap::AskDimming);
    scheduleItem = unitMenu->addAction("Расписание ...", this, &TFormMap::OpenSchedule);
    // The main window opens the history of the clicked unit.
    historyItem = unitMenu->addAction("История ...");
    unitMenu->addSeparator();
    propertiesItem = unitMenu->addAction("Свойства ...", this, &TFormMap::AskUnitProperties);
    unitImageSetItem = unitMenu->addAction("Набор картинок ...", this, &TFormMap::AskUnitImageSet);
    unitMenu->addSeparator();
    deleteUnitItem = unitMenu->addAction("Удалить", this, &TFormMap::DeleteUnits);
    unitMenu->addSeparator();
    QMenu* align = unitMenu->addMenu("Выровнять");
    // In Arrange, the first flag chooses distributing over aligning and the second chooses
    // vertical.
    alignVerticalItem = align->addAction("По вертикали", this, [this] { Arrange(false, true); });
    alignHorizontalItem =
        align->addAction("По горизонтали", this, [this] { Arrange(false, false); });
    QMenu* distribute = unitMenu->addMenu("Распределить");
    distributeVerticalItem =
        distribute->addAction("По вертикали", this, [this] { Arrange(true, true); });
    distributeHorizontalItem =
        distribute->addAction("По горизонтали", this, [this] { Arrange(true, false); });
}

void TFormMap::BuildStationMenu() {
    stationMenu = new QMenu(this);
    // The main window connects it to its base-station window, which this window does not own.
    stationWindowItem = stationMenu->addAction("Базовая станция ...");
    locationItem = stationMenu->addAction("Расположение ...", this, &TFormMap::AskStationLocation);
    stationImageSetItem =
        stationMenu->addAction("Набор картинок ...", this, &TFormMap::AskStationImageSet);
    stationMenu->addSeparator();
    deleteStationItem = stationMenu->addAction("Удалить", this, &TFormMap::DeleteStation);
}

// Placement is loaded once, on the first show after Qt's own show handling, so later shows keep
// the operator's moves.
void TFormMap::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!placed_) {
        placed_ = true;
        LoadFormPlacement(*this);
    }
}

// The clicked pointers are dropped before the objects are cleared, so none is left pointing into
// them. SetBackground({}) empties the pixmap and the title goes back to the bare caption.
void TFormMap::ResetMap() {
    clickedUnit_ = nullptr;
    clickedStation_ = nullptr;
    objects_.Clear();
    setup_ = MapSetup{};
    mapPath_.clear();
    builtins_.Reset();
    SetBackground({});
    objects_.SetLinkType(LinkType::Marker);
    setWindowTitle("Карта");
}

// Uses the map's name, or else the file name of its path, or else the bare caption. For example,
// with no name and the path /x/plan.map the title is "Карта: plan.map".
void TFormMap::UpdateCaption() {
    QString name = Q(setup_.name);
    if (name.isEmpty() && !mapPath_.empty()) {
        name = QFileInfo(Q(mapPath_.string())).fileName();
    }
    setWindowTitle(name.isEmpty() ? QString("Карта") : "Карта: " + name);
}

// Takes the union of all items and the background, then stretches it to include the origin so the
// picture's corner always shows. For example, icons at x = -20 push the left edge to -20, and with
// icons only at x > 0 the area still starts at 0.
void TFormMap::UpdateSceneRect() {
    // The background from its corner, and wherever icons lie beyond it.
    const QRectF picture = background_->boundingRect();
    QRectF area = scene_.Scene().itemsBoundingRect().united(picture);
    area.setTopLeft(QPointF(std::min(area.left(), 0.0), std::min(area.top(), 0.0)));
    scene_.Scene().setSceneRect(area);
}

// Sends each line to the host's debug log with a prefix. With no debugLine hook the report is
// dropped.
void TFormMap::ReportNotes(const MapReadReport& report) {
    if (!host_.debugLine) {
        return;
    }
    for (const std::string& line : report.Lines()) {
        host_.debugLine("Карта: " + line);
    }
}

void TFormMap::ToggleLinks(bool shown) {
    openLinksItem->setEnabled(shown);
    saveLinksItem->setEnabled(shown);
    objects_.ShowAllLinks(shown);
}

// Changing a window flag hides a visible Qt window, so show() brings it back.
void TFormMap::ToggleStayOnTop(bool on) {
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    show();
}

// If CloseQuery refuses, the window stays open. Otherwise the map path is stored even when empty,
// so an unsaved new map opens blank next time.
void TFormMap::closeEvent(QCloseEvent* event) {
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    if (TFastIniFile* store = Store()) {
        Write(*store, settings::kMapFile, mapPath_.string());
    }
    SaveFormPlacement(*this);
    sweepTimer_.stop();
    ReportClosed();
    event->accept();
}

// Calls onClosed at most once, whether from closeEvent or from the destructor.
void TFormMap::ReportClosed() {
    if (!closedReported_) {
        closedReported_ = true;
        if (host_.onClosed) {
            host_.onClosed();
        }
    }
}

// An unmodified map closes at once.
bool TFormMap::CloseQuery() {
    if (!modified_) {
        return true;
    }
    UnsavedMapDialog dialog(this);
    switch (dialog.exec()) {
        case UnsavedMapDialog::Save:
            // A cancelled file choice leaves the map unsaved and still closes; a file that
            // could not be written keeps the window and its map (the error box said why).
            return SaveMap() != SaveOutcome::Failed;
        case UnsavedMapDialog::Discard:
            // Discarding still asks for confirmation, and a refusal keeps the window open.
            return Confirm(this, "Изменения не сохранены...\nЗакрыть карту ?", "Подтверждение...");
        // Any other result, such as closing the dialog, cancels the close.
        default:
            return false;
    }
}

void TFormMap::TimeoutSweep() {
    objects_.TimeoutSweep();
}

// The area new units are laid out in. It is the background's pixel size, or, with no background,
// the bottom-right of the visible scene truncated to integers. For example, a view showing scene
// 0..640 by 0..480 gives 640×480.
MapSize TFormMap::FreeArea() const {
    const QRectF picture = background_->boundingRect();
    if (!picture.isEmpty()) {
        return {static_cast<std::int32_t>(picture.width()),
                static_cast<std::int32_t>(picture.height())};
    }
    // Without a background the rows run across what the window shows.
    const QRectF shown = view_->mapToScene(view_->viewport()->rect()).boundingRect();
    return {static_cast<std::int32_t>(shown.right()), static_cast<std::int32_t>(shown.bottom())};
}

// True only when the unit was newly added; a unit already on the map gives false.
bool TFormMap::AddUnit(const DevEui& devEui) {
    return AddUnits({devEui}) == 1;
}

// Each new DevEui goes to the next free cell, sized like the unknown-unit icon. Ids already on the
// map are skipped, so an id repeated in the list is added once. The icon's real position and size
// are then marked taken so later units don't overlap it. modified_ and the scene rectangle change
// only if something was added.
std::size_t TFormMap::AddUnits(const std::vector<DevEui>& devEuis) {
    const QImage& icon = builtins_.Picture(BuiltinPicture::BusUnknown);
    // On a plan a full map puts the next unit at (8, 8); without one the units spread over
    // what the window shows instead of piling up there.
    const auto whenFull = background_->pixmap().isNull() ? FreePlaces::WhenFull::Spread
                                                         : FreePlaces::WhenFull::FirstCell;
    FreePlaces places(objects_.Units(), {icon.width(), icon.height()}, FreeArea(), whenFull);
    // One timestamp serves the whole batch.
    const LocalSeconds now = objects_.Now();
    std::size_t added = 0;
    for (const DevEui& devEui : devEuis) {
        if (objects_.FindUnit(devEui) != nullptr) {
            continue;
        }
        const MapPoint at = places.Next();
        MAP_OBJECT& unit = objects_.GetOrAddUnit(devEui);
        objects_.RefreshUnit(unit, now);
        objects_.MoveUnit(unit, at);
        places.Take(unit.icon->Position(), unit.icon->Size());
        ++added;
    }
    if (added > 0) {
        modified_ = true;
        UpdateSceneRect();
    }
    return added;
}

// Adds the unit to the selection without clearing it, and scrolls to it when its icon is a
// graphics item. Returns false for a unit not on the map.
bool TFormMap::ShowUnit(const DevEui& devEui) {
    MAP_OBJECT* unit = objects_.FindUnit(devEui);
    if (unit == nullptr) {
        return false;
    }
    objects_.SetSelected(*unit, true);
    if (const auto* item = dynamic_cast<const QGraphicsItem*>(unit->icon.get())) {
        view_->ensureVisible(item);
    }
    return true;
}

// A new station is marked available before its first refresh. An existing one is left as it is and
// the call returns false.
bool TFormMap::AddStation(std::string_view id) {
    if (objects_.FindStation(id) != nullptr) {
        return false;
    }
    BS_OBJECT& station = objects_.GetOrAddStation(id);
    station.available = true;
    objects_.RefreshStation(station);
    modified_ = true;
    UpdateSceneRect();
    return true;
}

// Unlike AddStation, availability is computed rather than assumed and an existing station is
// refreshed too. modified_ is set only for a new station, and the scene rectangle is not updated.
void TFormMap::AddStationFromStationWindow(std::string_view id) {
    BS_OBJECT* station = objects_.FindStation(id);
    if (station == nullptr) {
        station = &objects_.GetOrAddStation(id);
        modified_ = true;
    }
    objects_.ComputeAvailability(*station);
    objects_.RefreshStation(*station);
}

// Looks up the id as given and returns its location trimmed, or an empty string when no station
// has that id.
std::string TFormMap::StationLocation(std::string_view upperId) const {
    const BS_OBJECT* station = objects_.Stations().Find(upperId);
    return station != nullptr ? S(Q(station->location).trimmed()) : std::string();
}

}  // namespace nocturna::app

namespace nocturna::app {

// Fills the dialog from current state. The timeout comes from the objects as text, and
// links-on-start comes from settings, or false when there are no settings.
MapSetupValues TFormMap::SetupValues() const {
    MapSetupValues values;
    values.background = setup_.picture;
    values.name = setup_.name;
    values.timeoutText = std::to_string(objects_.UnknownTimeout());
    values.pictures = setup_.pictures;
    values.linkType = objects_.GetLinkType();
    values.linksOnStart = Store() != nullptr && Read(*Store(), settings::kMapLinksOnStart);
    values.valueChoice = objects_.ValueChoice();
    return values;
}

void TFormMap::AskSetup() {
    TFormMapSetup dialog(this, SetupValues(), {host_.dataFolder, host_.imageSets});
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // A set changed in the dialog shows its new pictures at once, not at the objects' next
    // refresh.
    objects_.ApplyPictures();
    // Values are applied only when the dialog is accepted.
    if (accepted) {
        ApplySetup(dialog.Values());
    }
}

// Applies only the values that differ from the current ones. Background, pictures, link type and
// name mark the map modified. Timeout, links-on-start and the value choice go to settings instead.
void TFormMap::ApplySetup(const MapSetupValues& values) {
    if (values.background != setup_.picture) {
        const std::string failure = SetBackground(values.background);
        UpdateSceneRect();
        modified_ = true;
        if (!failure.empty()) {
            if (host_.debugLine) {
                host_.debugLine("Карта: " + failure);
            }
            ShowMessage(this, Q(failure), "Ошибка", MessageKind::Error);
        }
    }
    // A parsed value above 0 is used, capped at INT32_MAX. A missing, zero or negative value gives
    // 1; for example, "0" gives 1 and "5000000000" gives 2147483647.
    const auto typed = ParseLeadingInt64(values.timeoutText);
    const std::int32_t timeout =
        typed && *typed > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(*typed, INT32_MAX))
                            : 1;
    TFastIniFile* store = Store();
    // Compared with the stored value when settings exist, so a changed timeout is both saved and
    // pushed to every unit by RefreshAllUnits.
    const std::int32_t stored =
        store != nullptr ? Read(*store, settings::kMapUnknownTimeout) : objects_.UnknownTimeout();
    if (timeout != stored) {
        if (store != nullptr) {
            Write(*store, settings::kMapUnknownTimeout, timeout);
        }
        objects_.SetUnknownTimeout(timeout);
        objects_.RefreshAllUnits();
    }
    if (values.pictures != setup_.pictures) {
        setup_.pictures = values.pictures;
        MapReadReport report;
        builtins_.Apply(setup_.pictures, report);
        ReportNotes(report);
        objects_.ApplyPictures();
        modified_ = true;
    }
    if (values.linkType != setup_.linkType) {
        setup_.linkType = values.linkType;
        objects_.SetLinkType(values.linkType);
        modified_ = true;
    }
    if (values.name != setup_.name) {
        setup_.name = values.name;
        UpdateCaption();
        modified_ = true;
    }
    // Links-on-start is written every time. The value choice is written only when it differs, and
    // that check must come before SetValueChoice below changes the objects' current value.
    if (store != nullptr) {
        Write(*store, settings::kMapLinksOnStart, values.linksOnStart);
        if (values.valueChoice != objects_.ValueChoice()) {
            Write(*store, settings::kMapMarker, static_cast<std::int32_t>(values.valueChoice));
        }
    }
    objects_.SetValueChoice(values.valueChoice);
}

}  // namespace nocturna::app
