/*
 * A top-level window over a SummaryTableModel that shows a snapshot of the unit registry. The
 * constructor builds the top bar, view, menu and status bar, lays them out, sizes the columns, and
 * starts a 1 s timer. Refresh is the one path that rebuilds the rows, widens the columns, restores
 * the current cell and updates the status labels. It is reached from the button, F5, header
 * presses, AutoTick, and an event posted at the first show. State goes through Load and Save. The
 * first show restores it, and close saves it once, empties the model and notifies the host.
 */
#include "views/SummaryTable.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "storage/NumberText.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "storage/TextCodecs.h"
#include "ui/FormPlacement.h"
#include "ui/QtText.h"
#include "ui/SharedUi.h"
#include "ui/TextDialog.h"
#include "views/GridPainting.h"
#include "views/GridWindow.h"
#include "views/PaintPacer.h"
#include "views/SummaryTableModel.h"
#include "views/TextWidths.h"

namespace nocturna::views {
namespace {

using app::Q;
using app::S;

// The timer ticks once a second; AutoTick counts the ticks against the spin box's seconds.
constexpr int kTickMs = 1000;
// The upper bound of the auto-refresh period is one day in seconds.
constexpr int kMaxAutoSeconds = 86400;
constexpr int kDesignWidth = 980;
constexpr int kDesignHeight = 520;
constexpr const char* kCaption = "Сводная таблица БУС";
constexpr const char* kRefreshHint = "Обновить";

// The settings keys are written only while the store is open (it is, while the main
// window lives; a table without one keeps its state to itself).
template <typename Setting, typename Value>
void Save(const Setting& setting, Value value) {
    if (TFastIniFile* store = Settings()) {
        Write(*store, setting, value);
    }
}

// Without a store the setting's default is returned, so the window still starts with usable
// values.
template <typename Setting>
auto Load(const Setting& setting) {
    const TFastIniFile* store = Settings();
    return store != nullptr ? Read(*store, setting) : setting.defaultValue;
}

}  // namespace

// A null parent with Qt::Window makes this a top-level window. WA_DeleteOnClose means the close
// path is also its end.
TFormBusTable::TFormBusTable(BUS_LORA_LIST& registry, Host host)
    : QWidget(nullptr, Qt::Window), host_(std::move(host)) {
    setObjectName("FormBusTable");
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    // Painted a frame at a time, however fast the traffic changes it.
    PaintPacer::Of(*this);
    resize(kDesignWidth, kDesignHeight);
    // The model is made before BuildView and BuildMenu because both read it: the view binds it,
    // and the colour action takes its state.
    model_ = new SummaryTableModel(this, registry);
    model_->SetDecimalSeparator(SystemDecimalSeparator());
    // The sort comes from settings before any fill, so the first Refresh already uses it.
    model_->SetSort(SummarySort{Load(settings::kBusTableSortCol), Load(settings::kBusTableSortUp)});
    model_->SetAlarmPeriod(Load(settings::kBusTableAlarmPeriod));

    BuildTopBar();
    BuildView();
    BuildMenu();
    BuildStatus();
    // Only the view gets stretch 1, so the bars keep their natural heights when the window is
    // resized.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topBar_);
    layout->addWidget(view_, 1);
    layout->addWidget(statusBar_);
    SetInitialWidths();
    ShowSortMark();

    // The timer runs from construction onwards; AutoTick itself checks the checkbox.
    autoTimer_.setInterval(kTickMs);
    connect(&autoTimer_, &QTimer::timeout, this, &TFormBusTable::AutoTick);
    autoTimer_.start();
}

TFormBusTable::~TFormBusTable() = default;

void TFormBusTable::BuildTopBar() {
    topBar_ = new QWidget(this);
    QWidget* bar = topBar_;
    refreshButton_ = new QToolButton(bar);
    refreshButton_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    refreshButton_->setToolTip(kRefreshHint);
    refreshButton_->setAutoRaise(true);
    autoRefresh_ = new QCheckBox("Автообновление", bar);
    autoSeconds_ = new QSpinBox(bar);
    // The minimum of 1 keeps AutoTick's comparison meaningful. With 5, the fifth tick refreshes
    // and resets the count.
    autoSeconds_->setRange(1, kMaxAutoSeconds);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(refreshButton_);
    layout->addSpacing(8);
    layout->addWidget(autoRefresh_);
    layout->addWidget(autoSeconds_);
    layout->addWidget(new QLabel("сек", bar));
    layout->addStretch(1);
    connect(refreshButton_, &QToolButton::clicked, this, &TFormBusTable::Refresh);
}

void TFormBusTable::BuildView() {
    view_ = new QTableView(this);
    header_ = new GridHeaderView(view_);
    view_->setHorizontalHeader(header_);
    view_->setModel(model_);
    view_->setItemDelegate(new GridCellDelegate(view_));
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectItems);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->setCornerButtonEnabled(false);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->verticalHeader()->hide();
    // Rows and the header share one fixed height taken from the font.
    const int rowHeight = GridRowHeight(font());
    // A minimum of 1 lets a small default row height apply instead of the header's minimum.
    view_->verticalHeader()->setMinimumSectionSize(1);
    view_->verticalHeader()->setDefaultSectionSize(rowHeight);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    header_->setMinimumSectionSize(1);
    header_->setFixedHeight(rowHeight);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    // A press on a header cell sorts; presses on data rows never do.
    connect(header_, &QHeaderView::sectionPressed, this, &TFormBusTable::HeaderPressed);
    connect(view_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { SelectUnitOfRow(index.row()); });
    // The request comes in viewport coordinates and is mapped to global coordinates for popup.
    connect(view_, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(view_->viewport()->mapToGlobal(at)); });
}

void TFormBusTable::BuildMenu() {
    menu_ = new QMenu(this);
    // Each item goes to its menu and also to the window itself, so its shortcut works without the
    // menu.
    const auto item = [this](QMenu* menu, const QString& caption, const QKeySequence& keys,
                             auto slot) {
        QAction* action = menu->addAction(caption, this, slot);
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
        // The short cuts work wherever the focus is in this window.
        addAction(action);
        return action;
    };
    copyAction = item(menu_, "Копировать", QKeySequence(Qt::CTRL | Qt::Key_C),
                      [this] { CopyCurrentCell(); });
    refreshAction = item(menu_, "Обновить", QKeySequence(Qt::Key_F5), [this] { Refresh(); });
    QMenu* exportMenu = menu_->addMenu("Экспорт");
    // true selects CSV for the Excel item, and false selects plain text.
    exportCsvAction = item(exportMenu, "Документ Microsoft Excel",
                           QKeySequence(Qt::CTRL | Qt::Key_E), [this] { ExportTable(true); });
    exportTextAction = item(exportMenu, "Текстовый документ", QKeySequence(Qt::CTRL | Qt::Key_T),
                            [this] { ExportTable(false); });
    menu_->addSeparator();
    setTimeAction = item(menu_, "Установить время  в БУС", QKeySequence(Qt::Key_F12),
                         [this] { SetTimeOfCurrentRow(); });
    menu_->addSeparator();
    alarmPeriodAction = menu_->addAction("Аварийный период", this, [this] { AskAlarmPeriod(); });
    menu_->addSeparator();
    colourAction = menu_->addAction("Цветовая раскраска");
    colourAction->setCheckable(true);
    // The starting mark follows the model. The first show then sets it from settings, and toggled
    // passes that on to the model.
    colourAction->setChecked(model_->UsesColour());
    connect(colourAction, &QAction::toggled, this, [this](bool on) {
        model_->SetUseColour(on);
        view_->viewport()->update();
    });
    menu_->addSeparator();
    onTopAction = menu_->addAction("Поверх других окон");
    onTopAction->setCheckable(true);
    connect(onTopAction, &QAction::toggled, this, &TFormBusTable::SetStayOnTop);
}

void TFormBusTable::BuildStatus() {
    statusBar_ = new QStatusBar(this);
    QStatusBar* bar = statusBar_;
    bar->setSizeGripEnabled(true);
    unitsStatus_ = new QLabel(bar);
    clockStatus_ = new QLabel(bar);
    // The units label keeps a minimum width, and the clock label takes the rest of the bar.
    unitsStatus_->setMinimumWidth(200);
    bar->addWidget(unitsStatus_);
    bar->addWidget(clockStatus_, 1);
}

// Panel 0 is the units count; any other number gives the clock errors text.
QString TFormBusTable::StatusText(int panel) const {
    return panel == 0 ? unitsStatus_->text() : clockStatus_->text();
}

// Each column starts at the exact width of its sample text.
void TFormBusTable::SetInitialWidths() {
    const TextWidths widths(view_->font());
    for (int column = 0; column < kSummaryColumnCount; ++column) {
        header_->resizeSection(column, widths.ExactWidth(SummaryColumnAt(column).widthSample));
    }
}

// Columns with growMargin 0 are left alone. For example, a widest text of 80 px with a margin of 8
// wants 88, so a 70 px column becomes 88.
void TFormBusTable::WidenColumns() {
    TextWidths widths(view_->font());
    const std::vector<int> widest =
        model_->WidestTexts([&widths](std::string_view text) { return widths.Width(text); });
    for (int column = 0; column < kSummaryColumnCount; ++column) {
        const int margin = SummaryColumnAt(column).growMargin;
        const int wanted = widest[static_cast<std::size_t>(column)] + margin;
        // Columns grow to their widest text and are never narrowed.
        if (margin > 0 && wanted > header_->sectionSize(column)) {
            header_->resizeSection(column, wanted);
        }
    }
}

// A stored column outside the table, such as -1, shows no sort mark.
void TFormBusTable::ShowSortMark() {
    const SummarySort& sort = model_->Sort();
    if (sort.column >= 0 && sort.column < kSummaryColumnCount) {
        header_->SetSortMark(sort.column, sort.ascending);
    } else {
        header_->ClearSortMark();
    }
}

// The current cell is remembered by row and column index, not by unit. After a re-sort the same
// row index may show a different unit. With no current cell, the serial column is used.
void TFormBusTable::Refresh() {
    const QModelIndex current = view_->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    const int column = current.isValid() ? current.column() : kSerialColumn;
    // Without a now callback the ages are computed against 0.
    model_->Refresh(host_.now ? host_.now() : 0);
    WidenColumns();
    // If the table now has fewer rows, no cell is made current.
    if (row >= 0 && row < model_->rowCount()) {
        view_->setCurrentIndex(model_->index(row, column));
    }
    unitsStatus_->setText("ВСЕГО БУС: " + QString::number(model_->rowCount()));
    clockStatus_->setText("Ошибка времени: " + QString::number(model_->ClockErrors()));
}

// Unticking resets the count, so ticking the box again waits a full period.
void TFormBusTable::AutoTick() {
    if (!autoRefresh_->isChecked()) {
        autoTicks_ = 0;
        return;
    }
    // The spin box value is read on each tick, so a changed period takes effect at once.
    if (++autoTicks_ >= autoSeconds_->value()) {
        autoTicks_ = 0;
        Refresh();
    }
}

// The same column flips the direction; a new column starts ascending.
void TFormBusTable::HeaderPressed(int column) {
    SummarySort sort = model_->Sort();
    if (column == sort.column) {
        sort.ascending = !sort.ascending;
    } else {
        sort = SummarySort{column, true};
    }
    model_->SetSort(sort);
    // Only the column is saved here; the direction is saved when the window closes.
    Save(settings::kBusTableSortCol, sort.column);
    ShowSortMark();
    Refresh();
    view_->viewport()->update();
}

// The copied text is what the cell shows, including the row-number column.
void TFormBusTable::CopyCurrentCell() {
    const QModelIndex current = view_->currentIndex();
    if (current.isValid()) {
        app::CopyText(Q(model_->Text(current.row(), current.column())));
    }
}

void TFormBusTable::ExportTable(bool csv) {
    app::ExportGrid(this, model_->ExportRows(), csv);
}

// For example, "12345" gives 12345, while an empty cell, a negative number or one above the uint32
// range gives 0.
std::uint32_t TFormBusTable::SerialOfRow(int row) const {
    const std::optional<std::int64_t> number = ParseLeadingInt64(model_->Text(row, kSerialColumn));
    if (!number || *number < 0 || *number > std::numeric_limits<std::uint32_t>::max()) {
        return 0;
    }
    return static_cast<std::uint32_t>(*number);
}

void TFormBusTable::SetTimeOfCurrentRow() {
    const QModelIndex current = view_->currentIndex();
    // Nothing is sent without a current cell or a setTime callback.
    if (current.isValid() && host_.setTime) {
        host_.setTime(SerialOfRow(current.row()));
    }
}

void TFormBusTable::SelectUnitOfRow(int row) {
    if (row >= 0 && row < model_->rowCount() && host_.selectUnit) {
        host_.selectUnit(SerialOfRow(row));
    }
}

// AskText returns nothing on cancel, and then the period stays as it was.
void TFormBusTable::AskAlarmPeriod() {
    const auto entry = app::AskText(this, "Аварийный период", "Введите значение, сек",
                                    QString::number(model_->AlarmPeriod()));
    if (!entry) {
        return;
    }
    // The parsed number is stored and saved as is.
    const std::int32_t seconds = ParseLeadingInt(S(*entry));
    model_->SetAlarmPeriod(seconds);
    Save(settings::kBusTableAlarmPeriod, seconds);
    view_->viewport()->update();
}

void TFormBusTable::SetStayOnTop(bool on) {
    // Shown again, not opened: the operator's refresh, colouring, size and row stay.
    views::SetStayOnTop(*this, on);
}

// Only the posted deferred-refresh type is handled here; every other event goes to QWidget.
bool TFormBusTable::event(QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(kDeferredRefreshEvent)) {
        DeferredRefresh();
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// The posted event can arrive after closing has begun. The guard stops a refill of a model that
// has just been cleared.
void TFormBusTable::DeferredRefresh() {
    if (closed_) {
        return;
    }
    Refresh();
    // kNoSerial means the main window has passed no unit, so no row is selected.
    if (currentSerial_ < 0) {
        return;
    }
    // RowOfSerial gives -1 when the unit is not in the table; the selection then stays as Refresh
    // left it.
    const int row = model_->RowOfSerial(static_cast<std::uint32_t>(currentSerial_));
    if (row >= 0) {
        const QModelIndex current = view_->currentIndex();
        const int column = current.isValid() ? current.column() : kSerialColumn;
        view_->setCurrentIndex(model_->index(row, column));
        view_->scrollTo(model_->index(row, column));
    }
}

// Settings are restored here rather than in the constructor, and only on the first non-spontaneous
// show.
void TFormBusTable::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || opened_) {
        return;  // shown again (by the window system, or after a change of its flags)
    }
    opened_ = true;
    autoRefresh_->setChecked(Load(settings::kBusTableAuto));
    autoSeconds_->setValue(Load(settings::kBusTableAutoPeriod));
    // Setting the mark fires toggled, which sets the model's colouring and repaints.
    colourAction->setChecked(Load(settings::kBusTableUseColor));
    app::LoadFormPlacement(*this);
    // The first fill is posted rather than called, so it runs after the show has been processed.
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kDeferredRefreshEvent)));
}

void TFormBusTable::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        // The timer stops first, so no tick can refresh during or after the saving.
        autoTimer_.stop();
        Save(settings::kBusTableAuto, autoRefresh_->isChecked());
        Save(settings::kBusTableAutoPeriod, autoSeconds_->value());
        Save(settings::kBusTableUseColor, colourAction->isChecked());
        Save(settings::kBusTableSortUp, model_->Sort().ascending);
        app::SaveFormPlacement(*this);
        // The model is emptied before the host is told, so the table no longer reads the registry.
        model_->Clear();
        if (host_.onClosed) {
            host_.onClosed();
        }
    }
    QWidget::closeEvent(event);
}

}  // namespace nocturna::views
