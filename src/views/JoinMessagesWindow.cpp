/*
 * Builds the join-messages window: a log grid over a JoinModel, a top bar that edits the serial
 * filter, a popup menu and one status panel. history_ holds every record read from the join file
 * plus every join that has come since. ApplyFilter rebuilds the whole model from history_ through
 * filter_, while AddJoin appends just the one passing record. The settings are read at the first
 * non-spontaneous show, which ends in Reload, and are written once, at the first close, which also
 * tells the host. After that close, incoming joins are ignored.
 */
#include "views/JoinMessagesWindow.h"

#include <system_error>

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

#include "device/JoinLog.h"
#include "ui/ConfirmDialog.h"
#include "ui/FormPlacement.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"
#include "ui/SharedUi.h"
#include "views/GridWindow.h"
#include "views/JoinModel.h"
#include "views/rows/JoinRows.h"

namespace nocturna::views {
namespace {

using app::Q;
using app::S;

constexpr int kDesignWidth = 520;
constexpr int kDesignHeight = 420;
constexpr int kStatusPanelWidth = 200;

}  // namespace

TFormJoin::TFormJoin(Host host) : QWidget(nullptr, Qt::Window), host_(std::move(host)) {
    setObjectName("FormJoin");
    setWindowTitle(kCaption);
    // With this attribute the widget is deleted after it closes, so the host must not keep using
    // the pointer once onClosed has run.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kDesignWidth, kDesignHeight);
    model_ = new JoinModel(this);
    view_ = MakeLogGrid(this, model_);
    SetInitialWidths(*view_, &JoinColumnAt);
    // The panel must exist before ShowCount runs at the end of the constructor, because ShowCount
    // writes to panels_.front().
    statusBar_ = MakeStatusPanels(this, 1, kStatusPanelWidth, panels_);
    QWidget* topBar = BuildTopBar();
    // BuildMenu connects to view_'s context-menu signal, so it has to run after the grid is made.
    BuildMenu();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topBar);
    layout->addWidget(view_, 1);
    layout->addWidget(statusBar_);
    ShowCount();
}

TFormJoin::~TFormJoin() = default;

QWidget* TFormJoin::BuildTopBar() {
    const SerialFilterBar made = MakeSerialFilterBar(this, filter_);
    serialEdit_ = made.serialEdit;
    anyUnit_ = made.anyUnit;
    // The number is stored even while "Все БУС" is on. Switching that off later then filters by
    // the latest text; while it is on, a new number changes nothing shown, so no refilter is
    // needed.
    connect(serialEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        filter_.number = FilterNumber(S(text));
        if (!filter_.any) {
            ApplyFilter();
        }
    });
    // Either direction of the switch rebuilds the grid from history_; no file is read.
    connect(anyUnit_, &QCheckBox::toggled, this, [this](bool on) {
        filter_.any = on;
        ApplyFilter();
    });
    return made.bar;
}

void TFormJoin::BuildMenu() {
    menu_ = new QMenu(this);
    onTopAction = menu_->addAction("Поверх других окон");
    onTopAction->setCheckable(true);
    connect(onTopAction, &QAction::toggled, this, [this](bool on) { SetStayOnTop(*this, on); });
    menu_->addSeparator();
    clearAction = menu_->addAction("Очистить", this, [this] { ClearRows(); });
    copyRowAction = menu_->addAction("Копировать строку", this, [this] { CopyCurrentRow(); });
    copyAllAction = menu_->addAction("Копировать всё", this, [this] { CopyAllRows(); });
    menu_->addSeparator();
    QMenu* exportMenu = menu_->addMenu("Экспорт");
    exportCsvAction =
        exportMenu->addAction("Документ Microsoft Excel", this, [this] { ExportRows(true); });
    exportTextAction =
        exportMenu->addAction("Текстовый документ", this, [this] { ExportRows(false); });
    menu_->addSeparator();
    showLastAction = menu_->addAction("Показывать последнюю запись");
    showLastAction->setCheckable(true);
    // This is on by default; showEvent replaces it with the stored setting.
    showLastAction->setChecked(true);
    menu_->addSeparator();
    deleteAction = menu_->addAction("Удалить историю", this, [this] { DeleteHistory(); });
    // The click point comes in viewport coordinates and is mapped to global screen coordinates, so
    // the menu opens under the cursor.
    connect(view_, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(view_->viewport()->mapToGlobal(at)); });
}

QString TFormJoin::StatusText() const {
    return panels_.front()->text();
}

void TFormJoin::ShowCount() {
    // This counts the rows shown, which are the filtered ones, not all of history_.
    panels_.front()->setText("Сообщений: " + QString::number(model_->rowCount()));
}

void TFormJoin::ShowLast() {
    if (!showLastAction->isChecked() || model_->rowCount() == 0) {
        return;
    }
    // Scrolled once at the window's next frame, however many joins come before it.
    MoveToNewestRow(*view_, kJoinSerialColumn);
}

void TFormJoin::AddJoin(const JoinRecord& record) {
    // closed_ is set in closeEvent. Joins arriving between the close and the deletion are dropped.
    if (closed_) {
        return;
    }
    // The record is kept before the filter test, so a later filter change can still show it.
    history_.push_back(record);
    if (!filter_.Passes(record.serial)) {
        return;
    }
    model_->Append(record);
    ShowLast();
    ShowCount();
}

void TFormJoin::Reload() {
    // history_ becomes exactly what the file now holds; joins kept only in memory are replaced by
    // it.
    JoinHistory history = ReadJoinLog(host_.joinFile);
    history_ = std::move(history.records);
    ApplyFilter();
    // The report is only sent when the host gave a callback, e.g. "…: пропущено строк, не
    // являющихся записями: 3 (первая — строка 7)".
    if (history.skippedLines > 0 && host_.report) {
        host_.report(std::string(kJoinFileName) + ": пропущено строк, не являющихся записями: " +
                     std::to_string(history.skippedLines) + " (первая — строка " +
                     std::to_string(history.firstSkippedLine) + ")");
    }
}

void TFormJoin::ApplyFilter() {
    std::vector<JoinRecord> shown;
    if (filter_.any) {
        // With "Все БУС" on, the whole history is copied without testing each record.
        shown = history_;
    } else {
        for (const JoinRecord& record : history_) {
            if (filter_.Passes(record.serial)) {
                shown.push_back(record);
            }
        }
    }
    // One reset instead of many inserts, so the view rebuilds once.
    model_->Reset(std::move(shown));
    ShowLast();
    ShowCount();
}

void TFormJoin::ClearRows() {
    // Only the grid is emptied; history_ stays, so the next filter change or ApplyFilter brings
    // the rows back.
    model_->Clear();
    ShowCount();
}

void TFormJoin::CopyCurrentRow() {
    const QModelIndex current = view_->currentIndex();
    if (current.isValid()) {
        // A valid index has a non-negative row, so the cast to size_t cannot wrap.
        app::CopyText(Q(JoinCopyLine(model_->Records(), static_cast<std::size_t>(current.row()))));
    }
}

void TFormJoin::CopyAllRows() {
    app::CopyText(Q(JoinCopyAll(model_->Records())));
}

void TFormJoin::ExportRows(bool csv) {
    app::ExportGrid(this, model_->ExportRows(), csv);
}

void TFormJoin::DeleteHistory() {
    if (!app::Confirm(this, kDeleteQuestion, "Внимание")) {
        return;
    }
    std::error_code error;
    // The error_code overload reports failure instead of throwing. A file that is already gone is
    // not an error, so the history is still cleared.
    std::filesystem::remove(host_.joinFile, error);
    if (error) {
        // The history is still there and comes back at the next opening: the grid keeps it.
        app::ShowMessage(
            this, "Не удалось удалить историю: файл не удалён\n" + Q(host_.joinFile.string()),
            "Ошибка", app::MessageKind::Error);
        return;
    }
    // history_ is cleared too, so unlike ClearRows, a later filter change brings nothing back.
    history_.clear();
    ClearRows();
}

void TFormJoin::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || restored_) {
        return;  // shown again, not opened
    }
    // restored_ makes the settings load run only at the first show; later shows from the window
    // system skip it.
    restored_ = true;
    showLastAction->setChecked(LoadSetting(settings::kJoinLogLast));
    app::LoadFormPlacement(*this);
    filter_.number = SerialFromStored(LoadSetting(settings::kJoinSerNum));
    filter_.any = LoadSetting(settings::kJoinAny);
    {
        // The blockers stop setText and setChecked from firing the top bar's lambdas, each of
        // which would call ApplyFilter on an empty history_; Reload below filters once with the
        // restored filter.
        const QSignalBlocker quietEdit(serialEdit_);
        const QSignalBlocker quietBox(anyUnit_);
        serialEdit_->setText(QString::number(filter_.number));
        anyUnit_->setChecked(filter_.any);
    }
    Reload();
}

void TFormJoin::closeEvent(QCloseEvent* event) {
    // The guard keeps a repeated close from saving twice or calling onClosed twice.
    if (!closed_) {
        closed_ = true;
        SaveSetting(settings::kJoinSerNum, StoredSerial(filter_.number));
        SaveSetting(settings::kJoinAny, filter_.any);
        SaveSetting(settings::kJoinLogLast, showLastAction->isChecked());
        app::SaveFormPlacement(*this);
        if (host_.onClosed) {
            host_.onClosed();
        }
    }
    QWidget::closeEvent(event);
}

}  // namespace nocturna::views
