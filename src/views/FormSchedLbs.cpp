/*
 * Runs one relay's schedule dialog. The constructor opens a RelayScheduleSession, wraps its grid
 * in a model, a view and an editing helper, builds the menus and finally enters itself in the
 * router's reply slot. Commands hand their work to the session and then call AllChanged so every
 * row is drawn again from the session. Station answers arrive through HandleReply, which the
 * session parses. A close box, Escape or the destructor runs the session's Close at most once,
 * guarded by finished_; only the first two also report its errors and save the window's placement.
 */
#include "views/FormSchedLbs.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "lbs/RelayScheduleFile.h"
#include "ui/ConfirmDialog.h"
#include "ui/FormPlacement.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"
#include "views/ScheduleDateDialogs.h"
#include "views/ScheduleFileMenu.h"
#include "views/ScheduleGridEditing.h"
#include "views/ScheduleGridModel.h"
#include "views/ScheduleGridView.h"
#include "views/schedule/RelayScheduleText.h"
#include "views/schedule/ScheduleCsv.h"
#include "views/schedule/UnitScheduleText.h"

namespace nocturna::views {
namespace {

using app::Q;
using app::S;

// The size before the first show applies the saved placement.
constexpr int kDesignWidth = 860;
constexpr int kDesignHeight = 600;
// The columns leave this much of the grid's width free.
constexpr int kReservedWidth = 12;
constexpr const char* kCsvFilter = "*.csv (CSV файлы) (*.csv)";
constexpr const char* kCFilter = "*.c (*.c)";

}  // namespace

const QColor TFormSchedLbs::kInvalidDayColour(255, 0, 0);
const QColor TFormSchedLbs::kFixedColour(239, 239, 239);

TFormSchedLbs::TFormSchedLbs(QWidget* owner, Context context)
    : QDialog(owner, Qt::Window), context_(std::move(context)), session_(context_.session) {
    setObjectName("FormSchedLbs");
    setWindowTitle(Q(RelayWindowCaption(session_.Station(), session_.Relay())));
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    resize(kDesignWidth, kDesignHeight);
    // Opened before the model is built, because the look's lambdas and the model read the
    // session's schedule and grid.
    session_.Open();

    // Maps a grid row to its day, indexes the session's stored schedule and checks that the day's
    // points are in order; a day whose points are out of order paints both its entry cells and its
    // fixed cells red.
    const auto ordered = [this](int row) {
        return HasOrderedPoints(session_.Schedule()[static_cast<std::size_t>(DayOfRow(row))]);
    };
    ScheduleGridModel::Look look;
    look.rowColour = [ordered](int row) {
        return ordered(row) ? QColor(Qt::white) : kInvalidDayColour;
    };
    look.fixedColour = [ordered](int row) {
        return ordered(row) ? kFixedColour : kInvalidDayColour;
    };
    model_ = new ScheduleGridModel(this, session_.Grid(), std::move(look));
    view_ = new ScheduleGridView(this, *model_, kReservedWidth);
    // Holds references to the grid, the model and the view, so it has to be made after both of
    // them.
    gridEditing_ = std::make_unique<ScheduleGridEditing>(*this, session_.Grid(), *model_, *view_);
    view_->onEdit = [this](const QModelIndex& cell) { gridEditing_->EditCell(cell); };
    view_->onEnter = [this] { gridEditing_->EditCurrentCell(); };
    view_->onDelete = [this] { gridEditing_->ClearCurrentCell(); };

    menuBar_ = new QMenuBar(this);
    auto* statusBar = new QStatusBar(this);
    status_ = new QLabel(statusBar);
    statusBar->addWidget(status_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar_);
    layout->addWidget(view_, 1);
    layout->addWidget(statusBar);
    BuildMenus();
    BuildGridMenu();
    // The requested point is in the viewport's coordinates, so it is mapped through the viewport
    // before the popup opens.
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { gridMenu_->popup(view_->viewport()->mapToGlobal(at)); });
    model_->AllChanged();
    // A problem found while opening the file goes to the status label, to its tooltip so the full
    // text can be read when the label is narrow, and to the debug panel when a line handler is
    // set.
    const std::string problem = session_.FileProblemText();
    if (!problem.empty()) {
        status_->setText(Q(problem));
        status_->setToolTip(Q(problem));
        if (context_.debugLine) {
            context_.debugLine(problem);
        }
    }

    // Registered last, after the grid exists, because a reply can arrive only once the slot points
    // here and HandleReply uses model_.
    if (context_.replySlot != nullptr) {
        *context_.replySlot = this;
    }
}

// On this path Close still runs, but its errors are not shown and the placement is not saved.
TFormSchedLbs::~TFormSchedLbs() {
    if (!finished_) {
        // Destroyed without being closed: what a close keeps is kept, without asking.
        finished_ = true;
        session_.Close();
    }
    // Cleared only while the slot still points at this window, so another window's registration is
    // not wiped out.
    if (context_.replySlot != nullptr && *context_.replySlot == this) {
        *context_.replySlot = nullptr;
    }
    // The grid's model and view read the session, which goes before the widget's children.
    hide();
    // Hidden first so no paint reaches the grid during teardown, and the view goes before the
    // model it was built on.
    delete view_;
    delete model_;
}

void TFormSchedLbs::BuildMenus() {
    fileMenu = AddScheduleFileMenu(*menuBar_, *this,
                                   ScheduleFileCommands{
                                       .openFolder = [this] { OpenScheduleFolder(); },
                                       .loadDefault = [this] { LoadDefault(); },
                                       .openCsv = [this] { OpenCsv(); },
                                       .saveCsv = [this] { SaveCsv(); },
                                       .exportC = [this] { ExportCFile(); },
                                   });

    QMenu* station = menuBar_->addMenu("Базовая станция");
    writeAction = station->addAction("Записать расписание", this, [this] { WriteToStation(); });
    station->addSeparator();
    // false asks the session for the remote-control mode, true for the schedule mode.
    remoteModeAction =
        station->addAction("Включить режим \"Телеуправление\"", this, [this] { SetMode(false); });
    scheduleModeAction =
        station->addAction("Включить режим \"Расписание\"", this, [this] { SetMode(true); });
    station->addSeparator();
    readScheduleAction =
        station->addAction("Прочитать расписание", this, [this] { ReadSchedule(); });
    readModeAction = station->addAction("Прочитать режим ...", this, [this] { ReadMode(); });
}

void TFormSchedLbs::BuildGridMenu() {
    gridMenu_ = new QMenu(this);
    gridEditing_->AddColumnMenu(*gridMenu_);
    gridMenu_->addSeparator();
    calendarAction = gridMenu_->addAction("Календарь ...", this, [this] { OpenCalendar(); });
    gridMenu_->addSeparator();
    gridEditing_->AddExportMenu(*gridMenu_);
    gridMenu_->addSeparator();
    clearCellAction =
        gridMenu_->addAction("Очистить ячейку", this, [this] { gridEditing_->ClearCurrentCell(); });
    clearCellAction->setShortcut(QKeySequence(Qt::Key_Delete));
    clearCellAction->setShortcutVisibleInContextMenu(true);
    // The grid itself clears on Delete; the menu only shows the key.
    clearCellAction->setShortcutContext(Qt::WidgetShortcut);
}

QString TFormSchedLbs::StatusText() const {
    return status_->text();
}

void TFormSchedLbs::ShowError(const QString& text) {
    app::ShowMessage(this, text, Q(kErrorCaption), app::MessageKind::Error);
}

// No row means the session took every row; nothing is shown then.
void TFormSchedLbs::ShowTakeError(std::optional<int> row) {
    if (row) {
        ShowError(Q(TakeErrorText(*row)));
    }
}

std::string_view TFormSchedLbs::ExpectedTopic() const {
    return session_.ExpectedTopic();
}

void TFormSchedLbs::HandleReply(std::string_view payload) {
    // The session returns nothing for a payload it does not handle, and then nothing is redrawn.
    const auto reply = session_.HandleReply(payload);
    if (!reply) {
        return;
    }
    model_->AllChanged();
    if (reply->kind == RelayScheduleSession::Reply::Kind::Mode) {
        // Shown from the event loop: the broker connection hands over this message and must
        // not wait behind an open box.
        QTimer::singleShot(0, this, [this, text = Q(reply->modeText)] {
            app::ShowMessage(this, text, Q(kAttentionCaption));
        });
    }
}

void TFormSchedLbs::OpenCsv() {
    const auto file = AskOpenFile(this, kCsvFilter);
    if (!file) {
        return;
    }
    // Cleared before the read, so a file that cannot be read leaves empty entries rather than the
    // old ones.
    session_.Grid().ClearEntries();
    status_->setText(Q(session_.FilePath().string()));
    if (const auto text = ReadTextFile(*file)) {
        ReadRelayCsv(session_.Grid(), *text);
    }
    model_->AllChanged();
}

void TFormSchedLbs::SaveCsv() {
    const auto file = AskSaveFile(this, kCsvFilter, "csv");
    // No chosen file means nothing is written and no error is shown.
    if (file && !WriteTextFile(*file, ScheduleCsvText(session_.Grid()))) {
        ShowError("Не удалось записать файл:\n" + *file);
    }
}

void TFormSchedLbs::ExportCFile() {
    const auto file = AskSaveFile(this, kCFilter, "c");
    if (file && !WriteTextFile(*file, RelayCText(session_.Grid()))) {
        ShowError("Не удалось записать файл:\n" + *file);
    }
}

void TFormSchedLbs::OpenScheduleFolder() {
    views::OpenScheduleFolder(*this, RelayScheduleFolder(context_.session.dataFolder));
}

void TFormSchedLbs::LoadDefault() {
    // Declining leaves the grid as it is.
    if (app::Confirm(this, Q(kLoadDefaultQuestion), Q(kAttentionCaption))) {
        session_.LoadDefaultIntoGrid();
        model_->AllChanged();
    }
}

void TFormSchedLbs::WriteToStation() {
    // An unread file's place is held by the default schedule, which the operator may not
    // mean to put into the station.
    if (!session_.ScheduleRead() &&
        !app::Confirm(this, kSendUnreadQuestion, Q(kAttentionCaption))) {
        return;
    }
    const RelayScheduleSession::WriteResult result = session_.WriteToStation();
    // Redrawn even when nothing was sent; a row that could not be taken and a failed sent-list
    // file are reported separately, so both boxes can appear.
    model_->AllChanged();
    ShowTakeError(result.errorRow);
    if (!result.sent) {
        ShowError("Не удалось записать файл " + Q(RelayScheduleSession::kSentListFile) +
                  ":\nрасписание не отправлено");
    }
}

void TFormSchedLbs::ReadSchedule() {
    // Only asks; the answer comes back through HandleReply.
    session_.ReadSchedule();
}

void TFormSchedLbs::ReadMode() {
    session_.ReadMode();
}

void TFormSchedLbs::SetMode(bool scheduleMode) {
    session_.SetMode(scheduleMode);
}

void TFormSchedLbs::OpenCalendar() {
    // The calendar opens on today; only a GoTo result moves the view, to the row of the chosen
    // date's day.
    DayCalendarDialog dialog(this, false, QDate::currentDate());
    if (dialog.exec() == DayCalendarDialog::GoTo) {
        view_->GoToRow(RowOfDay(DayIndexOf(dialog.Chosen())));
    }
}

void TFormSchedLbs::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Placement, column widths and the jump to today happen on the first show only, so showing the
    // window again keeps where the operator scrolled.
    if (!placed_) {
        placed_ = true;
        app::LoadFormPlacement(*this);
        view_->ResizeColumns();
        view_->GoToRow(RowOfDay(DayIndexOf(QDate::currentDate())));
    }
}

void TFormSchedLbs::Finish() {
    if (finished_) {
        return;
    }
    // Set before Close, so a second way out (closeEvent after reject, or the destructor) does
    // nothing.
    finished_ = true;
    const RelayScheduleSession::CloseResult closed = session_.Close();
    ShowTakeError(closed.errorRow);
    if (closed.saveFailed) {
        ShowError("Не удалось записать файл расписания:\n" + Q(session_.FilePath().string()));
    }
    // Each problem gets its own box, in this order: the row not taken, the failed save, the unread
    // file kept.
    if (closed.keptUnreadFile) {
        ShowError(
            "Изменения расписания не сохранены: файл не был прочитан и не "
            "перезаписывается:\n" +
            Q(session_.FilePath().string()));
    }
    // Saved only here, so a window destroyed without a close keeps the previous placement.
    app::SaveFormPlacement(*this);
    if (context_.replySlot != nullptr && *context_.replySlot == this) {
        *context_.replySlot = nullptr;
    }
}

void TFormSchedLbs::closeEvent(QCloseEvent* event) {
    Finish();
    // QDialog's handler can call reject(), which reaches Finish again; finished_ makes that second
    // call do nothing.
    QDialog::closeEvent(event);
}

void TFormSchedLbs::reject() {
    // Escape closes the window the way its close box does.
    Finish();
    QDialog::reject();
}

}  // namespace nocturna::views
