/*
 * Runs the window that edits one unit's schedule for the current year as a grid of days. The
 * editing_ member owns the grid and the state of each day. The model and view display that grid
 * and ask editing_ for row colours, while ScheduleGridEditing edits single cells. Menu commands
 * call editing_ first and then tell the model what changed, so the view repaints with the new
 * marks. The CSV and C file names are the window's own state; the C name is restored from settings
 * on open and written back, with the placement, on the first close.
 */
#include "views/FormCalendar.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include "jobs/ScheduleFile.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "ui/ConfirmDialog.h"
#include "ui/FormPlacement.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"
#include "views/ScheduleDateDialogs.h"
#include "views/ScheduleFileMenu.h"
#include "views/ScheduleGridEditing.h"
#include "views/ScheduleGridModel.h"
#include "views/ScheduleGridView.h"
#include "views/schedule/ScheduleCsv.h"
#include "views/schedule/UnitScheduleText.h"

namespace nocturna::views {
namespace {

using app::Q;
using app::S;

constexpr int kDesignWidth = 820;
constexpr int kDesignHeight = 600;
constexpr const char* kCsvFilter = "CSV файлы (*.csv)";
constexpr const char* kCFilter = "C файлы (*.c)";

}  // namespace

// Row colours by day state: light green for read from the unit, pink for written to be sent,
// yellow for read requested, and white otherwise.
const QColor TFormCalendar::kReadColour(215, 255, 215);
const QColor TFormCalendar::kWrittenColour(255, 198, 198);
const QColor TFormCalendar::kRequestedColour(255, 255, 0);
// The fixed column is grey for a valid stored day and red for an invalid one.
const QColor TFormCalendar::kFixedColour(239, 239, 239);
const QColor TFormCalendar::kInvalidDayColour(255, 0, 0);

QColor TFormCalendar::StateColour(DayState state) {
    switch (state) {
        case DayState::ReadFromUnit:
            return kReadColour;
        case DayState::WrittenToSend:
            return kWrittenColour;
        case DayState::ReadRequested:
            return kRequestedColour;
        case DayState::Default:
            break;
    }
    return QColor(Qt::white);
}

// editing_ is built for the current calendar year from the unit's devEui.
TFormCalendar::TFormCalendar(Context context, const BUS_LORA& unit)
    : QMainWindow(nullptr, Qt::Window),
      context_(std::move(context)),
      editing_(context_.registry, context_.storage, unit.devEui, QDate::currentDate().year(),
               context_.editors) {
    setObjectName("FormCalendar");
    // The window deletes itself once closed; closeEvent calls onClosed before that happens.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Q(EditorCaption(unit)));
    resize(kDesignWidth, kDesignHeight);

    ScheduleGridModel::Look look;
    // Colours are looked up through editing_ on each paint, so a state change needs only a model
    // refresh.
    look.rowColour = [this](int row) { return StateColour(editing_.StateOfRow(row)); };
    look.fixedColour = [this](int row) {
        return editing_.IsStoredDayValid(row) ? kFixedColour : kInvalidDayColour;
    };
    model_ = new ScheduleGridModel(this, editing_.Grid(), std::move(look));
    view_ = new ScheduleGridView(this, *model_, 0);
    setCentralWidget(view_);
    // Built after the model and view it edits, and before BuildGridMenu, which adds its column and
    // export items.
    gridEditing_ = std::make_unique<ScheduleGridEditing>(*this, editing_.Grid(), *model_, *view_);
    view_->onEdit = [this](const QModelIndex& cell) { gridEditing_->EditCell(cell); };
    view_->onSelectAll = [this] { SelectAllDays(); };

    status_ = new QLabel(this);
    statusBar()->addWidget(status_, 1);
    BuildFileMenu();
    BuildGridMenu();
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { gridMenu_->popup(view_->viewport()->mapToGlobal(at)); });

    // Without a settings store the C export starts with no file name.
    if (const TFastIniFile* store = Settings()) {
        cFile_ = Q(Read(*store, settings::kCFileName));
    }
    // editing_ is filled before the model is told that every row changed; the cursor then starts
    // on the first day's first entry.
    editing_.RefreshAll();
    model_->AllChanged();
    view_->setCurrentIndex(model_->IndexOf(kFirstDayRow, kFirstEntryColumn));
    ShowStatus();
}

TFormCalendar::~TFormCalendar() {
    // The grid's model and view read the editing, which goes before the widget's children.
    delete view_;
    delete model_;
}

const DevEui& TFormCalendar::UnitId() const {
    return editing_.UnitId();
}

void TFormCalendar::BuildFileMenu() {
    fileMenu = AddScheduleFileMenu(*menuBar(), *this,
                                   ScheduleFileCommands{
                                       .openFolder = [this] { OpenScheduleFolder(); },
                                       .loadDefault = [this] { LoadDefault(); },
                                       .openCsv = [this] { OpenCsv(); },
                                       .saveCsv = [this] { SaveCsv(); },
                                       .exportC = [this] { ExportCFile(); },
                                   });
}

void TFormCalendar::BuildGridMenu() {
    gridMenu_ = new QMenu(this);
    // Builds one item with its shortcut shown in the menu and returns the action, so the public
    // action members can reach it.
    const auto item = [this](const QString& caption, const QKeySequence& keys, auto slot) {
        QAction* action = gridMenu_->addAction(caption, this, slot);
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);  // the short cuts work wherever the focus is in this window
        return action;
    };
    readRowsAction = item("Прочитать строку/строки из БУС", QKeySequence(Qt::Key_F3),
                          [this] { ReadSelectedRows(); });
    readIntervalAction =
        item("Прочитать ...", QKeySequence(Qt::Key_F4), [this] { ReadInterval(); });
    readAllAction =
        item("Прочитать всё расписание", QKeySequence(Qt::Key_F5), [this] { ReadAll(); });
    gridMenu_->addSeparator();
    selectAllAction =
        item("Выделить все", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAllDays(); });
    gridMenu_->addSeparator();
    writeRowsAction = item("Записать строку/строки в БУС", QKeySequence(Qt::Key_F6),
                           [this] { WriteSelectedRows(); });
    gridMenu_->addSeparator();
    calendarAction = item("Календарь ...", QKeySequence(Qt::Key_F7), [this] { OpenCalendar(); });
    gridMenu_->addSeparator();
    gridEditing_->AddColumnMenu(*gridMenu_);
    gridMenu_->addSeparator();
    clearMarksAction =
        item("Убрать цвет строки/строк", QKeySequence(Qt::Key_F8), [this] { ClearMarks(); });
    gridMenu_->addSeparator();
    gridEditing_->AddExportMenu(*gridMenu_);
    gridMenu_->addSeparator();
    onTopAction = gridMenu_->addAction("Поверх других окон");
    onTopAction->setCheckable(true);
    connect(onTopAction, &QAction::toggled, this, &TFormCalendar::SetStayOnTop);
}

QString TFormCalendar::StatusText() const {
    return status_->text();
}

// With several units selected the status shows their count; otherwise it shows the last CSV file
// opened or saved, which stays empty until there is one.
void TFormCalendar::ShowStatus() {
    const std::size_t units = editing_.SelectedUnits();
    status_->setText(units > 1 ? Q(SelectedUnitsText(units)) : csvFile_);
}

void TFormCalendar::ShowError(const QString& text) {
    app::ShowMessage(this, text, Q(kErrorCaption), app::MessageKind::Error);
}

void TFormCalendar::AddUnit(const BUS_LORA& unit) {
    editing_.AddUnit(unit.devEui);
    ShowStatus();
}

// editing_ works in day indices and the model in rows; RowOfDay converts between them.
void TFormCalendar::RefreshRow(int day) {
    editing_.RefreshRow(day);
    model_->RowChanged(RowOfDay(day));
}

void TFormCalendar::RefreshAll() {
    editing_.RefreshAll();
    model_->AllChanged();
}

void TFormCalendar::ShowMarks() {
    model_->AllChanged();
}

// Nothing happens when the view reports no selection.
void TFormCalendar::ReadSelectedRows() {
    if (const auto rows = view_->SelectedRows()) {
        editing_.ReadRows(*rows);
        ShowMarks();
    }
}

// The two chosen dates become day indices for editing_.
void TFormCalendar::ReadInterval() {
    DateRangeDialog dialog(this, QDate::currentDate());
    if (dialog.exec() == QDialog::Accepted) {
        editing_.ReadInterval(DayIndexOf(dialog.From()), DayIndexOf(dialog.To()));
        ShowMarks();
    }
}

void TFormCalendar::ReadAll() {
    editing_.ReadAll();
    ShowMarks();
}

void TFormCalendar::SelectAllDays() {
    view_->SelectAllDays();
}

// The steps run in this order: a confirmation when several units are selected, StoreRows, a
// repaint, one error box for each row StoreRows returned, and then WriteRows for the whole
// selection.
void TFormCalendar::WriteSelectedRows() {
    const auto rows = view_->SelectedRows();
    if (!rows) {
        return;
    }
    const std::size_t units = editing_.SelectedUnits();
    if (units > 1 && !app::Confirm(this, Q(ManyUnitsQuestion(units)), Q(kAttentionCaption))) {
        return;
    }
    const std::vector<int> errors = editing_.StoreRows(*rows);
    model_->AllChanged();
    for (const int row : errors) {
        ShowError(Q(WriteRowErrorText(row)));
    }
    editing_.WriteRows(*rows);
}

// The chosen date is converted whatever the result, but it is used only for GoTo, which moves the
// cursor, and for Read, which requests that day.
void TFormCalendar::OpenCalendar() {
    DayCalendarDialog dialog(this, true, QDate::currentDate());
    const int result = dialog.exec();
    const int day = DayIndexOf(dialog.Chosen());
    if (result == DayCalendarDialog::GoTo) {
        view_->GoToRow(RowOfDay(day));
    } else if (result == DayCalendarDialog::Read) {
        editing_.ReadDay(day);
        ShowMarks();
    }
}

void TFormCalendar::ClearMarks() {
    if (const auto rows = view_->SelectedRows()) {
        editing_.ClearMarks(*rows);
        ShowMarks();
    }
}

void TFormCalendar::LoadDefault() {
    if (app::Confirm(this, Q(kLoadDefaultQuestion), Q(kAttentionCaption))) {
        editing_.LoadDefault();
        model_->AllChanged();
    }
}

// An unreadable file clears the grid's entries. Either way the file name becomes the status text.
void TFormCalendar::OpenCsv() {
    const auto file = AskOpenFile(this, kCsvFilter);
    if (!file) {
        return;
    }
    if (const auto text = ReadTextFile(*file)) {
        ReadUnitCsv(editing_.Grid(), *text);
    } else {
        editing_.Grid().ClearEntries();
    }
    model_->AllChanged();
    csvFile_ = *file;
    ShowStatus();
}

void TFormCalendar::SaveCsv() {
    const auto file = AskSaveFile(this, kCsvFilter, "csv");
    if (!file) {
        return;
    }
    // csvFile_ changes only after a successful write.
    if (!WriteTextFile(*file, ScheduleCsvText(editing_.Grid()))) {
        ShowError("Не удалось записать файл:\n" + *file);
        return;
    }
    csvFile_ = *file;
    ShowStatus();
}

void TFormCalendar::ExportCFile() {
    // The dialog starts at the last C file. The name is kept only after a successful write and is
    // saved to settings on close.
    const auto file = AskSaveFile(this, kCFilter, "c", cFile_);
    if (!file) {
        return;
    }
    if (!WriteTextFile(*file, ExportC(editing_.Grid().DayRows()))) {
        ShowError("Не удалось записать файл:\n" + *file);
        return;
    }
    cFile_ = *file;
}

void TFormCalendar::OpenScheduleFolder() {
    views::OpenScheduleFolder(*this, ScheduleFolder(context_.dataFolder));
}

void TFormCalendar::SetStayOnTop(bool on) {
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the window's flags hides it.
    if (shown) {
        show();
    }
}

// Placement is restored and the columns are sized only on the first show, after the base class has
// shown the window.
void TFormCalendar::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!placed_) {
        placed_ = true;
        app::LoadFormPlacement(*this);
        view_->ResizeColumns();
    }
}

void TFormCalendar::closeEvent(QCloseEvent* event) {
    // closed_ makes the saving and onClosed run only once, even if closeEvent arrives again.
    if (!closed_) {
        closed_ = true;
        if (TFastIniFile* store = Settings()) {
            Write(*store, settings::kCFileName, S(cFile_));
        }
        app::SaveFormPlacement(*this);
        if (context_.onClosed) {
            context_.onClosed(*this);
        }
    }
    QMainWindow::closeEvent(event);
}

}  // namespace nocturna::views
