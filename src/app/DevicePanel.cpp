/*
 * Puts the device list beside the detail panel and turns the detail buttons and the list's popup
 * menu into commands on the selected unit. Attach supplies the core and the schedule editors, and
 * until then core_ is null and most actions return early. Uplinks reported through
 * UpdateUnitInList are batched: QueueListWork arms at most one single-shot timer, and RunListWork
 * then inserts the new rows and refreshes the details if asked to. Commands that open a dialog
 * copy the unit's DevEUI first and look the unit up again afterwards, because the record may be
 * deleted while the dialog is open.
 */
#include "app/DevicePanel.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "app/ConsoleCore.h"
#include "app/DetailPanel.h"
#include "app/DeviceList.h"
#include "app/PeriodOneDialog.h"
#include "device/Commands.h"
#include "jobs/UpdateStart.h"
#include "storage/NumberText.h"
#include "storage/TextCodecs.h"
#include "ui/MessageDialog.h"
#include "ui/ModeDialog.h"
#include "ui/NumberDialog.h"
#include "ui/QtText.h"
#include "ui/TextDialog.h"
#include "views/FormCalendarList.h"

namespace nocturna::app {
namespace {

constexpr std::string_view kErrorCaption = "Ошибка";
// The design height of the main panel: the debug panel and the graph below it stay put.
constexpr int kPanelHeight = 333;

// Only a caption equal to kErrorCaption gives an error box; any other caption shows as
// information.
void ShowJobMessage(QWidget* owner, const JobMessage& message) {
    ShowMessage(owner, Q(message.text), Q(message.caption),
                message.caption == kErrorCaption ? MessageKind::Error : MessageKind::Information);
}

}  // namespace

DevicePanel::DevicePanel(QWidget* parent, std::function<void(const QString&)> setReceived)
    : QWidget(parent), setReceived_(std::move(setReceived)) {
    list_ = new DeviceList(this);
    details_ = new DetailPanel(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(list_);
    layout->addWidget(details_, 1);
    setFixedHeight(kPanelHeight);
    // BuildMenu and ConnectCommands reach into list_ and details_, so both must exist before these
    // calls.
    BuildMenu();
    ConnectCommands();
    // Whatever moved the selection (either mouse button, the keyboard, a command), the panel
    // shows the unit now selected.
    connect(list_->View()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { OnSelectionChanged(); });
    connect(list_->SearchButton(), &QToolButton::clicked, this, &DevicePanel::Search);
    connect(list_->SortButton(), &QToolButton::clicked, this, &DevicePanel::Sort);
}

void DevicePanel::Attach(ConsoleCore* core, views::FORM_CALENDAR_LIST* editors) {
    core_ = core;
    editors_ = editors;
    // A null core gives the model no registry, so the list shows no lines.
    list_->Model()->SetRegistry(core_ ? &core_->registry : nullptr);
    list_->UpdateTotal();
}

void DevicePanel::BuildMenu() {
    menu_ = new QMenu(this);
    menu_->addAction("Удалить ", this, &DevicePanel::DeleteSelected);
    menu_->addAction("Очистить", this, &DevicePanel::ClearAll);
    menu_->addSeparator();
    menu_->addAction("Поиск по радио ...", this, &DevicePanel::SearchByRadio);
    menu_->addSeparator();
    menu_->addAction("Добавить на карту ", this, [this] {
        // Map hooks may be unset; each map action checks its function before calling it.
        if (const BUS_LORA* unit = SelectedUnit(); unit != nullptr && mapHooks_.addUnit) {
            mapHooks_.addUnit(unit->devEui);
        }
    });
    menu_->addAction("Показать на карте", this, [this] {
        if (const BUS_LORA* unit = SelectedUnit(); unit != nullptr && mapHooks_.showUnit) {
            mapHooks_.showUnit(unit->devEui);
        }
    });
    menu_->addSeparator();
    menu_->addAction("Добавить все на карту", this, [this] {
        if (mapHooks_.addAllUnits) {
            mapHooks_.addAllUnits();
        }
    });
    menu_->addSeparator();
    menu_->addAction("Выполнить сортировку", this, &DevicePanel::Sort);
    menu_->addSeparator();
    packetsOfUnit_ = menu_->addAction("Радиопакеты от БУС");
    summaryTable_ = menu_->addAction("Сводная таблица ...");
    history_ = menu_->addAction("История ...");
    // The caption is rebuilt each time the menu opens, so it names the serial selected at that
    // moment.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        const BUS_LORA* unit = SelectedUnit();
        packetsOfUnit_->setText(unit
                                    ? "Радиопакеты от БУС №" + QString::number(unit->SerialNumber())
                                    : QString("Радиопакеты от БУС"));
    });
    connect(list_->View(), &QListView::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->exec(list_->View()->viewport()->mapToGlobal(at)); });
}

void DevicePanel::ConnectCommands() {
    DetailPanel* d = details_;
    // Each wrapped command runs only if a unit is selected at click time, through WithUnit.
    const auto on = [this](QPushButton* button, std::function<void(BUS_LORA&)> fn) {
        connect(button, &QPushButton::clicked, this, [this, fn] { WithUnit(fn); });
    };
    on(d->ScheduleButton(), [this](BUS_LORA& unit) {
        if (editors_ != nullptr) {
            editors_->OpenEditor(unit);
        }
    });
    on(d->PeriodButton(), [this](BUS_LORA& unit) { AskPeriod(unit); });
    on(d->ModeButton(), [this](BUS_LORA& unit) { AskMode(unit); });
    // Both read buttons share this: the photosensor reading shows "?" before the query goes out.
    const auto query = [this](BUS_LORA& unit) {
        details_->MarkPhotosensorAsked();
        core_->commands.SendQuery(unit.devEui);
    };
    on(d->ReadButton(), query);
    on(d->PhotoReadButton(), query);
    on(d->SetTimeButton(), [this](BUS_LORA& unit) { core_->commands.SendSetTime(unit); });
    on(d->TimeZoneButton(), [this](BUS_LORA& unit) { AskTimeZone(unit); });
    on(d->ConfigReadButton(), [this](BUS_LORA& unit) {
        // Clearing first drops the operator's edits, so the answer fills empty fields instead of
        // being held back by them.
        details_->ClearConfiguration();
        details_->MarkPhotosensorAsked();
        core_->commands.SendReadConfig(unit);
    });
    on(d->ConfigWriteButton(), [this](BUS_LORA& unit) { WriteConfiguration(unit); });
    on(d->UpdateStartButton(), [this](BUS_LORA& unit) { StartFirmwareUpdate(unit, false); });
    on(d->UpdateResumeButton(), [this](BUS_LORA& unit) { StartFirmwareUpdate(unit, true); });
    on(d->TestErrorButton(), [this](BUS_LORA& unit) { core_->commands.SendTestError(unit); });
    on(d->ChangeSerialButton(), [this](BUS_LORA& unit) { AskSerialChange(unit); });
    // Choosing another reception redraws the details for that reception's station.
    connect(d->StationCombo(), &QComboBox::activated, this, [this] { RefreshDetails(); });
    connect(d->StationWindowItem(), &QAction::triggered, this, [this] {
        const std::string id = details_->ShownGateway();
        if (!id.empty() && mapHooks_.openStation) {
            mapHooks_.openStation(id);
        }
    });
    connect(d->AddStationButton(), &QPushButton::clicked, this, [this] {
        const std::string id = details_->ShownGateway();
        if (!id.empty() && mapHooks_.addStation) {
            mapHooks_.addStation(id);
            // The refresh lets the panel ask the map again whether it now holds the station.
            RefreshDetails();
        }
    });
}

void DevicePanel::UpdateUnitInList(BUS_LORA& unit) {
    // While rows wait to be shown, only list work is queued; otherwise a refresh is queued only
    // when the updated unit is the selected one.
    if (list_->Model()->HasUnshownRecords()) {
        QueueListWork(false);
    } else if (&unit == SelectedUnit()) {
        QueueListWork(true);
    }
}

void DevicePanel::QueueListWork(bool refresh) {
    // Refresh requests accumulate until the timer fires; a call while a timer is pending only adds
    // its flag.
    refreshQueued_ = refreshQueued_ || refresh;
    if (!listWorkQueued_) {
        listWorkQueued_ = true;
        // A delay of 0 runs the work on a later turn of the event loop, after the current burst of
        // events.
        QTimer::singleShot(ListWorkDelayMs(), this, [this] { RunListWork(); });
    }
}

// Qt's list view lays all its rows out again whenever rows are added, and a burst gives the
// event loop a turn every few milliseconds: at a city's 100,000 units those layouts took a
// fifth of the window thread. A long list shows its new rows at most ten times a second; a
// short one at the end of the turn that brought them.
int DevicePanel::ListWorkDelayMs() const {
    // A short list, or one that has never shown new rows, gets no delay.
    if (list_->Model()->rowCount() < kLongListRows || !listShown_.isValid()) {
        return 0;
    }
    const qint64 since = listShown_.elapsed();
    // For example, rows shown 30 ms ago wait kLongListPaceMs minus 30 ms; after kLongListPaceMs or
    // more they go at once.
    return since >= kLongListPaceMs ? 0 : static_cast<int>(kLongListPaceMs - since);
}

void DevicePanel::RunListWork() {
    // The flag is cleared first, so a QueueListWork call made during this work arms a new timer.
    listWorkQueued_ = false;
    if (list_->Model()->ShowNewRecords()) {
        // The pace clock restarts only when rows were actually inserted or rebuilt.
        listShown_.start();
        list_->UpdateTotal();
    }
    if (refreshQueued_) {
        refreshQueued_ = false;
        RefreshDetails();
    }
}

BUS_LORA* DevicePanel::SelectedUnit() const {
    // No selection gives row -1, for which RecordAt returns null.
    return core_ != nullptr ? list_->Model()->RecordAt(list_->SelectedRow()) : nullptr;
}

void DevicePanel::OnSelectionChanged() {
    RefreshDetails();
}

void DevicePanel::RefreshDetails() {
    const BUS_LORA* unit = SelectedUnit();
    if (unit == nullptr) {
        ClearDetails();
        return;
    }
    DetailContext context;
    context.now = core_->Now();
    context.busPeriod = core_->linkSettings.busPeriod;
    // The detail panel is told whether a firmware-update job exists for this unit.
    context.hasUpdateJob = core_->jobs.FindUpdateJob(unit->devEui) != nullptr;
    context.decimalSeparator = SystemDecimalSeparator();
    context.mapHasStation = mapHooks_.mapHasStation;
    details_->Refresh(*unit, context);
    // The received text is set after the detail panel has been refreshed.
    setReceived_(DetailPanel::ReceivedText(*unit));
}

void DevicePanel::RefreshAge() {
    if (const BUS_LORA* unit = SelectedUnit()) {
        // Only now and busPeriod are filled; the age and lamp need nothing else, and the other
        // fields keep their defaults.
        DetailContext context;
        context.now = core_->Now();
        context.busPeriod = core_->linkSettings.busPeriod;
        details_->RefreshAge(*unit, context);
    }
}

void DevicePanel::ClearDetails() {
    details_->Clear();
    setReceived_({});
}

void DevicePanel::RevealSerialChange() {
    details_->ChangeSerialButton()->show();
}

void DevicePanel::SelectUnitBySerial(std::uint32_t serial) {
    RunListWork();  // a unit heard this turn is listed before it is looked for
    const int row = list_->Model()->RowOf(serial);
    if (row >= 0) {
        SelectRow(row);
    }
}

void DevicePanel::ShowUnitFromMap(const DevEui& devEui) {
    // The selection is cleared first, so a DevEUI that is not in the registry leaves nothing
    // selected and the details empty.
    SelectRow(-1);
    if (core_ == nullptr) {
        return;
    }
    RunListWork();
    if (const BUS_LORA* unit = core_->registry.FindByDevEUI(devEui)) {
        SelectRow(list_->Model()->RowOf(unit));
    }
    // The window is raised even when the unit was not found.
    window()->raise();
    window()->activateWindow();
}

void DevicePanel::SelectRow(int row) {
    list_->SelectRow(row);
    // Refreshing here also covers a call that leaves the selection as it was, when
    // selectionChanged does not fire.
    RefreshDetails();
}

void DevicePanel::Rebuild() {
    if (core_ != nullptr) {
        RebuildKeeping(SelectedUnit());
    }
}

void DevicePanel::RebuildKeeping(const BUS_LORA* selected) {
    // The selected record keeps its selection wherever its line went.
    list_->Model()->Rebuild();
    // A record that is no longer shown gives -1, which clears the selection.
    SelectRow(list_->Model()->RowOf(selected));
    list_->UpdateTotal();
}

void DevicePanel::DeleteSelected() {
    const int row = list_->SelectedRow();
    if (core_ == nullptr || row < 0) {
        return;
    }
    if (const BUS_LORA* unit = SelectedUnit(); unit != nullptr && editors_ != nullptr) {
        // The editor is closed while the record still exists; the registry deletes it on the next
        // line.
        editors_->CloseEditor(*unit);
    }
    // Row and registry index agree because line i is record i.
    core_->registry.Delete(static_cast<std::size_t>(row));
    list_->Model()->Rebuild();
    // The line above takes the selection: deleting row 4 selects row 3, and deleting row 0 gives
    // -1 and no selection.
    SelectRow(row - 1);
    list_->UpdateTotal();
}

void DevicePanel::ClearAll() {
    if (core_ == nullptr) {
        return;
    }
    if (editors_ != nullptr) {
        editors_->CloseAll();
    }
    core_->registry.Clear();
    list_->Model()->Rebuild();
    SelectRow(-1);
    list_->UpdateTotal();
}

void DevicePanel::Sort() {
    if (core_ == nullptr) {
        return;
    }
    // The record is remembered before sorting, and RebuildKeeping looks for its new row
    // afterwards.
    const BUS_LORA* selected = SelectedUnit();
    core_->registry.SortBySerial();
    RebuildKeeping(selected);
}

void DevicePanel::Search() {
    if (core_ == nullptr) {
        return;
    }
    const auto serial = AskSerial(window(), "Поиск БУС в списке");
    if (!serial) {
        return;
    }
    // Pending rows are listed first, so a unit heard this turn can be found; a serial without a
    // line gives -1 and clears the selection.
    RunListWork();
    SelectRow(list_->Model()->RowOf(*serial));
}

void DevicePanel::WithUnit(const std::function<void(BUS_LORA&)>& fn) {
    if (BUS_LORA* unit = SelectedUnit()) {
        fn(*unit);
    }
}

void DevicePanel::AskPeriod(BUS_LORA& unit) {
    // The DevEUI is copied because the unit reference may be stale once the modal dialog returns.
    const DevEui devEui = unit.devEui;
    if (const auto period = AskUnitPeriod(window(), core_->linkSettings.busPeriod)) {
        // The unit may have been deleted while the dialog was open.
        if (BUS_LORA* still = core_->registry.FindByDevEUI(devEui)) {
            core_->commands.SendPeriod(*still, *period);
        }
    }
}

void DevicePanel::AskMode(BUS_LORA& unit) {
    const DevEui devEui = unit.devEui;
    // The current mode is offered only once the unit has reported one; the dimming value is passed
    // either way.
    const std::optional<std::int32_t> mode =
        unit.mode.received ? std::optional<std::int32_t>(unit.mode.value) : std::nullopt;
    const auto choice = app::AskMode(window(), mode, unit.dimming.value);
    if (!choice) {
        return;
    }
    if (BUS_LORA* still = core_->registry.FindByDevEUI(devEui)) {
        core_->commands.SendModeCommand(*still, choice->mode, choice->dimming,
                                        choice->durationSeconds, choice->levelOn, choice->levelOff);
    }
}

void DevicePanel::AskTimeZone(BUS_LORA& unit) {
    const DevEui devEui = unit.devEui;
    // The field starts empty until the unit's configuration block has been received.
    const QString initial =
        unit.config.received ? QString::number(unit.config.value[commands::kConfigTimeZoneOffset])
                             : QString();
    const auto entry =
        AskText(window(), "Запись зоны", "Введите временную зону 2...12 или 255", initial);
    if (!entry) {
        return;
    }
    if (BUS_LORA* still = core_->registry.FindByDevEUI(devEui)) {
        // The typed text goes through ParseLeadingInt before being sent as the zone.
        core_->commands.SendTimeZone(*still, ParseLeadingInt(S(*entry)));
    }
}

void DevicePanel::AskSerialChange(BUS_LORA& unit) {
    const DevEui devEui = unit.devEui;
    const auto serial = AskSerial(window(), "Смена номера");
    if (!serial) {
        return;
    }
    if (BUS_LORA* still = core_->registry.FindByDevEUI(devEui)) {
        core_->commands.SendSerialChange(*still, *serial);
    }
}

void DevicePanel::WriteConfiguration(BUS_LORA& unit) {
    ConfigInput input;
    // A choice of -1 means none, and the matching input field stays unset.
    if (details_->InterfaceChoice() >= 0) {
        input.interface = details_->InterfaceChoice();
    }
    if (details_->StartChoice() >= 0) {
        input.startMode = details_->StartChoice();
    }
    input.levelOn = S(details_->LevelOnEdit()->text());
    input.levelOff = S(details_->LevelOffEdit()->text());
    input.manualDimming = S(details_->ManualDimmingEdit()->text());
    // On Incomplete the operator's edits stay in the fields for another try.
    if (core_->commands.SendWriteConfig(unit, input) == ConfigWriteResult::Incomplete) {
        ShowMessage(window(), "Необходимо заполнить все поля !...", Q(kErrorCaption),
                    MessageKind::Error);
        return;
    }
    // The written block is the unit's configuration now; the fields follow it again.
    details_->ConfigurationWritten();
    // The refresh shows the written block in the fields that now follow the unit again.
    RefreshDetails();
}

void DevicePanel::StartFirmwareUpdate(BUS_LORA& unit, bool resume) {
    // Refusals are checked before the file dialog, so no file is asked for a job that cannot
    // start.
    if (const auto refusal = CheckUpdateCanStart(core_->jobs, unit)) {
        ShowJobMessage(window(), *refusal);
        return;
    }
    const DevEui devEui = unit.devEui;
    const QString file = QFileDialog::getOpenFileName(window(), "Файл обновления ПО БУС", {},
                                                      "Бинарный файл (*.bin)");
    BUS_LORA* still = core_->registry.FindByDevEUI(devEui);
    // A cancelled dialog returns an empty name; either case ends without starting anything.
    if (file.isEmpty() || still == nullptr) {
        return;
    }
    const UpdateStart started = StartUpdate(core_->jobs, *still, S(file), resume);
    // StartUpdate may return a message, whose caption decides between an error and an information
    // box.
    if (started.message) {
        ShowJobMessage(window(), *started.message);
    }
    RefreshDetails();
}

void DevicePanel::SearchByRadio() {
    if (core_ == nullptr) {
        return;
    }
    if (const auto serial = AskSerial(window(), "Поиск БУС")) {
        // The search command goes out for the serial typed, whether or not the list holds that
        // unit.
        core_->commands.SearchByRadio(*serial);
    }
}

}  // namespace nocturna::app
