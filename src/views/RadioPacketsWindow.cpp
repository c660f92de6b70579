/*
 * The radio packets window: a PacketLogWindow over a RadioPacketsModel, with a fourth status panel
 * for packets per minute and a menu item for choosing the unit serial. The Host callbacks tickMs,
 * askSerial and onClosed may be empty and are checked before use. The first non-spontaneous show
 * restores placement, column widths and the to-last mark, and starts the minute timer. The first
 * close saves them, stops the timer and tells the host; after that AddPacket ignores rows.
 */
#include "views/RadioPacketsWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/FormPlacement.h"
#include "ui/QtText.h"
#include "ui/SharedUi.h"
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

// The model is created without a parent; the base class reparents it to the window.
TFormRadioPackets::TFormRadioPackets(Host host, const QString& name, std::int64_t serial)
    : PacketLogWindow(Design{.width = kDesignWidth,
                             .height = kDesignHeight,
                             .statusPanels = kStatusPanels,
                             .statusPanelWidth = kStatusPanelWidth,
                             .timeColumn = kRadioTimeColumn,
                             .columnAt = &RadioPacketColumnAt},
                      new RadioPacketsModel(nullptr)),
      host_(std::move(host)) {
    setObjectName(name);
    // The object name also serves as the settings section that ToLast reads and writes.
    section_ = name.toStdString();
    BuildMenu([this](QMenu& menu) {
        unitAction = AddMenuItem(*this, &menu, "Задать номер БУС ...", {}, [this] { AskUnit(); });
    });
    LayOut(nullptr);
    // kAllUnits keeps the plain caption; any other serial is shown in the title.
    SetUnit(serial, serial != kAllUnits);
    SetStatus(3, std::string(kFlowCaption));
    // Wakes once when the minute is full, not all the minute long; on time to the millisecond.
    flowTimer_.setSingleShot(true);
    flowTimer_.setTimerType(Qt::PreciseTimer);
    connect(&flowTimer_, &QTimer::timeout, this, &TFormRadioPackets::FlowTick);
}

TFormRadioPackets::~TFormRadioPackets() = default;

RadioPacketsModel* TFormRadioPackets::Model() const {
    // Safe to cast because the constructor always gives the base class a RadioPacketsModel.
    return static_cast<RadioPacketsModel*>(Grid());
}

std::uint64_t TFormRadioPackets::ShownTotal() const {
    // The first panel shows the log's Counter, not rowCount, which the model keeps at no more than
    // 1000.
    return Model()->Log().Counter();
}

BoolSetting TFormRadioPackets::ToLast() const {
    return BoolSetting{section_, settings::kRadioPacketsToLast.key,
                       settings::kRadioPacketsToLast.defaultValue};
}

void TFormRadioPackets::SetUnit(std::int64_t serial, bool inCaption) {
    // Example: serial 12 with inCaption gives kUnitCaption followed by "12"; a negative serial
    // gives kCaption.
    serial_ = serial;
    setWindowTitle(inCaption && serial >= 0 ? QString(kUnitCaption) + QString::number(serial)
                                            : QString(kCaption));
}

void TFormRadioPackets::AddPacket(const RadioPacketRow& row) {
    // A closed window may receive rows until it is deleted; these are dropped.
    if (closed_) {
        return;
    }
    const auto& entry = Model()->Add(row);
    flow_.Count();
    NoteRow(entry.number, row.time);
}

void TFormRadioPackets::FlowTick() {
    // Without tickMs this returns before rearming, so the per-minute panel stops updating.
    if (!host_.tickMs) {
        return;
    }
    const std::uint64_t now = host_.tickMs();
    if (const std::optional<std::uint64_t> perMinute = flow_.Check(now)) {
        SetStatus(3, PacketFlowText(*perMinute));
    }
    if (!closed_) {
        // Rearms for the time left in the current minute, as flow_ counts it from now.
        flowTimer_.start(static_cast<int>(flow_.MsToMinute(now)));
    }
}

void TFormRadioPackets::ClearRows() {
    // The base class empties the grid and times; the flow counter and all four panels start over
    // here.
    PacketLogWindow::ClearRows();
    flow_.Reset();
    ResetStatus();
    SetStatus(3, std::string(kFlowCaption));
}

void TFormRadioPackets::AskUnit() {
    if (!host_.askSerial) {
        return;
    }
    // Cancelling leaves the unit and the rows as they were; an accepted serial clears the rows of
    // the previous unit.
    if (const std::optional<std::uint32_t> serial = host_.askSerial(this, kAskTitle)) {
        SetUnit(*serial, true);
        ClearRows();
    }
}

void TFormRadioPackets::SetToLast(bool on) {
    SaveSetting(ToLast(), on);
}

void TFormRadioPackets::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows, such as restoring from the window system, and any show after the first
    // skip the restore step.
    if (event->spontaneous() || restored_) {
        return;  // shown again, not opened
    }
    restored_ = true;
    app::LoadFormPlacement(*this);
    LoadColumnWidths(*view_, settings::kRadioPacketsGrid);
    {
        // Blocks toggled, so loading the mark does not call SetToLast and write the value straight
        // back.
        const QSignalBlocker quiet(toLastAction);
        toLastAction->setChecked(LoadSetting(ToLast()));
    }
    // Without tickMs the flow starts from time 0.
    flow_.Start(host_.tickMs ? host_.tickMs() : 0);
    flowTimer_.start(static_cast<int>(PacketFlow::kMinuteMs));
}

void TFormRadioPackets::closeEvent(QCloseEvent* event) {
    // The guard makes sure a repeated close event saves nothing and notifies the host only once.
    if (!closed_) {
        closed_ = true;
        flowTimer_.stop();
        SaveColumnWidths(*view_, settings::kRadioPacketsGrid);
        app::SaveFormPlacement(*this);
        // The main window erases the section of the first window at its close; the check
        // mark is written again so it survives that.
        SaveSetting(ToLast(), toLastAction->isChecked());
        // The host is told last, after every setting has been saved.
        if (host_.onClosed) {
            host_.onClosed(this);
        }
    }
    QWidget::closeEvent(event);
}

}  // namespace nocturna::views
