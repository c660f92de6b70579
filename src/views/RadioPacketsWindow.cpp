#include "views/RadioPacketsWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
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

constexpr int kDesignWidth = 780;
constexpr int kDesignHeight = 420;
constexpr int kStatusPanels = 4;
constexpr int kStatusPanelWidth = 170;
constexpr const char* kAskTitle = "Радиопакеты от БУС";

}  // namespace

TFormRadioPackets::TFormRadioPackets(Host host, const QString& name, std::int64_t serial)
    : QWidget(nullptr, Qt::Window), host_(std::move(host)) {
    setObjectName(name);
    section_ = name.toStdString();
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kDesignWidth, kDesignHeight);
    model_ = new RadioPacketsModel(this);
    view_ = MakeLogGrid(this, model_);
    SetInitialWidths(*view_, &RadioPacketColumnAt);
    statusBar_ = MakeStatusPanels(this, kStatusPanels, kStatusPanelWidth, panels_);
    BuildMenu();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_, 1);
    layout->addWidget(statusBar_);
    SetUnit(serial, serial != kAllUnits);
    SetStatus(0, TotalPacketsText(0));
    SetStatus(1, std::string(kFirstPacketCaption));
    SetStatus(2, std::string(kLastPacketCaption));
    SetStatus(3, std::string(kFlowCaption));
    // Wakes once when the minute is full, not all the minute long; on time to the millisecond.
    flowTimer_.setSingleShot(true);
    flowTimer_.setTimerType(Qt::PreciseTimer);
    connect(&flowTimer_, &QTimer::timeout, this, &TFormRadioPackets::FlowTick);
}

TFormRadioPackets::~TFormRadioPackets() = default;

void TFormRadioPackets::BuildMenu() {
    menu_ = new QMenu(this);
    clearAction = AddMenuItem(*this, menu_, "Очистить", {}, [this] { ClearRows(); });
    copyAction = AddMenuItem(*this, menu_, "Копировать", QKeySequence(Qt::CTRL | Qt::Key_C),
                             [this] { CopyCurrentCell(); });
    unitAction = AddMenuItem(*this, menu_, "Задать номер БУС ...", {}, [this] { AskUnit(); });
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
    connect(toLastAction, &QAction::toggled, this, &TFormRadioPackets::SetToLast);
    menu_->addSeparator();
    onTopAction = menu_->addAction("Поверх других окон");
    onTopAction->setCheckable(true);
    connect(onTopAction, &QAction::toggled, this, [this](bool on) { SetStayOnTop(*this, on); });
    connect(view_, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(view_->viewport()->mapToGlobal(at)); });
}

BoolSetting TFormRadioPackets::ToLast() const {
    return BoolSetting{section_, settings::kRadioPacketsToLast.key,
                       settings::kRadioPacketsToLast.defaultValue};
}

QString TFormRadioPackets::StatusText(int panel) const {
    return panel >= 0 && panel < static_cast<int>(panels_.size())
               ? PanelText(*panels_[static_cast<std::size_t>(panel)])
               : QString();
}

void TFormRadioPackets::SetStatus(int panel, const std::string& text) {
    SetPanelText(*panels_[static_cast<std::size_t>(panel)], Q(text));
}

void TFormRadioPackets::SetUnit(std::int64_t serial, bool inCaption) {
    serial_ = serial;
    setWindowTitle(inCaption && serial >= 0 ? QString(kUnitCaption) + QString::number(serial)
                                            : QString(kCaption));
}

void TFormRadioPackets::AddPacket(const RadioPacketRow& row) {
    if (closed_) {
        return;
    }
    const auto& entry = model_->Add(row);
    flow_.Count();
    statusTimes_.Note(entry.number, row.time);
    QueueShow();
}

void TFormRadioPackets::QueueShow() {
    if (showQueued_) {
        return;
    }
    showQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { ShowWaitingRows(); }, Qt::QueuedConnection);
}

void TFormRadioPackets::ShowWaitingRows() {
    showQueued_ = false;
    if (!model_->HasWaiting()) {
        return;
    }
    model_->ShowWaiting();
    SetStatus(0, TotalPacketsText(model_->Log().Counter()));
    if (const auto first = statusTimes_.TakeFirstText()) {
        SetStatus(1, *first);
    }
    if (const auto last = statusTimes_.TakeLastText()) {
        SetStatus(2, *last);
    }
    if (toLastAction->isChecked()) {
        MoveToNewestRow(*view_, kRadioTimeColumn);
    }
}

void TFormRadioPackets::FlowTick() {
    if (!host_.tickMs) {
        return;
    }
    const std::uint64_t now = host_.tickMs();
    if (const std::optional<std::uint64_t> perMinute = flow_.Check(now)) {
        SetStatus(3, PacketFlowText(*perMinute));
    }
    if (!closed_) {
        flowTimer_.start(static_cast<int>(flow_.MsToMinute(now)));
    }
}

void TFormRadioPackets::ClearRows() {
    model_->Clear();
    flow_.Reset();
    statusTimes_.Clear();
    SetStatus(0, TotalPacketsText(0));
    SetStatus(1, std::string(kFirstPacketCaption));
    SetStatus(2, std::string(kLastPacketCaption));
    SetStatus(3, std::string(kFlowCaption));
}

void TFormRadioPackets::CopyCurrentCell() {
    const QModelIndex current = view_->currentIndex();
    if (current.isValid()) {
        app::CopyText(Q(model_->Text(current.row(), current.column())));
    }
}

void TFormRadioPackets::AskUnit() {
    if (!host_.askSerial) {
        return;
    }
    if (const std::optional<std::uint32_t> serial = host_.askSerial(this, kAskTitle)) {
        SetUnit(*serial, true);
        ClearRows();
    }
}

void TFormRadioPackets::ExportRows(bool csv) {
    ShowWaitingRows();
    app::ExportGrid(this, model_->ExportRows(), csv);
}

void TFormRadioPackets::SetToLast(bool on) {
    SaveSetting(ToLast(), on);
}

void TFormRadioPackets::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || restored_) {
        return;  // shown again, not opened
    }
    restored_ = true;
    app::LoadFormPlacement(*this);
    LoadColumnWidths(*view_, settings::kRadioPacketsGrid);
    {
        const QSignalBlocker quiet(toLastAction);
        toLastAction->setChecked(LoadSetting(ToLast()));
    }
    flow_.Start(host_.tickMs ? host_.tickMs() : 0);
    flowTimer_.start(static_cast<int>(PacketFlow::kMinuteMs));
}

void TFormRadioPackets::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        flowTimer_.stop();
        SaveColumnWidths(*view_, settings::kRadioPacketsGrid);
        app::SaveFormPlacement(*this);
        // The main window erases the section of the first window at its close; the check
        // mark is written again so it survives that.
        SaveSetting(ToLast(), toLastAction->isChecked());
        if (host_.onClosed) {
            host_.onClosed(this);
        }
    }
    QWidget::closeEvent(event);
}

}  // namespace nocturna::views
