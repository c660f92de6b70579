/*
 * A log window for sent packets, built on PacketLogWindow from a fixed design and a
 * SentPacketsModel. Rows arrive through AddRow as a SentPacketsSink. A row is counted and added
 * only while the window is open and its serial passes filter_. The top bar edits filter_ directly.
 * The first non-spontaneous show restores placement, column widths, the to-last mark and the
 * filter. Close saves them once and then tells the host.
 */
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

#include "ui/FormPlacement.h"
#include "ui/QtText.h"
#include "ui/SharedUi.h"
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

// The top bar is built before the menu and then handed to LayOut, so it must exist before the
// layout is made.
TFormSendPackets::TFormSendPackets(Host host)
    : PacketLogWindow(Design{.width = kDesignWidth,
                             .height = kDesignHeight,
                             .statusPanels = kStatusPanels,
                             .statusPanelWidth = kStatusPanelWidth,
                             .timeColumn = kSentTimeColumn,
                             .columnAt = &SentPacketColumnAt},
                      new SentPacketsModel(nullptr)),
      host_(std::move(host)) {
    setObjectName("FormSendPackets");
    setWindowTitle(kCaption);
    QWidget* topBar = BuildTopBar();
    BuildMenu({});
    LayOut(topBar);
}

TFormSendPackets::~TFormSendPackets() = default;

// The cast assumes Grid() returns the SentPacketsModel the constructor passed to the base.
SentPacketsModel* TFormSendPackets::Model() const {
    return static_cast<SentPacketsModel*>(Grid());
}

std::uint64_t TFormSendPackets::ShownTotal() const {
    return total_;
}

QWidget* TFormSendPackets::BuildTopBar() {
    // The bar starts from filter_, and its signals write straight back into it. An edit affects
    // only rows that arrive afterwards; rows already in the grid stay.
    const SerialFilterBar made = MakeSerialFilterBar(this, filter_);
    serialEdit_ = made.serialEdit;
    anyUnit_ = made.anyUnit;
    connect(serialEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { filter_.number = FilterNumber(S(text)); });
    connect(anyUnit_, &QCheckBox::toggled, this, [this](bool on) { filter_.any = on; });
    return made.bar;
}

void TFormSendPackets::AddRow(const SentPacketRow& row) {
    // Once closed_ is set, rows are dropped, so nothing is added after the settings are saved.
    if (closed_ || !filter_.Passes(row.serial)) {
        return;
    }
    // total_ counts every accepted row, however many rows the model itself keeps.
    ++total_;
    const auto& entry = Model()->Add(row);
    NoteRow(entry.number, row.time);
}

void TFormSendPackets::SetToLast(bool on) {
    SaveSetting(settings::kSendPacketsToLast, on);
}

void TFormSendPackets::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first real opening restores state; spontaneous and repeated shows do not.
    if (event->spontaneous() || restored_) {
        return;  // shown again, not opened
    }
    restored_ = true;
    app::LoadFormPlacement(*this);
    LoadColumnWidths(*view_, settings::kSendPacketsGrid);
    // The mark is restored without firing the action's toggled connections.
    const QSignalBlocker quietMark(toLastAction);
    toLastAction->setChecked(LoadSetting(settings::kSendPacketsToLast));
    filter_.number = SerialFromStored(LoadSetting(settings::kSendPacketsSerNum));
    filter_.any = LoadSetting(settings::kSendPacketsAny);
    // filter_ already holds the loaded values, so the blockers keep the edit and the box from
    // writing them back through their lambdas.
    const QSignalBlocker quietEdit(serialEdit_);
    const QSignalBlocker quietBox(anyUnit_);
    serialEdit_->setText(QString::number(filter_.number));
    anyUnit_->setChecked(filter_.any);
}

void TFormSendPackets::closeEvent(QCloseEvent* event) {
    // The guard makes the saving and the host notification happen once, even if closeEvent comes
    // again.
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
