#pragma once

#include <functional>
#include <optional>

#include <QString>

class QAction;
class QMenu;
class QModelIndex;
class QWidget;

namespace nocturna::views {

class ScheduleGrid;
class ScheduleGridModel;
class ScheduleGridView;

// The grid editing both schedule windows share: editing and clearing a cell, the "Столбец"
// commands (fill, copy and paste a column, shift its times or values) and the "Экспорт"
// commands. The arithmetic is ColumnTools'; this is the operator's side of it: the prompts,
// the current column, and telling the model what changed.
class ScheduleGridEditing {
  public:
    ScheduleGridEditing(QWidget& owner, ScheduleGrid& grid, ScheduleGridModel& model,
                        ScheduleGridView& view);

    // Adds the "Столбец" submenu to a menu.
    QMenu* AddColumnMenu(QMenu& menu);
    // Adds the "Экспорт" submenu to a menu.
    QMenu* AddExportMenu(QMenu& menu);

    // "Изменить": the cell's text in the text dialog; OK puts the new text in the cell. Only
    // the entry cells of day rows are edited.
    void EditCell(const QModelIndex& cell);
    void EditCurrentCell();
    // Empties the current cell when it is an entry cell.
    void ClearCurrentCell();

    void FillColumn();
    void CopyColumn();
    void PasteColumn();
    void ShiftTime(bool increase);
    void ShiftValue(bool increase);
    void Export(bool csv);

    // The column "Копировать весь столбец" remembered; 0: none.
    int CopiedColumn() const { return copiedColumn_; }

    // Told after the grid's texts changed (the model has been told already).
    std::function<void()> onChanged;

    QMenu* columnMenu = nullptr;
    QMenu* exportMenu = nullptr;
    QAction* fillAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* pasteAction = nullptr;
    QAction* timeUpAction = nullptr;
    QAction* timeDownAction = nullptr;
    QAction* valueUpAction = nullptr;
    QAction* valueDownAction = nullptr;
    QAction* exportCsvAction = nullptr;
    QAction* exportTextAction = nullptr;

  private:
    std::optional<QString> Ask(const QString& title, const QString& prompt, const QString& initial);
    void Changed();

    QWidget& owner_;
    ScheduleGrid& grid_;
    ScheduleGridModel& model_;
    ScheduleGridView& view_;
    int copiedColumn_ = 0;
};

// The schedule windows' file dialogs: the chosen file, none when cancelled.
std::optional<QString> AskOpenFile(QWidget* owner, const QString& filter);
std::optional<QString> AskSaveFile(QWidget* owner, const QString& filter, const QString& suffix,
                                   const QString& initial = {});

// A schedule file read whole and converted from code page 1251; none when it cannot be read.
std::optional<std::string> ReadTextFile(const QString& fileName);
// Text written in code page 1251, replacing the file; false when it cannot be written.
bool WriteTextFile(const QString& fileName, std::string_view text);

}  // namespace nocturna::views
