#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include <QDialog>

#include "lbs/StationSinks.h"
#include "views/ScheduleFileMenu.h"
#include "views/schedule/RelayScheduleSession.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;

namespace nocturna::views {

class ScheduleGridEditing;
class ScheduleGridModel;
class ScheduleGridView;

// "Базовая станция <ID> Реле <n>": one relay's yearly switching schedule of one station as a
// grid, kept in the relay's schedule file, written to the station and read back from it, and
// the relay's mode. Shown modally by the base-station window; while open it is the router's
// schedule reply sink, so the station's answer on the awaited topic reaches it.
class TFormSchedLbs final : public QDialog, public ScheduleReplySink {
  public:
    struct Context {
        RelayScheduleSession::Context session;
        // The router's slot for the schedule window; set while this window is open.
        ScheduleReplySink** replySlot = nullptr;
        // A line for the debug panel.
        std::function<void(std::string_view line)> debugLine;
    };

    static constexpr const char* kSendUnreadQuestion =
        "Расписание реле не было прочитано: в таблице расписание по умолчанию.\n"
        "Записать его в базовую станцию ?";

    // Rows whose stored day has its points out of order.
    static const QColor kInvalidDayColour;
    static const QColor kFixedColour;

    explicit TFormSchedLbs(QWidget* owner, Context context);
    ~TFormSchedLbs() override;

    // ScheduleReplySink
    std::string_view ExpectedTopic() const override;
    void HandleReply(std::string_view payload) override;

    // Whether the schedule changed (the file was written): the base-station window then
    // reads the relay's file into the station record.
    bool Modified() const { return session_.Modified(); }

    // The menus' commands.
    void OpenCsv();
    void SaveCsv();
    void ExportCFile();
    void OpenScheduleFolder();
    void LoadDefault();
    void WriteToStation();
    void ReadSchedule();
    void ReadMode();
    void SetMode(bool scheduleMode);
    void OpenCalendar();

    RelayScheduleSession& Session() { return session_; }
    ScheduleGridModel* Model() const { return model_; }
    ScheduleGridView* View() const { return view_; }
    ScheduleGridEditing& GridEditing() const { return *gridEditing_; }
    QMenuBar* MenuBar() const { return menuBar_; }
    QMenu* GridMenu() const { return gridMenu_; }
    QString StatusText() const;

    ScheduleFileMenu fileMenu;
    QAction* writeAction = nullptr;
    QAction* remoteModeAction = nullptr;
    QAction* scheduleModeAction = nullptr;
    QAction* readScheduleAction = nullptr;
    QAction* readModeAction = nullptr;
    QAction* calendarAction = nullptr;
    QAction* clearCellAction = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void BuildMenus();
    void BuildGridMenu();
    void ShowError(const QString& text);
    void ShowTakeError(std::optional<int> row);
    void Finish();

    Context context_;
    RelayScheduleSession session_;
    QMenuBar* menuBar_ = nullptr;
    ScheduleGridModel* model_ = nullptr;
    ScheduleGridView* view_ = nullptr;
    std::unique_ptr<ScheduleGridEditing> gridEditing_;
    QMenu* gridMenu_ = nullptr;
    QLabel* status_ = nullptr;
    bool placed_ = false;
    bool finished_ = false;
};

}  // namespace nocturna::views
