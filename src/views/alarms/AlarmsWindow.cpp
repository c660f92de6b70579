/*
 * Top-level alarm window with a toolbar, a table over AlarmTableModel, a popup menu and two status
 * panels. BookChanged asks the frame pacer for a Refresh only when the book's revision differs
 * from the one last shown. Refresh copies the book into the model and keeps the selection and
 * current cell by alarm id. Acknowledging goes through the centre, then refreshes and tells the
 * host; a double click hands the row's unit serial or station ID to the host.
 */
#include "views/alarms/AlarmsWindow.h"

#include <set>

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "alarms/AlarmCentre.h"
#include "storage/NumberText.h"
#include "ui/FormPlacement.h"
#include "ui/QtText.h"
#include "ui/SharedUi.h"
#include "views/GridPainting.h"
#include "views/GridWindow.h"
#include "views/PaintPacer.h"
#include "views/TextWidths.h"
#include "views/alarms/AlarmTableModel.h"

namespace nocturna::views {
namespace {

using app::Q;

constexpr int kDesignWidth = 980;
constexpr int kDesignHeight = 420;
constexpr const char* kCaption = "Аварии";
constexpr const char* kAllKinds = "Все виды";
// Width samples of the columns, as the summary table sizes its own.
constexpr const char* kWidthSamples[AlarmTableModel::kColumnCount] = {
    "  99999  ",
    "  Датчик температуры  ",
    "  0102030405a6b7c8  ",
    "  Мощность 10,0 Вт ниже нормы (по расписанию уровень 100)  ",
    "  2026-12-17 21:00:00  ",
    "  2026-12-17 21:00:00  ",
    "  2026-12-17 21:00:00 operator  "};

}  // namespace

TFormAlarms::TFormAlarms(AlarmCentre& centre, Host host)
    : QWidget(nullptr, Qt::Window), centre_(centre), host_(std::move(host)) {
    setObjectName("FormAlarms");
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kDesignWidth, kDesignHeight);
    // The model comes first because BuildView hands it to the table and the filter handler in
    // BuildTopBar calls it.
    model_ = new AlarmTableModel(this);
    BuildTopBar();
    BuildView();
    BuildMenu();
    std::vector<QLabel*> panels;
    statusBar_ = MakeStatusPanels(this, 2, 200, panels);
    // Panel 0 counts active alarms and panel 1 unacknowledged ones, as Refresh and StatusText read
    // them.
    activeStatus_ = panels[0];
    unseenStatus_ = panels[1];
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topBar_);
    layout->addWidget(view_, 1);
    layout->addWidget(statusBar_);
    SetInitialWidths();
    // However many alarms come and go, the list is taken again at most once a frame.
    refreshWork_ = PaintPacer::Of(*this).AddFrameWork([this] { Refresh(); });
}

TFormAlarms::~TFormAlarms() = default;

void TFormAlarms::BuildTopBar() {
    topBar_ = new QWidget(this);
    const auto button = [this](const QString& text, const QString& hint) {
        auto* b = new QToolButton(topBar_);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        return b;
    };
    acknowledgeButton_ = button("Квитировать", "Квитировать выбранные аварии");
    acknowledgeAllButton_ = button("Квитировать все", "Квитировать все аварии");
    kindFilter_ = new QComboBox(topBar_);
    // The first item carries no data, which the filter handler reads as no filter; each kind item
    // keeps its number as data.
    kindFilter_->addItem(kAllKinds);
    for (const AlarmKind kind : kAllAlarmKinds) {
        kindFilter_->addItem(Q(AlarmKindTitle(kind)), static_cast<int>(kind));
    }
    auto* layout = new QHBoxLayout(topBar_);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(acknowledgeButton_);
    layout->addWidget(acknowledgeAllButton_);
    layout->addSpacing(16);
    layout->addWidget(new QLabel("Вид:", topBar_));
    layout->addWidget(kindFilter_);
    layout->addStretch(1);
    connect(acknowledgeButton_, &QToolButton::clicked, this, &TFormAlarms::AcknowledgeSelected);
    connect(acknowledgeAllButton_, &QToolButton::clicked, this, &TFormAlarms::AcknowledgeAll);
    connect(kindFilter_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant kind = kindFilter_->itemData(index);
        // SetKindFilter rebuilds from the copy already held; Refresh then takes the book again and
        // restores the selection by id.
        model_->SetKindFilter(kind.isValid() ? AlarmKindFromNumber(kind.toInt()) : std::nullopt);
        Refresh();
    });
}

void TFormAlarms::BuildView() {
    view_ = new QTableView(this);
    header_ = new GridHeaderView(view_);
    view_->setHorizontalHeader(header_);
    view_->setModel(model_);
    view_->setItemDelegate(new GridCellDelegate(view_));
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->setCornerButtonEnabled(false);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->verticalHeader()->hide();
    const int rowHeight = GridRowHeight(font());
    // A minimum section size of 1 lets the fixed row height from GridRowHeight apply even when it
    // is small.
    view_->verticalHeader()->setMinimumSectionSize(1);
    view_->verticalHeader()->setDefaultSectionSize(rowHeight);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    header_->setMinimumSectionSize(1);
    header_->setFixedHeight(rowHeight);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    header_->setStretchLastSection(true);
    connect(view_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { ShowObjectOfRow(index.row()); });
    connect(view_, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(view_->viewport()->mapToGlobal(at)); });
}

void TFormAlarms::BuildMenu() {
    menu_ = new QMenu(this);
    acknowledgeAction = AddMenuItem(*this, menu_, "Квитировать", QKeySequence(Qt::Key_Space),
                                    [this] { AcknowledgeSelected(); });
    acknowledgeAllAction =
        AddMenuItem(*this, menu_, "Квитировать все", QKeySequence(), [this] { AcknowledgeAll(); });
    menu_->addSeparator();
    showAction = AddMenuItem(*this, menu_, "Показать", QKeySequence(Qt::Key_Return),
                             [this] { ShowObjectOfRow(view_->currentIndex().row()); });
    QMenu* exportMenu = menu_->addMenu("Экспорт");
    exportAction = AddMenuItem(*this, exportMenu, "Документ Microsoft Excel",
                               QKeySequence(Qt::CTRL | Qt::Key_E), [this] { ExportTable(); });
    menu_->addSeparator();
    // This item has no handler of its own; the toggled signal carries the checked state to
    // SetStayOnTop.
    onTopAction = AddMenuItem(*this, menu_, "Поверх других окон", QKeySequence(), {});
    onTopAction->setCheckable(true);
    connect(onTopAction, &QAction::toggled, this, &TFormAlarms::SetStayOnTop);
}

void TFormAlarms::SetInitialWidths() {
    const TextWidths widths(view_->font());
    for (int column = 0; column < AlarmTableModel::kColumnCount; ++column) {
        // ExactWidth lays out each padded sample, e.g. a date and time with two spaces on each
        // side, so each column starts wide enough for its usual text.
        header_->resizeSection(column, widths.ExactWidth(kWidthSamples[column]));
    }
}

QString TFormAlarms::StatusText(int panel) const {
    return PanelText(panel == 0 ? *activeStatus_ : *unseenStatus_);
}

void TFormAlarms::BookChanged() {
    // Many changes before the next frame still give one Refresh.
    if (centre_.Book().Revision() != shownRevision_) {
        PaintPacer::Of(*this).RequestFrameWork(refreshWork_);
    }
}

void TFormAlarms::Refresh() {
    // Once closed, the window takes no more updates, whether from a pending frame or a direct
    // call.
    if (closed_) {
        return;
    }
    // Selection and current cell are saved by alarm id, because the reset in SetAlarms invalidates
    // every row index and rows move as alarms come and go.
    std::set<std::uint64_t> selected;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
        if (const Alarm* alarm = model_->AlarmAt(index.row())) {
            selected.insert(alarm->id);
        }
    }
    const Alarm* current = model_->AlarmAt(view_->currentIndex().row());
    const std::uint64_t currentId = current != nullptr ? current->id : 0;
    // With no current cell the column is -1, so 0 is used instead.
    const int currentColumn = std::max(view_->currentIndex().column(), 0);
    // The revision is recorded together with the alarms taken, so BookChanged compares against
    // what is on screen.
    shownRevision_ = centre_.Book().Revision();
    model_->SetAlarms(centre_.Book().All());
    QItemSelection selection;
    for (const std::uint64_t id : selected) {
        const int row = model_->RowOfId(id);
        // An id no longer shown, such as an alarm removed from the book or hidden by the filter,
        // just drops out of the selection.
        if (row >= 0) {
            selection.select(model_->index(row, 0),
                             model_->index(row, AlarmTableModel::kColumnCount - 1));
        }
    }
    if (const int row = model_->RowOfId(currentId); row >= 0) {
        // NoUpdate moves the current cell without touching the selection; the selection is then
        // replaced as a whole by the saved rows.
        view_->selectionModel()->setCurrentIndex(model_->index(row, currentColumn),
                                                 QItemSelectionModel::NoUpdate);
    }
    view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    SetPanelText(*activeStatus_, "Активных: " + QString::number(centre_.Book().ActiveCount()));
    SetPanelText(*unseenStatus_,
                 "Не квитировано: " + QString::number(centre_.Book().ActiveUnacknowledgedCount()));
}

void TFormAlarms::AcknowledgeSelected() {
    bool any = false;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
        if (const Alarm* alarm = model_->AlarmAt(index.row())) {
            // Acknowledge is called before the ||, so every selected alarm is acknowledged even
            // after an earlier one succeeded.
            any = centre_.Acknowledge(alarm->id, host_.operatorName) || any;
        }
    }
    if (any) {
        Refresh();
        if (host_.onAcknowledged) {
            host_.onAcknowledged();
        }
    }
}

void TFormAlarms::AcknowledgeAll() {
    // With a count of zero, the table and the host are left alone.
    if (centre_.AcknowledgeAll(host_.operatorName) > 0) {
        Refresh();
        if (host_.onAcknowledged) {
            host_.onAcknowledged();
        }
    }
}

void TFormAlarms::ExportTable() {
    app::ExportGrid(this, model_->ExportRows(), true);
}

void TFormAlarms::ShowObjectOfRow(int row) {
    const Alarm* alarm = model_->AlarmAt(row);
    if (alarm == nullptr) {
        return;
    }
    // For unit alarms the object text starts with the unit's serial, and only a parsed positive
    // number is passed on; e.g. an object starting with 1234 selects unit 1234.
    if (IsUnitAlarm(alarm->kind)) {
        const auto serial = ParseLeadingInt64(alarm->object);
        if (serial && *serial > 0 && host_.selectUnit) {
            host_.selectUnit(static_cast<std::uint32_t>(*serial));
        }
    } else if (alarm->kind != AlarmKind::BrokerDown && host_.selectStation) {
        host_.selectStation(alarm->object);
    }
}

void TFormAlarms::SetStayOnTop(bool on) {
    views::SetStayOnTop(*this, on);
}

void TFormAlarms::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore; only the first show from
    // the program loads the placement and refreshes.
    if (event->spontaneous() || opened_) {
        return;
    }
    opened_ = true;
    app::LoadFormPlacement(*this);
    Refresh();
}

void TFormAlarms::closeEvent(QCloseEvent* event) {
    // The flag makes the placement save and onClosed happen once, even if close events repeat.
    if (!closed_) {
        closed_ = true;
        app::SaveFormPlacement(*this);
        if (host_.onClosed) {
            host_.onClosed();
        }
    }
    QWidget::closeEvent(event);
}

}  // namespace nocturna::views
