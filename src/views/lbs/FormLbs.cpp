/*
 * A window over the LoRa base stations in `host_.stations`: a station list on the left, and on the
 * right the picked station's relays, inputs and meters, with a value grid for the picked meter.
 * Picking a station sets `selected_`, and `ShowDetails` fills the panels from it, then calls
 * `ShowMeters`, which calls `ShowMeterDetails` for the grid and its status lines. `StationChanged`
 * is told of each station update and either repaints that station's icon and details or asks
 * `Tick` to rebuild the list a little later. Relay and meter commands go out through
 * `host_.publisher`, and the lamps follow only the station's reports. The auto-refresh choice, its
 * period, the right panel's width and the window's placement are read on the first show and
 * written on close.
 */
#include "views/lbs/FormLbs.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "lbs/LbsPayload.h"
#include "lbs/LbsTopics.h"
#include "lbs/LoraBaseStationList.h"
#include "lbs/StationPublisher.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "storage/TextCodecs.h"
#include "ui/FormPlacement.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"
#include "ui/SharedUi.h"
#include "views/GridPainting.h"
#include "views/PaintPacer.h"
#include "views/lbs/LbsIcons.h"
#include "views/lbs/LbsIndicator.h"
#include "views/lbs/MeterGrid.h"
#include "views/lbs/MeterGridModel.h"
#include "views/lbs/StationLook.h"

namespace nocturna::app {
namespace {

constexpr const char* kCaption = "Базовые станции LoRa";
// `Tick` runs once per tick, so the auto-refresh spin box's value counts ticks of this length as
// seconds.
constexpr int kTickMs = 1000;
constexpr int kDesignWidth = 1200;
constexpr int kDesignHeight = 520;
// Initial splitter widths; on the first show a saved right-panel width replaces them.
constexpr int kDesignRightWidth = 980;
constexpr int kDesignListWidth = 200;
constexpr int kCaptionMargin = 8;
constexpr int kMinValueWidth = 64;
// Room beside a value's text inside its cell.
constexpr int kValuePadding = 10;
// The relay menu opens this many pixels left of the point where the relay lamp was pressed.
constexpr int kRelayMenuShift = 32;

// The settings are written only while the store is open (it is while the main window
// lives); a window without one keeps its state to itself.
template <typename Setting, typename Value>
void Save(const Setting& setting, Value value) {
    // Without a store the value is dropped, so the window still works, but it forgets its state on
    // close.
    if (TFastIniFile* store = Settings()) {
        Write(*store, setting, value);
    }
}

// Both branches of the conditional must share a type, so each setting's `defaultValue` has the
// type `Read` returns for it.
template <typename Setting>
auto Load(const Setting& setting) {
    const TFastIniFile* store = Settings();
    return store != nullptr ? Read(*store, setting) : setting.defaultValue;
}

// The key under the station's section that holds a relay's "by schedule" flag, e.g. relay 2 gives
// "Rele2"; `ShowRelayFlags` reads it.
std::string RelayKey(int relay) {
    return "Rele" + std::to_string(relay);
}

// A minimum width of 1 lets the layout shrink the label below its text's width instead of the text
// widening the line.
QLabel* StatusPart(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMinimumWidth(1);
    return label;
}

// A status line of two parts, the first as wide as `firstWidth`.
QWidget* StatusLine(QWidget* parent, std::array<QLabel*, 2>& parts, int firstWidth) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (QLabel*& part : parts) {
        part = StatusPart(line);
    }
    parts[0]->setMinimumWidth(firstWidth);
    layout->addWidget(parts[0]);
    layout->addWidget(parts[1], 1);
    return line;
}

// The icon and, for whoever reads the list, which of the three it is.
QListWidgetItem* ListItem(ListIcon icon, const QString& caption) {
    auto* item = new QListWidgetItem(ListIconOf(icon), caption);
    item->setData(TFormLbs::kIconRole, static_cast<int>(icon));
    return item;
}

// Changes the icon and the role together, so the role always matches what the item shows.
void SetIcon(QListWidgetItem& item, ListIcon icon) {
    item.setIcon(ListIconOf(icon));
    item.setData(TFormLbs::kIconRole, static_cast<int>(icon));
}

}  // namespace

// The build order matters. The menus attach to the list, relay panel, top bar, meter list and
// grid, so they come after the panels. The status bar is appended to this window's layout, so it
// comes after that layout exists.
TFormLbs::TFormLbs(Host host) : QWidget(nullptr, Qt::Window), host_(std::move(host)) {
    setObjectName("FormLbs");
    setWindowTitle(kCaption);
    // Closing destroys the window, so `closeEvent` is the last point where its state can be saved.
    setAttribute(Qt::WA_DeleteOnClose);
    // Painted a frame at a time, however fast the traffic changes it.
    views::PaintPacer::Of(*this);
    resize(kDesignWidth, kDesignHeight);
    BuildTopBar();
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->addWidget(BuildLeftPanel());
    splitter_->addWidget(BuildRightPanel());
    // Extra width from resizing goes to the station list, while the right panel keeps its width;
    // that width is the one saved on close.
    splitter_->setStretchFactor(0, 1);
    splitter_->setChildrenCollapsible(false);
    splitter_->setSizes({kDesignListWidth, kDesignRightWidth});
    BuildMenus();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topBar_);
    layout->addWidget(splitter_, 1);
    BuildStatusBar();
    // Starts with no station: lamps unknown, schedule controls hidden and meter views empty.
    ShowNoStation();

    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &TFormLbs::Tick);
    timer_.start();
}

TFormLbs::~TFormLbs() = default;

void TFormLbs::BuildTopBar() {
    topBar_ = new QWidget(this);
    refreshButton_ = new QPushButton("Обновить", topBar_);
    refreshButton_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    autoRefresh_ = new QCheckBox("Автообновление", topBar_);
    autoSeconds_ = new QSpinBox(topBar_);
    autoSeconds_->setRange(kMinAutoSeconds, kMaxAutoSeconds);
    // The built-in default only holds until `showEvent` loads the saved period.
    autoSeconds_->setValue(settings::kLbsAutoPeriod.defaultValue);
    auto* layout = new QHBoxLayout(topBar_);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->addWidget(refreshButton_);
    layout->addSpacing(12);
    layout->addWidget(autoRefresh_);
    layout->addWidget(autoSeconds_);
    layout->addWidget(new QLabel("сек", topBar_));
    layout->addStretch(1);
    // The button rebuilds the list on demand, as auto-refresh does every few seconds.
    connect(refreshButton_, &QPushButton::clicked, this, &TFormLbs::RefreshList);
}

QWidget* TFormLbs::BuildLeftPanel() {
    auto* panel = new QWidget(this);
    auto* heading = new QLabel("Базовые станции", panel);
    heading->setAlignment(Qt::AlignCenter);
    heading->setFrameShape(QFrame::StyledPanel);
    stationList_ = new QListWidget(panel);
    stationList_->setIconSize(QSize(16, 16));
    stationList_->setSelectionMode(QAbstractItemView::SingleSelection);
    stationList_->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 0, 2);
    layout->setSpacing(2);
    layout->addWidget(heading);
    layout->addWidget(stationList_, 1);
    // `RefreshList` and `SelectStation` block this signal while they change rows, so
    // `StationSelected` runs only for real changes of the current row.
    connect(stationList_, &QListWidget::currentRowChanged, this, [this] { StationSelected(); });
    return panel;
}

QWidget* TFormLbs::BuildRightPanel() {
    rightPanel_ = new QWidget(this);
    auto* layout = new QHBoxLayout(rightPanel_);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(BuildRelayPanel(rightPanel_));
    layout->addWidget(BuildMeterPanel(rightPanel_), 1);
    return rightPanel_;
}

QWidget* TFormLbs::BuildRelayPanel(QWidget* parent) {
    relayPanel_ = new QFrame(parent);
    static_cast<QFrame*>(relayPanel_)->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(relayPanel_);
    grid->setVerticalSpacing(10);
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        // Relays are numbered from 1 and `relays_` is indexed through `Slot`; relay n sits on grid
        // row n-1.
        RelayControls& controls = relays_[Slot(relay)];
        const int row = relay - 1;
        grid->addWidget(new QLabel("Реле " + QString::number(relay), relayPanel_), row, 0);
        controls.indicator = new LbsIndicator(relayPanel_);
        // The lambdas capture the relay number by value, so each lamp commands its own relay.
        controls.indicator->onLeftClick = [this, relay] { ToggleRelay(relay); };
        controls.indicator->onRightPress = [this, relay](QPoint at) { RelayMenuAt(relay, at); };
        grid->addWidget(controls.indicator, row, 1);
        controls.schedule = new QToolButton(relayPanel_);
        controls.schedule->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        controls.schedule->setToolTip("Изменить расписание для реле " + QString::number(relay));
        connect(controls.schedule, &QToolButton::clicked, this,
                [this, relay] { OpenSchedule(relay); });
        grid->addWidget(controls.schedule, row, 2);
        controls.bySchedule = new QCheckBox("По расписанию", relayPanel_);
        connect(controls.bySchedule, &QCheckBox::toggled, this,
                [this, relay](bool on) { BySchedulePicked(relay, on); });
        grid->addWidget(controls.bySchedule, row, 3);
    }
    for (int input = 1; input <= kInputCount; ++input) {
        // Input rows start at kRelayCount + 1. That leaves row kRelayCount empty as the gap sized
        // below.
        const int row = kRelayCount + input;
        grid->addWidget(new QLabel("Вход " + QString::number(input), relayPanel_), row, 0);
        inputs_[Slot(input)] = new LbsIndicator(relayPanel_);
        // Inputs only show state; no click handlers are set on them.
        inputs_[Slot(input)]->setCursor(Qt::ArrowCursor);
        grid->addWidget(inputs_[Slot(input)], row, 1);
    }
    // A gap between the relays and the inputs.
    grid->setRowMinimumHeight(kRelayCount, 12);
    // An empty stretching row after the last input keeps the relays and inputs packed at the top.
    grid->setRowStretch(kRelayCount + kInputCount + 1, 1);
    return relayPanel_;
}

QWidget* TFormLbs::BuildMeterPanel(QWidget* parent) {
    auto* box = new QGroupBox("Электросчётчики", parent);
    meterList_ = new QListWidget(box);
    meterList_->setIconSize(QSize(16, 16));
    meterList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The meter list is at most about six text lines tall, so the grid keeps the rest of the box.
    meterList_->setMaximumHeight(fontMetrics().height() * 6);
    // The grid's numbers use the system's decimal separator, and so do its exports.
    gridModel_ = new MeterGridModel(this, SystemDecimalSeparator());
    grid_ = new QTableView(box);
    grid_->setModel(gridModel_);
    grid_->setItemDelegate(new views::GridCellDelegate(grid_));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setWordWrap(false);
    grid_->setCornerButtonEnabled(false);
    const int rowHeight = views::GridRowHeight(font());
    // Lowering the minimum section size lets rows be as short as `GridRowHeight` gives, below the
    // header's own minimum.
    grid_->verticalHeader()->setMinimumSectionSize(1);
    grid_->verticalHeader()->setDefaultSectionSize(rowHeight);
    grid_->horizontalHeader()->setMinimumSectionSize(1);
    // The caption column fits the widest caption once. Value columns start at kMinValueWidth and
    // are refit to each meter's texts in `FitValueColumns`.
    const int firstWidth = fontMetrics().horizontalAdvance(Q(MeterGridWidestCaption()));
    grid_->setColumnWidth(0, firstWidth + kCaptionMargin);
    for (int column = 1; column < kMeterGridColumns; ++column) {
        grid_->setColumnWidth(column, kMinValueWidth);
    }
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(meterList_);
    layout->addWidget(StatusLine(box, meterStatus_, 160));
    layout->addWidget(grid_, 1);
    layout->addWidget(StatusLine(box, gridStatus_, 200));
    connect(meterList_, &QListWidget::currentRowChanged, this, [this] { ShowMeterDetails(); });
    // A clicked cell's value name and time go to the lower status line.
    connect(grid_, &QTableView::clicked, this,
            [this](const QModelIndex& index) { ShowCellName(index.row(), index.column()); });
    return box;
}

void TFormLbs::BuildMenus() {
    stationMenu = new QMenu(this);
    addToMapItem = stationMenu->addAction("Добавить БС на карту", this, &TFormLbs::AddStationToMap);
    stationMenu->addSeparator();
    copyStationItem =
        stationMenu->addAction("Копировать номер", this, &TFormLbs::CopyStationNumber);
    stationMenu->addSeparator();
    onTopItem = stationMenu->addAction("Поверх других окон");
    onTopItem->setCheckable(true);
    connect(onTopItem, &QAction::toggled, this, &TFormLbs::SetStayOnTop);
    // One station menu serves three widgets; each maps the click point from its own coordinates,
    // so the menu opens under the cursor.
    for (QWidget* carrier : {static_cast<QWidget*>(stationList_), relayPanel_, topBar_}) {
        carrier->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(
            carrier, &QWidget::customContextMenuRequested, this,
            [this, carrier](const QPoint& at) { stationMenu->popup(carrier->mapToGlobal(at)); });
    }

    meterMenu = new QMenu(this);
    notConnectedItem =
        meterMenu->addAction("Электросчётчик не подключён", this, &TFormLbs::MarkMeterNotConnected);
    meterMenu->addSeparator();
    copyMeterItem = meterMenu->addAction("Копировать номер", this, &TFormLbs::CopyMeterNumber);
    // `SelectedMeter` returns a row only when `selected_` is set and the row is within its meter
    // count, so the indexing below stays in range.
    meterHistoryItem = meterMenu->addAction("История ...", this, [this] {
        const int row = SelectedMeter();
        if (row >= 0 && host_.openMeterHistory) {
            host_.openMeterHistory(*selected_,
                                   selected_->meters[static_cast<std::size_t>(row)].Name());
        }
    });
    meterList_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(meterList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The enabled states are set at each popup from the selection at that moment.
        notConnectedItem->setEnabled(SelectedMeter() >= 0);
        meterHistoryItem->setEnabled(SelectedMeter() >= 0 && host_.openMeterHistory);
        meterMenu->popup(meterList_->viewport()->mapToGlobal(at));
    });

    gridMenu = new QMenu(this);
    // Each action is also added to the grid, so its shortcut works while the grid or a child has
    // focus and nowhere else in the window.
    const auto gridItem = [this](const QString& caption, const QKeySequence& keys, auto slot) {
        QAction* action = gridMenu->addAction(caption, this, slot);
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        grid_->addAction(action);
        return action;
    };
    copyCellItem =
        gridItem("Копировать", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopyGridCell(); });
    gridMenu->addSeparator();
    // True asks `ExportGrid` for CSV, false for plain text.
    exportCsvItem = gridItem("Экспорт в документ Microsoft Excel",
                             QKeySequence(Qt::CTRL | Qt::Key_E), [this] { ExportMeterGrid(true); });
    exportTextItem = gridItem("Экспорт в TXT файл", QKeySequence(Qt::CTRL | Qt::Key_T),
                              [this] { ExportMeterGrid(false); });
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { gridMenu->popup(grid_->viewport()->mapToGlobal(at)); });

    // Both relay actions act on the station and relay noted when the menu opened (`menuStation_`,
    // `menuRelay_`), not on the current selection.
    relayMenu = new QMenu(this);
    relayOffItem = relayMenu->addAction("Выключить реле");
    relayOnItem = relayMenu->addAction("Включить реле");
    connect(relayOffItem, &QAction::triggered, this, [this] { SwitchRelay(menuRelay_, false); });
    connect(relayOnItem, &QAction::triggered, this, [this] { SwitchRelay(menuRelay_, true); });
}

void TFormLbs::BuildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setSizeGripEnabled(true);
    // Only the last part stretches. Part 0 holds the station count, and parts 1 to 3 hold the
    // picked station's number, state and last message time.
    for (std::size_t part = 0; part < status_.size(); ++part) {
        status_[part] = new QLabel(bar);
        bar->addWidget(status_[part], part + 1 == status_.size() ? 1 : 0);
    }
    status_[0]->setMinimumWidth(150);
    status_[1]->setMinimumWidth(110);
    status_[2]->setMinimumWidth(120);
    // `layout()` is the column built in the constructor, so the bar goes below the splitter.
    layout()->addWidget(bar);
}

QString TFormLbs::StatusText(int part) const {
    return status_[static_cast<std::size_t>(part)]->text();
}

QString TFormLbs::MeterStatusText(int part) const {
    return meterStatus_[static_cast<std::size_t>(part)]->text();
}

QString TFormLbs::GridStatusText(int part) const {
    return gridStatus_[static_cast<std::size_t>(part)]->text();
}

// Uses the map's name for the station, looked up by its upper-case id, when the callback exists
// and gives a non-empty name; otherwise uses the id text.
QString TFormLbs::StationCaption(const LORA_BASE_STATION& station) const {
    if (host_.mapLocation) {
        const std::string location = host_.mapLocation(station.IdUpperText());
        if (!location.empty()) {
            return Q(location);
        }
    }
    return Q(station.IdText());
}

// Sorts, then rebuilds both lists. The meter list is cleared first with signals blocked, and
// `ShowMeterDetails` then finds no meter row, so the grid empties instead of showing a meter of a
// row that no longer matches.
void TFormLbs::RefreshList() {
    LORA_BASE_STATION_LIST& stations = host_.stations;
    stations.Sort();
    // The selection follows its station, wherever the sort put it.
    LORA_BASE_STATION* const wasSelected = selected_;
    const int stationRow = stationList_->currentRow();
    const int meterRow = meterList_->currentRow();
    {
        const QSignalBlocker quiet(meterList_);
        meterList_->clear();
    }
    ShowMeterDetails();

    {
        const QSignalBlocker quiet(stationList_);
        stationList_->clear();
        for (std::size_t i = 0; i < stations.Count(); ++i) {
            const LORA_BASE_STATION& station = *stations.Item(i);
            stationList_->addItem(ListItem(StationIcon(station), StationCaption(station)));
        }
    }
    // For example, if the picked station was on row 3 and the sort moved it to row 0, row is 0. If
    // the station is no longer listed, `IndexOf` gives a negative value and the old row number is
    // used instead.
    std::ptrdiff_t row = wasSelected != nullptr ? stations.IndexOf(wasSelected) : -1;
    if (row < 0) {
        row = stationRow;
    }
    if (row >= 0 && row < stationList_->count()) {
        // The list was cleared, so its current row is -1 and this always changes it. The unblocked
        // signal then runs `StationSelected`, which rebuilds the meter list before the old meter
        // row is put back.
        stationList_->setCurrentRow(static_cast<int>(row));
        if (meterRow >= 0 && meterRow < meterList_->count()) {
            meterList_->setCurrentRow(meterRow);
        }
    } else {
        // No row to select: `ShowDetails` then falls back to `ShowNoStation`.
        selected_ = nullptr;
        ShowDetails();
    }
    status_[0]->setText("Базовых станций: " + QString::number(stations.Count()));
}

// Called on each update of a station. When the counts differ the rows no longer match the
// stations, so only a delayed rebuild is asked for.
void TFormLbs::StationChanged(LORA_BASE_STATION& station) {
    if (host_.stations.Count() != static_cast<std::size_t>(stationList_->count())) {
        // A new station: listed at the second tick after its first message, however many
        // messages it sends meanwhile.
        if (refreshCountdown_ == 0) {
            refreshCountdown_ = kNewStationTicks;
        }
        return;
    }
    // With equal counts, the rows are taken to follow the stations' order from the last
    // `RefreshList`, so the station's index is its row.
    const std::ptrdiff_t index = host_.stations.IndexOf(&station);
    if (QListWidgetItem* item = stationList_->item(static_cast<int>(index))) {
        SetIcon(*item, StationIcon(station));
    }
    if (&station == selected_) {
        ShowDetails();
    }
}

// Returns false for an unknown id. A station found but beyond the listed rows has arrived since
// the last rebuild, so the list is rebuilt first.
bool TFormLbs::SelectStation(std::string_view idText) {
    LORA_BASE_STATION* station = host_.stations.FindByText(idText);
    if (station == nullptr) {
        return false;
    }
    if (host_.stations.IndexOf(station) >= stationList_->count()) {
        RefreshList();
    }
    const auto row = static_cast<int>(host_.stations.IndexOf(station));
    {
        // The signal is blocked so that `selected_` and `ShowDetails` are set once here, not also
        // through `StationSelected`.
        const QSignalBlocker quiet(stationList_);
        stationList_->setCurrentRow(row);
    }
    stationList_->scrollToItem(stationList_->item(row));
    selected_ = station;
    ShowDetails();
    return true;
}

// Each tick advances the auto-refresh count. For example, with a period of 5 the list is rebuilt
// on every fifth tick. Unchecking resets the count, so checking again starts from zero.
void TFormLbs::Tick() {
    if (autoRefresh_->isChecked()) {
        if (++autoTicks_ >= autoSeconds_->value()) {
            autoTicks_ = 0;
            RefreshList();
        }
    } else {
        autoTicks_ = 0;
    }
    // The countdown from `StationChanged` rebuilds the list when it drops from 1 to 0; at 0 it is
    // idle.
    if (refreshCountdown_ > 0 && --refreshCountdown_ == 0) {
        RefreshList();
    }
}

void TFormLbs::StationSelected() {
    const int row = stationList_->currentRow();
    // A negative row, as when the list is empty, leaves no station picked.
    selected_ = row >= 0 ? host_.stations.Item(static_cast<std::size_t>(row)) : nullptr;
    ShowDetails();
}

// The schedule controls stay hidden until `ShowRelayFlags` shows them for a picked station. Status
// part 0, the station count, is kept.
void TFormLbs::ShowNoStation() {
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        RelayControls& controls = relays_[Slot(relay)];
        controls.indicator->SetLook({Lamp::Unknown, kUnavailableHint});
        controls.schedule->hide();
        controls.bySchedule->hide();
    }
    for (LbsIndicator* input : inputs_) {
        input->SetLook({});
    }
    {
        // Blocked so that clearing does not run `ShowMeterDetails` here as well as just below.
        const QSignalBlocker quiet(meterList_);
        meterList_->clear();
    }
    ShowMeterDetails();
    for (std::size_t part = 1; part < status_.size(); ++part) {
        status_[part]->clear();
    }
}

void TFormLbs::ShowDetails() {
    if (selected_ == nullptr) {
        ShowNoStation();
        return;
    }
    const LORA_BASE_STATION& station = *selected_;
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        relays_[Slot(relay)].indicator->SetLook(RelayLook(station, relay));
    }
    for (int input = 1; input <= kInputCount; ++input) {
        inputs_[Slot(input)]->SetLook(InputLook(station, input));
    }
    ShowMeters();
    status_[1]->setText(Q(StationNumberText(station)));
    status_[2]->setText(Q(StationStateText(station)));
    status_[3]->setText(Q(MessageAtText(station.statusTime)));
    ShowRelayFlags();
}

// Rebuilds the meter list and keeps the same row number if it still exists. For example, a
// remembered row 2 with only 2 meters now leaves no meter selected. Signals are blocked, so
// `ShowMeterDetails` runs once, at the end.
void TFormLbs::ShowMeters() {
    const LORA_BASE_STATION& station = *selected_;
    const int remembered = meterList_->currentRow();
    const std::size_t count = MeterCount(station);
    {
        const QSignalBlocker quiet(meterList_);
        meterList_->clear();
        for (std::size_t i = 0; i < count; ++i) {
            const LBS_METER& meter = station.meters[i];
            meterList_->addItem(ListItem(MeterIcon(station, meter), Q(meter.Name())));
        }
        if (remembered >= 0 && static_cast<std::size_t>(remembered) < count) {
            meterList_->setCurrentRow(remembered);
        }
    }
    ShowMeterDetails();
}

// Returns -1 with no station, or when the list row is beyond the station's meter count.
int TFormLbs::SelectedMeter() const {
    if (selected_ == nullptr) {
        return -1;
    }
    const int row = meterList_->currentRow();
    return row >= 0 && static_cast<std::size_t>(row) < MeterCount(*selected_) ? row : -1;
}

// Narrows `SelectedMeter` further: returns null when `MeterAvailable` rejects the meter, so the
// grid and cell names show nothing for it.
const LBS_METER* TFormLbs::AvailableMeter() const {
    const int row = SelectedMeter();
    if (row < 0) {
        return nullptr;
    }
    const LBS_METER& meter = selected_->meters[static_cast<std::size_t>(row)];
    return MeterAvailable(*selected_, meter) ? &meter : nullptr;
}

void TFormLbs::ShowMeterDetails() {
    for (QLabel* part : meterStatus_) {
        part->clear();
    }
    for (QLabel* part : gridStatus_) {
        part->clear();
    }
    const LBS_METER* meter = AvailableMeter();
    // Worked out before `SetMeter` replaces the model's meter, so it compares against the meter
    // shown until now.
    const bool sameMeter = meter != nullptr && meter == gridModel_->Meter();
    gridModel_->SetMeter(meter);
    if (meter != nullptr) {
        meterStatus_[0]->setText("S/N: " + Q(meter->Name()));
        meterStatus_[1]->setText(Q(MessageAtText(meter->qualityTime)));
        FitValueColumns();
    }
    // The station reports every few seconds: the value the operator clicked stays named,
    // with its newest time, for as long as its meter stays selected.
    const QModelIndex current = grid_->currentIndex();
    if (sameMeter && current.isValid()) {
        ShowCellName(current.row(), current.column());
    }
}

// Each value column gets its widest text plus kValuePadding, but never less than kMinValueWidth.
// For example, 50 px gives max(60, 64) = 64, and 80 px gives 90.
void TFormLbs::FitValueColumns() {
    const QFontMetrics metrics(grid_->font());
    for (int column = 1; column < kMeterGridColumns; ++column) {
        int widest = 0;
        for (int row = 0; row < kMeterGridRows; ++row) {
            widest = std::max(widest, metrics.horizontalAdvance(gridModel_->Text(row, column)));
        }
        grid_->setColumnWidth(column, std::max(widest + kValuePadding, kMinValueWidth));
    }
}

void TFormLbs::ShowRelayFlags() {
    // `setChecked` below fires `toggled`; this flag keeps `BySchedulePicked` from writing the
    // values being loaded back into the stations.
    settingFlags_ = true;
    const std::string section = selected_->IdText();
    const TFastIniFile* store = Settings();
    // With no store, or no section for the station, every relay's box is shown unchecked.
    const bool stored = store != nullptr && store->SectionExists(section);
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        RelayControls& controls = relays_[Slot(relay)];
        controls.bySchedule->setChecked(stored && store->ReadBool(section, RelayKey(relay), false));
        controls.bySchedule->show();
        controls.schedule->show();
    }
    settingFlags_ = false;
}

void TFormLbs::BySchedulePicked(int relay, bool on) {
    if (settingFlags_ || selected_ == nullptr) {
        return;
    }
    // Only the operator's own ticks get here, and they are written through the station list.
    host_.stations.SetBySchedule(*selected_, relay, on);
}

void TFormLbs::ToggleRelay(int relay) {
    if (selected_ == nullptr) {
        return;
    }
    // Sends the opposite of the last reported state: on gives the off command, off gives the on
    // command.
    const bool on = selected_->outputs[Slot(relay)].state;
    // The lamp changes when the station reports the new state, not here.
    host_.publisher.Publish(RelayCommandTopic(selected_->id, relay),
                            on ? kRelayOffPayload : kRelayOnPayload);
}

void TFormLbs::RelayMenuAt(int relay, QPoint at) {
    menuStation_ = selected_;
    menuRelay_ = relay;
    // Notes the station and relay now, so the menu's later choice goes to them even if the
    // selection changes meanwhile.
    relayMenu->popup(
        relays_[Slot(relay)].indicator->mapToGlobal(QPoint(at.x() - kRelayMenuShift, at.y())));
}

void TFormLbs::SwitchRelay(int relay, bool on) {
    // Does nothing unless a station was noted when the menu opened and the relay is within
    // 1..kRelayCount.
    if (menuStation_ == nullptr || relay < 1 || relay > kRelayCount) {
        return;
    }
    host_.publisher.Publish(RelayCommandTopic(menuStation_->id, relay),
                            on ? kRelayOnPayload : kRelayOffPayload);
}

void TFormLbs::OpenSchedule(int relay) {
    if (selected_ != nullptr && host_.openRelaySchedule) {
        host_.openRelaySchedule(*selected_, relay);
    }
}

void TFormLbs::AddStationToMap() {
    if (selected_ == nullptr) {
        return;
    }
    // The error box shows both when no map callback is set and when the callback refuses the
    // station.
    if (!host_.addToMap || !host_.addToMap(selected_->IdUpperText())) {
        ShowMessage(this, "Карта не открыта...", "Ошибка", MessageKind::Error);
    }
}

void TFormLbs::CopyStationNumber() {
    if (selected_ != nullptr) {
        CopyText(Q(selected_->IdText()));
    }
}

void TFormLbs::CopyMeterNumber() {
    const int row = SelectedMeter();
    if (row >= 0) {
        CopyText(Q(selected_->meters[static_cast<std::size_t>(row)].Name()));
    }
}

void TFormLbs::CopyGridCell() {
    const QModelIndex current = grid_->currentIndex();
    if (current.isValid()) {
        CopyText(gridModel_->Text(current.row(), current.column()));
    }
}

// Takes the texts the grid model gives for every row and column, captions included, so the export
// matches what is shown.
void TFormLbs::ExportMeterGrid(bool csv) {
    GridRows rows;
    for (int row = 0; row < kMeterGridRows; ++row) {
        std::vector<std::string>& cells = rows.emplace_back();
        for (int column = 0; column < kMeterGridColumns; ++column) {
            cells.push_back(S(gridModel_->Text(row, column)));
        }
    }
    app::ExportGrid(this, rows, csv);
}

void TFormLbs::MarkMeterNotConnected() {
    const int row = SelectedMeter();
    if (row < 0) {
        return;
    }
    // Sends the fixed "not connected" payload on the selected meter's quality topic for the picked
    // station.
    host_.publisher.Publish(
        MeterQualityTopic(selected_->id, selected_->meters[static_cast<std::size_t>(row)].Name()),
        kMeterNotConnectedPayload);
}

void TFormLbs::SetStayOnTop(bool on) {
    // Noted before the flag change, so that only a window that was visible is shown again.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the window's flags hides it.
    if (shown) {
        show();
    }
}

void TFormLbs::ShowCellName(int row, int column) {
    for (QLabel* part : gridStatus_) {
        part->clear();
    }
    const LBS_METER* meter = AvailableMeter();
    const std::string_view name = MeterGridValueName(row, column);
    // Cells with no value name, or no available meter, leave both status parts empty.
    if (meter == nullptr || name.empty()) {
        return;
    }
    gridStatus_[0]->setText(Q(name));
    gridStatus_[1]->setText(Q(MessageAtText(MeterGridValueTime(*meter, row, column))));
}

void TFormLbs::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring from minimized. Only the
    // first show from the program loads the settings.
    if (placed_ || event->spontaneous()) {
        return;
    }
    placed_ = true;
    autoRefresh_->setChecked(Load(settings::kLbsAuto));
    // The spin box keeps the period within its bounds.
    autoSeconds_->setValue(Load(settings::kLbsAutoPeriod));
    LoadFormPlacement(*this);
    // For example, a 1200 px total and a saved 980 give the list 220. The list keeps at least 1
    // px, and zero or less keeps the built-in sizes.
    const int right = Load(settings::kLbsPanelRight);
    if (right > 0) {
        const int total = std::max(splitter_->width(), width());
        splitter_->setSizes({std::max(total - right, 1), right});
    }
    // The list is built only after placement, and `showEvent` needs no earlier rebuild.
    RefreshList();
}

void TFormLbs::closeEvent(QCloseEvent* event) {
    // The saves and `onClosed` happen once, even if a close event arrives again. The right panel's
    // width is saved for `showEvent` to restore.
    if (!closed_) {
        closed_ = true;
        timer_.stop();
        Save(settings::kLbsAuto, autoRefresh_->isChecked());
        Save(settings::kLbsAutoPeriod, autoSeconds_->value());
        Save(settings::kLbsPanelRight, rightPanel_->width());
        SaveFormPlacement(*this);
        if (host_.onClosed) {
            host_.onClosed();
        }
    }
    QWidget::closeEvent(event);
}

}  // namespace nocturna::app
