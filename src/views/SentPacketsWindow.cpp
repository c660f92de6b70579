#include "views/SentPacketsWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include "app/FormPlacement.h"
#include "app/QtText.h"
#include "app/SharedUi.h"
#include "views/GridWindow.h"
#include "views/PacketModels.h"
#include "views/rows/PacketRows.h"

namespace nocturna::views {
namespace {

using app::Q;
using app::S;

constexpr int kDesignWidth = 760;
constexpr int kDesignHeight = 400;
constexpr int kStatusPanels = 3;
constexpr int kStatusPanelWidth = 200;

}  // namespace

TFormSendPackets::TFormSendPackets(Host host)
    : QWidget(nullptr, Qt::Window), host_(std::move(host)) {
    setObjectName("FormSendPackets");
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kDesignWidth, kDesignHeight);
    model_ = new SentPacketsModel(this);
    view_ = MakeLogGrid(this, model_);
    SetInitialWidths(*view_, &SentPacketColumnAt);
    statusBar_ = MakeStatusPanels(this, kStatusPanels, kStatusPanelWidth, panels_);
    QWidget* topBar = BuildTopBar();
    BuildMenu();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topBar);
    layout->addWidget(view_, 1);
    layout->addWidget(statusBar_);
    SetStatus(0, TotalPacketsText(0));
    SetStatus(1, std::string(kFirstPacketCaption));
    SetStatus(2, std::string(kLastPacketCaption));
}

TFormSendPackets::~TFormSendPackets() = default;

QWidget* TFormSendPackets::BuildTopBar() {
    const SerialFilterBar made = MakeSerialFilterBar(this, filter_);
    serialEdit_ = made.serialEdit;
    anyUnit_ = made.anyUnit;
    connect(serialEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { filter_.number = FilterNumber(S(text)); });
    connect(anyUnit_, &QCheckBox::toggled, this, [this](bool on) { filter_.any = on; });
    return made.bar;
}

void TFormSendPackets::BuildMenu() {
    menu_ = new QMenu(this);
    clearAction = AddMenuItem(*this, menu_, "Очистить", {}, [this] { ClearRows(); });
    copyAction = AddMenuItem(*this, menu_, "Копировать", QKeySequence(Qt::CTRL | Qt::Key_C),
                             [this] { CopyCurrentCell(); });
    menu_->addSeparator();
    QMenu* exportMenu = menu_->addMenu("Экспорт");
    exportCsvAction = AddMenuItem(*this, exportMenu, "Документ Microsoft Excel",
                                  QKeySequence(Qt::CTRL | Qt::Key_E), [this] { ExportRows(true); });
    exportTextAction =
        AddMenuItem(*this, exportMenu, "Текстовый документ", QKeySequence(Qt::CTRL | Qt::Key_T),
                    [this] { ExportRows(false); });
    menu_->addSeparator();
    toLastAction = AddMenuItem(*this, menu_, "Перемещать указатель на последний пакет ",
                               QKeySequence(Qt::CTRL | Qt::Key_L), {});
    toLastAction->setCheckable(true);
    toLastAction->setChecked(true);
    connect(toLastAction, &QAction::toggled, this, &TFormSendPackets::SetToLast);
    menu_->addSeparator();
    onTopAction = menu_->addAction("Поверх других окон");
    onTopAction->setCheckable(true);
    connect(onTopAction, &QAction::toggled, this, [this](bool on) { SetStayOnTop(*this, on); });
    connect(view_, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(view_->viewport()->mapToGlobal(at)); });
}

QString TFormSendPackets::StatusText(int panel) const {
    return panel >= 0 && panel < static_cast<int>(panels_.size())
               ? PanelText(*panels_[static_cast<std::size_t>(panel)])
               : QString();
}

void TFormSendPackets::SetStatus(int panel, const std::string& text) {
    SetPanelText(*panels_[static_cast<std::size_t>(panel)], Q(text));
}

void TFormSendPackets::AddRow(const SentPacketRow& row) {
    if (closed_ || !filter_.Passes(row.serial)) {
        return;
    }
    ++total_;
    const auto& entry = model_->Add(row);
    statusTimes_.Note(entry.number, row.time);
    QueueShow();
}

void TFormSendPackets::QueueShow() {
    if (showQueued_) {
        return;
    }
    showQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { ShowWaitingRows(); }, Qt::QueuedConnection);
}

void TFormSendPackets::ShowWaitingRows() {
    showQueued_ = false;
    if (!model_->HasWaiting()) {
        return;
    }
    model_->ShowWaiting();
    SetStatus(0, TotalPacketsText(total_));
    if (const auto first = statusTimes_.TakeFirstText()) {
        SetStatus(1, *first);
    }
    if (const auto last = statusTimes_.TakeLastText()) {
        SetStatus(2, *last);
    }
    if (toLastAction->isChecked()) {
        MoveToNewestRow(*view_, kSentTimeColumn);
    }
}

void TFormSendPackets::ClearRows() {
    model_->Clear();
    statusTimes_.Clear();
}

void TFormSendPackets::CopyCurrentCell() {
    const QModelIndex current = view_->currentIndex();
    if (current.isValid()) {
        app::CopyText(Q(model_->Text(current.row(), current.column())));
    }
}

void TFormSendPackets::ExportRows(bool csv) {
    ShowWaitingRows();
    app::ExportGrid(this, model_->ExportRows(), csv);
}

void TFormSendPackets::SetToLast(bool on) {
    SaveSetting(settings::kSendPacketsToLast, on);
}

void TFormSendPackets::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || restored_) {
        return;  // shown again, not opened
    }
    restored_ = true;
    app::LoadFormPlacement(*this);
    LoadColumnWidths(*view_, settings::kSendPacketsGrid);
    const QSignalBlocker quietMark(toLastAction);
    toLastAction->setChecked(LoadSetting(settings::kSendPacketsToLast));
    filter_.number = SerialFromStored(LoadSetting(settings::kSendPacketsSerNum));
    filter_.any = LoadSetting(settings::kSendPacketsAny);
    const QSignalBlocker quietEdit(serialEdit_);
    const QSignalBlocker quietBox(anyUnit_);
    serialEdit_->setText(QString::number(filter_.number));
    anyUnit_->setChecked(filter_.any);
}

void TFormSendPackets::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        SaveSetting(settings::kSendPacketsSerNum, StoredSerial(filter_.number));
        SaveSetting(settings::kSendPacketsAny, filter_.any);
        SaveColumnWidths(*view_, settings::kSendPacketsGrid);
        app::SaveFormPlacement(*this);
        if (host_.onClosed) {
            host_.onClosed();
        }
    }
    QWidget::closeEvent(event);
}

}  // namespace nocturna::views
