#pragma once

#include <cstdint>
#include <functional>

#include <QTimer>
#include <QWidget>

#include "device/BusLora.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QSpinBox;
class QStatusBar;
class QTableView;
class QToolButton;

namespace nocturna {
class BUS_LORA_LIST;
}

namespace nocturna::views {

class GridHeaderView;
class SummaryTableModel;

// "Сводная таблица БУС": every unit of the registry in one row with its main values,
// sorted by any column, optionally refreshed every few seconds and coloured by column, the
// age cell red for units silent for the alarm period. A top-level window of its own (no
// owner), at most one; the main window opens it, reopens it at start and passes it the
// selected unit's serial.
class TFormBusTable final : public QWidget {
  public:
    // What the table asks of the main window.
    struct Host {
        std::function<LocalSeconds()> now;
        // SelectUnitBySerial of the main window.
        std::function<void(std::uint32_t serial)> selectUnit;
        // The set-time command for the unit with this serial; nothing when none has it.
        std::function<void(std::uint32_t serial)> setTime;
        // The window is closing: the main window forgets it.
        std::function<void()> onClosed;
    };

    // Posted to itself when shown: the first fill waits until the window is on screen.
    static constexpr int kDeferredRefreshEvent = 2024;
    static constexpr int kNoSerial = -1;

    // The registry must outlive the window. The window deletes itself when closed.
    TFormBusTable(BUS_LORA_LIST& registry, Host host);
    ~TFormBusTable() override;

    // Every row again from the registry; the current row index stays where it was.
    void Refresh();
    // The unit selected in the main window; its row is selected after the deferred fill.
    void SetCurrentSerial(std::int64_t serial) { currentSerial_ = serial; }
    // One tick of the 1 s timer: refreshes when "Автообновление" has counted its seconds.
    void AutoTick();
    // A press on a header cell: the same column reverses the order, another sorts by it.
    void HeaderPressed(int column);
    // The popup menu's commands.
    void CopyCurrentCell();
    void ExportTable(bool csv);
    void SetTimeOfCurrentRow();
    void AskAlarmPeriod();
    void SetStayOnTop(bool on);
    // A double click: the main window selects the row's unit.
    void SelectUnitOfRow(int row);

    SummaryTableModel* Model() const { return model_; }
    QTableView* View() const { return view_; }
    GridHeaderView* Header() const { return header_; }
    QMenu* Menu() const { return menu_; }
    QToolButton* RefreshButton() const { return refreshButton_; }
    QCheckBox* AutoRefresh() const { return autoRefresh_; }
    QSpinBox* AutoSeconds() const { return autoSeconds_; }
    QString StatusText(int panel) const;

    QAction* copyAction = nullptr;
    QAction* refreshAction = nullptr;
    QAction* exportCsvAction = nullptr;
    QAction* exportTextAction = nullptr;
    QAction* setTimeAction = nullptr;
    QAction* alarmPeriodAction = nullptr;
    QAction* colourAction = nullptr;
    QAction* onTopAction = nullptr;

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildTopBar();
    void BuildView();
    void BuildMenu();
    void BuildStatus();
    void SetInitialWidths();
    void WidenColumns();
    void ShowSortMark();
    void DeferredRefresh();
    // The S/N cell of the row read as a number; 0 when it is empty or not a number.
    std::uint32_t SerialOfRow(int row) const;

    Host host_;
    SummaryTableModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    GridHeaderView* header_ = nullptr;
    QMenu* menu_ = nullptr;
    QWidget* topBar_ = nullptr;
    QToolButton* refreshButton_ = nullptr;
    QCheckBox* autoRefresh_ = nullptr;
    QSpinBox* autoSeconds_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* unitsStatus_ = nullptr;
    QLabel* clockStatus_ = nullptr;
    QTimer autoTimer_;
    int autoTicks_ = 0;
    std::int64_t currentSerial_ = kNoSerial;
    // Set by the first showing, which restores the stored state and fills the table.
    bool opened_ = false;
    bool closed_ = false;
};

}  // namespace nocturna::views
