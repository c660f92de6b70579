// The map window's popup menus and the commands they give on units and stations.

#include <array>

#include <QAction>
#include <QMenu>

#include "device/BusLoraList.h"
#include "map/MapArrange.h"
#include "map/images/ImageLists.h"
#include "storage/NumberText.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "ui/ConfirmDialog.h"
#include "ui/MessageDialog.h"
#include "ui/ModeDialog.h"
#include "ui/NumberDialog.h"
#include "ui/QtText.h"
#include "ui/TextDialog.h"
#include "views/FormCalendar.h"
#include "views/FormCalendarList.h"
#include "views/map/FormMapObjProp.h"
#include "views/map/FormSelIml.h"
#include "views/map/MapView.h"
#include "views/map/MapWindow.h"

namespace nocturna::app {
namespace {

// The upper bound AskDimming accepts.
constexpr std::int64_t kMaxDimming = 255;
// The photosensor mode the map sets: full light between these levels.
constexpr std::uint8_t kPhotoLevelOn = 118;
constexpr std::uint8_t kPhotoLevelOff = 138;

}  // namespace

void TFormMap::ShowPopup(MapPicture* picture, const TMapLink* /*link*/, MapPoint mapPoint,
                         QPoint global) {
    if (picture == nullptr) {
        // The background or a link: new objects go where the menu was opened.
        popupPoint_ = mapPoint;
        areaMenu->popup(global);
        return;
    }
    // Units are searched first, then stations; a picture that is neither opens no menu. For a unit
    // in the selection, properties and open are disabled and the set item is shown, because that
    // command acts on the whole selection.
    if (MAP_OBJECT* unit = objects_.FindUnitByPicture(picture)) {
        clickedUnit_ = unit;
        propertiesItem->setEnabled(!unit->selected);
        unitImageSetItem->setVisible(unit->selected);
        openUnitItem->setEnabled(!unit->selected);
        unitMenu->popup(global);
    } else if (BS_OBJECT* station = objects_.FindStationByPicture(picture)) {
        clickedStation_ = station;
        stationMenu->popup(global);
    }
}

// Gives the clicked unit alone when it is not selected, or every selected unit (including the
// clicked one) when it is. The result is empty when no unit was clicked.
std::vector<MAP_OBJECT*> TFormMap::Affected() const {
    std::vector<MAP_OBJECT*> units;
    if (clickedUnit_ == nullptr) {
        return units;
    }
    if (!clickedUnit_->selected) {
        units.push_back(clickedUnit_);
        return units;
    }
    const MAP_OBJECT_LIST& list = objects_.Units();
    for (std::size_t i = 0; i < list.Count(); ++i) {
        if (list.Item(i)->selected) {
            // The list is reached through this const member, so the cast hands out the units for
            // the commands to change.
            units.push_back(const_cast<MAP_OBJECT*>(list.Item(i)));
        }
    }
    return units;
}

void TFormMap::AddUnitAsked() {
    const auto serial = AskSerial(this, "Добавление БУС");
    if (!serial) {
        return;
    }
    // The eight-byte DevEUI takes the four OUI settings in bytes 0 to 3, using their defaults when
    // there is no settings store. The serial fills bytes 4 to 7.
    DevEui devEui{};
    const TFastIniFile* store = Settings();
    const std::array<const IntSetting*, 4> oui = {&settings::kOui1, &settings::kOui2,
                                                  &settings::kOui3, &settings::kOui4};
    for (std::size_t i = 0; i < oui.size(); ++i) {
        devEui[i] = static_cast<std::uint8_t>(store != nullptr ? Read(*store, *oui[i])
                                                               : oui[i]->defaultValue);
    }
    // The serial goes high byte first. Example: 0x12345678 puts 12, 34, 56, 78 into bytes 4 to 7.
    for (std::size_t i = 0; i < 4; ++i) {
        devEui[4 + i] = static_cast<std::uint8_t>(*serial >> (8 * (3 - i)));
    }
    // GetOrAdd means a unit with this DevEUI that is already on the map is moved to the menu point
    // instead of being added twice.
    MAP_OBJECT& unit = objects_.GetOrAddUnit(devEui);
    objects_.RefreshUnit(unit);
    objects_.MoveUnit(unit, popupPoint_);
    modified_ = true;
    UpdateSceneRect();
}

void TFormMap::AddStationAsked() {
    const TFastIniFile* store = Settings();
    const auto id = AskText(this, "Добавление БС", "Введите идентификатор станции",
                            Q(store != nullptr ? Read(*store, settings::kMapSerNum)
                                               : std::string(settings::kMapSerNum.defaultValue)));
    // A blank entry names no station: an object without an ID could never be found again.
    const QString upper = id ? id->trimmed().toUpper() : QString();
    // The entry is trimmed and upper-cased, so " ab12 " and "AB12" name the same station.
    if (upper.isEmpty()) {
        return;
    }
    // An existing station with this ID is reused and moved to the menu point.
    BS_OBJECT& station = objects_.GetOrAddStation(S(upper));
    objects_.ComputeAvailability(station);
    objects_.RefreshStation(station);
    objects_.MoveStation(station, popupPoint_);
    modified_ = true;
    UpdateSceneRect();
}

void TFormMap::QueryUnits() {
    for (MAP_OBJECT* unit : Affected()) {
        // A job per affected unit; nothing is queued when no unit was clicked.
        host_.jobs.AddQueryJob(unit->devEui);
    }
}

void TFormMap::ControlUnits(const ControlRequest& request) {
    for (MAP_OBJECT* unit : Affected()) {
        host_.jobs.AddControlJob(unit->devEui, request);
    }
}

void TFormMap::UnitUnavailable(const MAP_OBJECT& unit) {
    ShowMessage(this, "БУС " + Q(DevEuiText(unit.devEui)) + " сейчас недоступен ...", "Внимание");
}

void TFormMap::AskUnitMode() {
    if (clickedUnit_ == nullptr) {
        return;
    }
    // Only units found in the registry can be set; others get the unavailable message.
    const BUS_LORA* record = host_.registry.FindByDevEUI(clickedUnit_->devEui);
    if (record == nullptr) {
        UnitUnavailable(*clickedUnit_);
        return;
    }
    const bool known = record->mode.received;
    // The dialog starts from the last received mode and dimming, or with no mode and 255 when no
    // mode has been received.
    const auto choice =
        AskMode(this, known ? std::optional<std::int32_t>(record->mode.value) : std::nullopt,
                known ? record->dimming.value : std::uint8_t{255});
    if (choice) {
        ControlUnits({.mode = choice->mode,
                      .dimming = choice->dimming,
                      .durationSeconds = choice->durationSeconds,
                      .levelOn = choice->levelOn,
                      .levelOff = choice->levelOff});
    }
}

void TFormMap::AskDimming() {
    TFastIniFile* store = Settings();
    const auto entry = AskText(this, "Введите значение 0...255", "Диммирование",
                               Q(store != nullptr ? Read(*store, settings::kMapDimm)
                                                  : std::string(settings::kMapDimm.defaultValue)));
    if (!entry) {
        return;
    }
    const auto value = ParseLeadingInt64(S(*entry));
    // An entry without a number, or one outside 0 to kMaxDimming, is dropped without a message,
    // and nothing is stored.
    if (!value || *value < 0 || *value > kMaxDimming) {
        return;
    }
    if (store != nullptr) {
        // Only an accepted value is written back, so it becomes next time's proposal.
        Write(*store, settings::kMapDimm, std::to_string(*value));
    }
    ControlUnits({.mode = 2, .dimming = static_cast<std::uint8_t>(*value)});
}

void TFormMap::DeleteUnits() {
    if (clickedUnit_ == nullptr) {
        return;
    }
    if (clickedUnit_->selected) {
        // The count is taken before deleting, for the question only.
        const std::size_t count = Affected().size();
        if (Confirm(this,
                    "Действительно удалить выделенные БУС (всего " + QString::number(count) + ") ?",
                    "Внимание")) {
            // The pointer is cleared before deleting, so later commands cannot reach the removed
            // unit through it.
            clickedUnit_ = nullptr;
            objects_.DeleteSelectedUnits();
            modified_ = true;
        }
        return;
    }
    if (Confirm(this, "Действительно удалить БУС " + Q(DevEuiText(clickedUnit_->devEui)) + " ?",
                "Внимание")) {
        // The index is taken while the pointer is still valid. A negative index means the unit is
        // no longer in the list; then only the modified flag is set.
        const std::ptrdiff_t index = objects_.Units().IndexOf(clickedUnit_);
        clickedUnit_ = nullptr;
        if (index >= 0) {
            objects_.DeleteUnit(static_cast<std::size_t>(index));
        }
        modified_ = true;
    }
}

void TFormMap::Arrange(bool distribute, bool vertical) {
    std::vector<MAP_OBJECT*> selected;
    std::vector<MapPoint> points;
    MAP_OBJECT_LIST& units = objects_.Units();
    // Units and their positions are collected in step, so placed[i] belongs to selected[i].
    for (std::size_t i = 0; i < units.Count(); ++i) {
        if (units.Item(i)->selected) {
            selected.push_back(units.Item(i));
            points.push_back(units.Item(i)->icon->Position());
        }
    }
    const ArrangeAxis axis = vertical ? ArrangeAxis::Vertical : ArrangeAxis::Horizontal;
    const std::vector<MapPoint> placed =
        distribute ? DistributedPositions(points, axis) : AlignedPositions(points, axis);
    // An empty result moves nothing and leaves the map unmodified.
    if (placed.empty()) {
        return;
    }
    for (std::size_t i = 0; i < selected.size(); ++i) {
        objects_.MoveUnit(*selected[i], placed[i]);
    }
    modified_ = true;
    UpdateSceneRect();
}

void TFormMap::OpenSchedule() {
    // Without a schedule-editor host, the command does nothing.
    if (clickedUnit_ == nullptr || host_.scheduleEditors == nullptr) {
        return;
    }
    const BUS_LORA* record = host_.registry.FindByDevEUI(clickedUnit_->devEui);
    if (record == nullptr) {
        UnitUnavailable(*clickedUnit_);
        return;
    }
    views::TFormCalendar* editor = host_.scheduleEditors->OpenEditor(*record);
    if (editor == nullptr) {
        return;
    }
    // With a selection, the other selected units known to the registry join the same editor. Units
    // the registry lacks are skipped silently.
    if (clickedUnit_->selected) {
        for (const MAP_OBJECT* unit : Affected()) {
            const BUS_LORA* other = host_.registry.FindByDevEUI(unit->devEui);
            if (unit != clickedUnit_ && other != nullptr) {
                editor->AddUnit(*other);
            }
        }
    }
    editor->show();
    editor->raise();
}

void TFormMap::AskUnitProperties() {
    MAP_OBJECT* unit = clickedUnit_;
    if (unit == nullptr) {
        return;
    }
    TFormMapObjProp dialog(this, host_.dataFolder, unit->location, unit->imageSetName);
    // The result is applied only if clickedUnit_ still points at the unit the dialog was opened
    // for.
    if (dialog.exec() != QDialog::Accepted || clickedUnit_ != unit) {
        return;
    }
    unit->location = dialog.Location();
    const std::string chosen = dialog.ChosenName();
    // The location is always taken, but the set is attached again only when its name changed.
    if (chosen != unit->imageSetName) {
        // A set that cannot be loaded leaves the unit on the built-in pictures.
        unit->imageSetName = chosen;
        objects_.AttachImageSet(*unit);
    }
    objects_.RefreshUnit(*unit);
    modified_ = true;
    // The image sets' pending report is taken and shown after each change.
    ReportNotes(host_.imageSets.TakeReport());
}

void TFormMap::AskUnitImageSet() {
    if (clickedUnit_ == nullptr) {
        return;
    }
    TFormSelIml dialog(this, host_.dataFolder, clickedUnit_->imageSetName);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The choice goes to every selected unit, even those already on it. An empty name puts them on
    // the built-in pictures.
    const std::string chosen = dialog.ChosenName();
    MAP_OBJECT_LIST& units = objects_.Units();
    for (std::size_t i = 0; i < units.Count(); ++i) {
        MAP_OBJECT& unit = *units.Item(i);
        if (unit.selected) {
            unit.imageSetName = chosen;
            objects_.AttachImageSet(unit);
            objects_.RefreshUnit(unit);
        }
    }
    modified_ = true;
    ReportNotes(host_.imageSets.TakeReport());
}

void TFormMap::AskStationImageSet() {
    BS_OBJECT* station = clickedStation_;
    if (station == nullptr) {
        return;
    }
    TFormSelImlBs dialog(this, host_.dataFolder, station->imageSetName);
    // Same guard as for unit properties: the station must still be the clicked one.
    if (dialog.exec() != QDialog::Accepted || clickedStation_ != station) {
        return;
    }
    const std::string chosen = dialog.ChosenName();
    // An unchanged choice returns before anything is marked modified.
    if (chosen == station->imageSetName) {
        return;
    }
    station->imageSetName = chosen;
    objects_.AttachImageSet(*station);
    objects_.RefreshStation(*station);
    modified_ = true;
    ReportNotes(host_.imageSets.TakeReport());
}

void TFormMap::AskStationLocation() {
    if (clickedStation_ == nullptr) {
        return;
    }
    const auto text = AskText(this, "Расположение БС " + Q(clickedStation_->id), "Введите текст ",
                              Q(clickedStation_->location));
    // clickedStation_ is checked again after the text question, since it may have been cleared
    // meanwhile.
    if (text && clickedStation_ != nullptr) {
        clickedStation_->location = S(*text);
        objects_.RefreshStation(*clickedStation_);
        modified_ = true;
    }
}

void TFormMap::DeleteStation() {
    if (clickedStation_ == nullptr) {
        return;
    }
    if (Confirm(this, "Действительно удалить БС " + Q(clickedStation_->id) + " ?", "Внимание")) {
        // As with units, the index is found before the pointer is cleared, and a missing station
        // deletes nothing.
        const std::ptrdiff_t index = objects_.Stations().IndexOf(clickedStation_);
        clickedStation_ = nullptr;
        if (index >= 0) {
            objects_.DeleteStation(static_cast<std::size_t>(index));
        }
        modified_ = true;
    }
}

}  // namespace nocturna::app
