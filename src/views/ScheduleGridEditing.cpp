/*
 * Turns the operator's commands on a schedule grid into prompts and grid edits, and reads and
 * writes schedule files in code page 1251. Each command takes its cell or column from the view,
 * asks for text through the shared text dialog and changes the ScheduleGrid, itself or through the
 * column tools. It then tells the model and, through onChanged, the window. Single-cell edits
 * refresh only their row; column commands refresh the whole model. The copied column is the only
 * state kept between commands.
 */
#include "views/ScheduleGridEditing.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>

#include "storage/Cp1251.h"
#include "storage/FileReplace.h"
#include "ui/QtText.h"
#include "ui/SharedUi.h"
#include "ui/TextDialog.h"
#include "views/ScheduleGridModel.h"
#include "views/ScheduleGridView.h"
#include "views/schedule/ColumnTools.h"
#include "views/schedule/ScheduleGrid.h"

namespace nocturna::views {
namespace {

using app::Q;
using app::S;

// Far beyond any schedule file (366 short lines); a larger file is not read whole.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

constexpr const char* kEditTitle = "Изменить";
constexpr const char* kTextPrompt = "Введите текст";
constexpr const char* kSecondsPrompt = "Введите количество секунд";

}  // namespace

ScheduleGridEditing::ScheduleGridEditing(QWidget& owner, ScheduleGrid& grid,
                                         ScheduleGridModel& model, ScheduleGridView& view)
    : owner_(owner), grid_(grid), model_(model), view_(view) {}

QMenu* ScheduleGridEditing::AddColumnMenu(QMenu& menu) {
    // Each action is also kept in a public member; a column command reads the view's current
    // column when it runs, not when the menu is built.
    QMenu* column = columnMenu = menu.addMenu("Столбец");
    fillAction = column->addAction("Заполнить столбец текстом ...", [this] { FillColumn(); });
    copyAction = column->addAction("Копировать весь столбец", [this] { CopyColumn(); });
    pasteAction = column->addAction("Вставить весь столбец", [this] { PasteColumn(); });
    column->addSeparator();
    timeUpAction = column->addAction("Увеличить время в столбце ...", [this] { ShiftTime(true); });
    timeDownAction =
        column->addAction("Уменьшить время в столбце ...", [this] { ShiftTime(false); });
    column->addSeparator();
    valueUpAction =
        column->addAction("Увеличить значение в столбце ...", [this] { ShiftValue(true); });
    valueDownAction =
        column->addAction("Уменьшить значение в столбце ...", [this] { ShiftValue(false); });
    return column;
}

QMenu* ScheduleGridEditing::AddExportMenu(QMenu& menu) {
    QMenu* exports = exportMenu = menu.addMenu("Экспорт");
    exportCsvAction = exports->addAction("Документ Microsoft Excel", [this] { Export(true); });
    exportTextAction = exports->addAction("Текстовый документ", [this] { Export(false); });
    return exports;
}

std::optional<QString> ScheduleGridEditing::Ask(const QString& title, const QString& prompt,
                                                const QString& initial) {
    return app::AskText(&owner_, title, prompt, initial);
}

// The model is refreshed before onChanged runs, so a listener reading the view sees the new texts;
// an empty onChanged is skipped.
void ScheduleGridEditing::Changed() {
    model_.AllChanged();
    if (onChanged) {
        onChanged();
    }
}

void ScheduleGridEditing::EditCell(const QModelIndex& cell) {
    // A cell outside the entry columns does nothing, and no dialog opens for it.
    if (!cell.isValid() || !IsEntryColumn(cell.column())) {
        return;
    }
    const int row = ScheduleGridModel::GridRow(cell);
    // The dialog starts with the cell's current text; Cancel leaves the grid untouched.
    const auto text = Ask(kEditTitle, kTextPrompt, Q(grid_.Cell(row, cell.column())));
    if (!text) {
        return;
    }
    grid_.SetCell(row, cell.column(), S(*text));
    model_.RowChanged(row);
    if (onChanged) {
        onChanged();
    }
}

void ScheduleGridEditing::EditCurrentCell() {
    EditCell(view_.currentIndex());
}

void ScheduleGridEditing::ClearCurrentCell() {
    const auto row = view_.CurrentGridRow();
    const int column = view_.CurrentColumn();
    if (!row || !IsEntryColumn(column)) {
        return;
    }
    grid_.SetCell(*row, column, {});
    model_.RowChanged(*row);
    if (onChanged) {
        onChanged();
    }
}

void ScheduleGridEditing::FillColumn() {
    const int column = view_.CurrentColumn();
    if (!IsEntryColumn(column)) {
        return;
    }
    // The fill text starts as "0"; only Cancel stops the fill, and OK with an empty text still
    // reaches FillColumn.
    if (const auto text = Ask("Заполнение столбца", kTextPrompt, "0")) {
        views::FillColumn(grid_, column, S(*text));
        Changed();
    }
}

void ScheduleGridEditing::CopyColumn() {
    // Without a current cell CurrentColumn is -1, which is stored as 0, the value that means no
    // column.
    copiedColumn_ = std::max(view_.CurrentColumn(), 0);
}

void ScheduleGridEditing::PasteColumn() {
    // PasteColumn decides from the remembered and current columns; the views are refreshed only
    // when it reports a change.
    if (views::PasteColumn(grid_, copiedColumn_, view_.CurrentColumn())) {
        Changed();
    }
}

void ScheduleGridEditing::ShiftTime(bool increase) {
    const int column = view_.CurrentColumn();
    if (!IsEntryColumn(column)) {
        return;
    }
    const auto typed = Ask(increase ? "Увеличить время" : "Уменьшить время", kSecondsPrompt, "1");
    if (!typed) {
        return;
    }
    // TypedAmount parses the typed seconds, and a decrease negates them: typing 5 under "Уменьшить
    // время" shifts by -5.
    const std::int64_t seconds = TypedAmount(S(*typed));
    // The model is refreshed only when ShiftTimeColumn returns more than zero.
    if (ShiftTimeColumn(grid_, column, increase ? seconds : -seconds) > 0) {
        Changed();
    }
}

void ScheduleGridEditing::ShiftValue(bool increase) {
    const int column = view_.CurrentColumn();
    // A column that does not hold values is skipped before any prompt appears.
    if (!IsEntryColumn(column) || !HoldsValues(grid_, column)) {
        return;
    }
    const auto typed = increase ? Ask("Увеличить значение", "Введите добавку", "1")
                                : Ask("Уменьшить значение", "Введите вычитаемое", "1");
    if (!typed) {
        return;
    }
    const std::int64_t delta = TypedAmount(S(*typed));
    if (ShiftValueColumn(grid_, column, increase ? delta : -delta)) {
        Changed();
    }
}

void ScheduleGridEditing::Export(bool csv) {
    app::ExportGrid(&owner_, grid_.AllRows(), csv);
}

std::optional<QString> AskOpenFile(QWidget* owner, const QString& filter) {
    // A modal dialog on the stack: exec blocks until the operator chooses, and ExistingFile only
    // accepts a file that exists.
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

std::optional<QString> AskSaveFile(QWidget* owner, const QString& filter, const QString& suffix,
                                   const QString& initial) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    // Qt appends the suffix when the typed name has none.
    dialog.setDefaultSuffix(suffix);
    if (!initial.isEmpty()) {
        dialog.selectFile(initial);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

std::optional<std::string> ReadTextFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Reads at most kMaxFileBytes; an empty file gives an empty string, not none.
    const QByteArray bytes = file.read(kMaxFileBytes);
    return Cp1251ToUtf8(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool WriteTextFile(const QString& fileName, std::string_view text) {
    // The text is converted from UTF-8 before writing; the result is whatever ReplaceFileContent
    // reports.
    return ReplaceFileContent(std::filesystem::path(S(fileName)), Utf8ToCp1251(text));
}

}  // namespace nocturna::views
