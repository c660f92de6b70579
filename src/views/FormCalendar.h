#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QDate>
#include <QMainWindow>

#include "device/BusLoraList.h"
#include "jobs/ScheduleStorage.h"
#include "views/ScheduleFileMenu.h"
#include "views/schedule/UnitScheduleEditing.h"

class QAction;
class QLabel;
class QMenu;

namespace nocturna::views {

class ScheduleGridEditing;
class ScheduleGridModel;
class ScheduleGridView;

// "Расписание БУС <serial> (<DevEUI>)": one unit's yearly schedule as a grid of texts, one
// row per day coloured by where the day's content came from. The operator edits the texts,
// reads days from the unit, writes the selected rows into the unit (and into the units the
// map added), loads and saves CSV and exports C source. A top-level window of its own that
// deletes itself when closed; FORM_CALENDAR_LIST keeps one per unit.
class TFormCalendar final : public QMainWindow {
  public:
    struct Context {
        BUS_LORA_LIST& registry;
        ScheduleStorage& storage;
        // The other units' editors, told when a write stores days in their unit.
        ScheduleEditors* editors = nullptr;
        std::filesystem::path dataFolder;
        // The window is closing.
        std::function<void(TFormCalendar&)> onClosed;
    };

    // Row colours by day state, and the fixed cells.
    static const QColor kReadColour;
    static const QColor kWrittenColour;
    static const QColor kRequestedColour;
    static const QColor kFixedColour;
    static const QColor kInvalidDayColour;

    TFormCalendar(Context context, const BUS_LORA& unit);
    ~TFormCalendar() override;

    const DevEui& UnitId() const;
    // A unit the writes also go to (from the map).
    void AddUnit(const BUS_LORA& unit);
    // The day's entry cells, or every row's, again from the stored schedule.
    void RefreshRow(int day);
    void RefreshAll();
    // The rows' colours again (their marks changed); the texts stay as typed.
    void ShowMarks();

    // The menus' commands.
    void ReadSelectedRows();
    void ReadInterval();
    void ReadAll();
    void SelectAllDays();
    void WriteSelectedRows();
    void OpenCalendar();
    void ClearMarks();
    void LoadDefault();
    void OpenCsv();
    void SaveCsv();
    void ExportCFile();
    void OpenScheduleFolder();
    void SetStayOnTop(bool on);

    UnitScheduleEditing& Editing() { return editing_; }
    ScheduleGridModel* Model() const { return model_; }
    ScheduleGridView* View() const { return view_; }
    ScheduleGridEditing& GridEditing() const { return *gridEditing_; }
    QMenu* GridMenu() const { return gridMenu_; }
    QString StatusText() const;
    // The row's background for its day's mark.
    static QColor StateColour(DayState state);

    ScheduleFileMenu fileMenu;
    QAction* readRowsAction = nullptr;
    QAction* readIntervalAction = nullptr;
    QAction* readAllAction = nullptr;
    QAction* selectAllAction = nullptr;
    QAction* writeRowsAction = nullptr;
    QAction* calendarAction = nullptr;
    QAction* clearMarksAction = nullptr;
    QAction* onTopAction = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildFileMenu();
    void BuildGridMenu();
    void ShowStatus();
    void ShowError(const QString& text);

    Context context_;
    UnitScheduleEditing editing_;
    ScheduleGridModel* model_ = nullptr;
    ScheduleGridView* view_ = nullptr;
    std::unique_ptr<ScheduleGridEditing> gridEditing_;
    QMenu* gridMenu_ = nullptr;
    QLabel* status_ = nullptr;
    QString csvFile_;
    QString cFile_;
    bool placed_ = false;
    bool closed_ = false;
};

}  // namespace nocturna::views
