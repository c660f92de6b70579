/*
 * Builds the shared frame of a packet-log window around a PacketGridModel: the grid view, the
 * status panels and the popup menu. Rows are reported one at a time through NoteRow, which records
 * their number and time in statusTimes_ and arms a zero-interval single-shot timer. When the event
 * loop turns, ShowWaitingRows has the model show every waiting row at once and refreshes the
 * panels. A subclass calls BuildMenu before any rows are shown, because ShowWaitingRows reads
 * toLastAction. It calls LayOut to place the widgets and reset the panels.
 */
#include "views/PacketLogWindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/QtText.h"
#include "ui/SharedUi.h"
#include "views/GridWindow.h"
#include "views/PacketModels.h"

namespace nocturna::views {

using app::Q;

// Takes ownership of the model by reparenting it to the window, so the model is deleted with the
// window.
PacketLogWindow::PacketLogWindow(const Design& design, PacketGridModel* model)
    : QWidget(nullptr, Qt::Window), design_(design), grid_(model) {
    // With this attribute the window is deleted after it closes, and the grid model goes with it.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(design.width, design.height);
    // Single shot with no interval: however many NoteRow calls come before the event loop turns,
    // they lead to one ShowWaitingRows.
    showTimer_.setSingleShot(true);
    showTimer_.setInterval(0);
    connect(&showTimer_, &QTimer::timeout, this, &PacketLogWindow::ShowWaitingRows);
    grid_->setParent(this);
    view_ = MakeLogGrid(this, grid_);
    SetInitialWidths(*view_, design.columnAt);
    statusBar_ = MakeStatusPanels(this, design.statusPanels, design.statusPanelWidth, panels_);
}

PacketLogWindow::~PacketLogWindow() = default;

// The view gets stretch 1, so it takes all the height the top bar and status bar leave.
void PacketLogWindow::LayOut(QWidget* topBar) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (topBar != nullptr) {
        layout->addWidget(topBar);
    }
    layout->addWidget(view_, 1);
    layout->addWidget(statusBar_);
    // SetStatus does not check bounds, so the window must have made at least three status panels
    // before this call.
    ResetStatus();
}

void PacketLogWindow::BuildMenu(const std::function<void(QMenu&)>& ownItems) {
    menu_ = new QMenu(this);
    clearAction = AddMenuItem(*this, menu_, "Очистить", {}, [this] { ClearRows(); });
    copyAction = AddMenuItem(*this, menu_, "Копировать", QKeySequence(Qt::CTRL | Qt::Key_C),
                             [this] { CopyCurrentCell(); });
    if (ownItems) {
        ownItems(*menu_);
    }
    menu_->addSeparator();
    QMenu* exportMenu = menu_->addMenu("Экспорт");
    exportCsvAction = AddMenuItem(*this, exportMenu, "Документ Microsoft Excel",
                                  QKeySequence(Qt::CTRL | Qt::Key_E), [this] { ExportRows(true); });
    exportTextAction =
        AddMenuItem(*this, exportMenu, "Текстовый документ", QKeySequence(Qt::CTRL | Qt::Key_T),
                    [this] { ExportRows(false); });
    menu_->addSeparator();
    // No callback is given here; toggles reach SetToLast through the connection below, and the
    // mark starts checked.
    toLastAction = AddMenuItem(*this, menu_, "Перемещать указатель на последний пакет ",
                               QKeySequence(Qt::CTRL | Qt::Key_L), {});
    toLastAction->setCheckable(true);
    toLastAction->setChecked(true);
    connect(toLastAction, &QAction::toggled, this, [this](bool on) { SetToLast(on); });
    menu_->addSeparator();
    onTopAction = menu_->addAction("Поверх других окон");
    onTopAction->setCheckable(true);
    connect(onTopAction, &QAction::toggled, this, [this](bool on) { SetStayOnTop(*this, on); });
    connect(view_, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(view_->viewport()->mapToGlobal(at)); });
}

// An out-of-range panel gives an empty string here, unlike SetStatus, which indexes panels_
// unchecked.
QString PacketLogWindow::StatusText(int panel) const {
    return panel >= 0 && panel < static_cast<int>(panels_.size())
               ? PanelText(*panels_[static_cast<std::size_t>(panel)])
               : QString();
}

// Precondition: panel is below panels_.size().
void PacketLogWindow::SetStatus(int panel, const std::string& text) {
    SetPanelText(*panels_[static_cast<std::size_t>(panel)], Q(text));
}

void PacketLogWindow::ResetStatus() {
    SetStatus(0, TotalPacketsText(0));
    SetStatus(1, std::string(kFirstPacketCaption));
    SetStatus(2, std::string(kLastPacketCaption));
}

void PacketLogWindow::NoteRow(std::uint64_t number, const LocalDateTime& time) {
    statusTimes_.Note(number, time);
    QueueShow();
}

// While a show is already pending, that one timeout also covers this row.
void PacketLogWindow::QueueShow() {
    if (!showTimer_.isActive()) {
        showTimer_.start();
    }
}

void PacketLogWindow::ShowWaitingRows() {
    // Stopped first because ExportRows also calls this directly; the pending timeout then does not
    // fire for rows already shown.
    showTimer_.stop();
    // With nothing waiting, the panels and the current row stay as they are.
    if (!grid_->HasWaiting()) {
        return;
    }
    grid_->ShowWaiting();
    SetStatus(0, TotalPacketsText(ShownTotal()));
    // When a Take call returns nothing, that panel keeps its current text.
    if (const auto first = statusTimes_.TakeFirstText()) {
        SetStatus(1, *first);
    }
    if (const auto last = statusTimes_.TakeLastText()) {
        SetStatus(2, *last);
    }
    if (toLastAction->isChecked()) {
        MoveToNewestRow(*view_, design_.timeColumn);
    }
}

// The status panels are not reset here; the subclass override does that.
void PacketLogWindow::ClearRows() {
    grid_->Clear();
    statusTimes_.Clear();
}

void PacketLogWindow::CopyCurrentCell() {
    // The text comes from the model's Text, not from its display cache, so a cell that has never
    // been painted copies correctly too.
    const QModelIndex current = view_->currentIndex();
    if (current.isValid()) {
        app::CopyText(Q(grid_->Text(current.row(), current.column())));
    }
}

void PacketLogWindow::ExportRows(bool csv) {
    // Shows the rows still waiting first, so the export includes rows that came in this turn of
    // the event loop.
    ShowWaitingRows();
    app::ExportGrid(this, grid_->ExportRows(), csv);
}

}  // namespace nocturna::views
