#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "views/rows/GridColumn.h"
#include "views/rows/PacketRows.h"

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTableView;

namespace nocturna::views {

class PacketGridModel;

// What the radio-packet and sent-packet windows share: the grid of at most 1000 rows shown
// once per turn of the event loop, the status panels (total, first and last packet), the
// popup menu ("Очистить", "Копировать", "Экспорт", "Перемещать указатель на последний
// пакет ", "Поверх других окон") and the window's frame. The window deletes itself when
// closed.
class PacketLogWindow : public QWidget {
  public:
    // The rows that came since the last turn of the event loop are shown, the status panels
    // follow and, with "Перемещать указатель ...", the newest row becomes the current one.
    void ShowWaitingRows();

    // "Очистить": no rows, the first and last packet times forgotten.
    virtual void ClearRows();
    void CopyCurrentCell();
    void ExportRows(bool csv);

    QTableView* View() const { return view_; }
    QMenu* Menu() const { return menu_; }
    QString StatusText(int panel) const;

    QAction* clearAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* exportCsvAction = nullptr;
    QAction* exportTextAction = nullptr;
    QAction* toLastAction = nullptr;
    QAction* onTopAction = nullptr;

  protected:
    struct Design {
        int width = 0;
        int height = 0;
        int statusPanels = 0;
        int statusPanelWidth = 0;
        // The column that becomes current when the newest row is moved to without one.
        int timeColumn = 0;
        const GridColumn& (*columnAt)(int) = nullptr;
    };

    PacketLogWindow(const Design& design, PacketGridModel* model);
    ~PacketLogWindow() override;

    // The grid under `topBar` (none: the grid alone) and the status panels below.
    void LayOut(QWidget* topBar);
    // The menu; `ownItems` adds the window's own items after "Копировать".
    void BuildMenu(const std::function<void(QMenu&)>& ownItems);
    // The "Перемещать указатель ..." mark changed.
    virtual void SetToLast(bool on) = 0;
    // The total the first panel shows.
    virtual std::uint64_t ShownTotal() const = 0;

    // A counted row is shown at the next turn of the event loop.
    void NoteRow(std::uint64_t number, const LocalDateTime& time);
    void SetStatus(int panel, const std::string& text);
    // The first three panels as before any row.
    void ResetStatus();

    PacketGridModel* Grid() const { return grid_; }

    QTableView* view_ = nullptr;
    bool restored_ = false;
    bool closed_ = false;

  private:
    void QueueShow();

    Design design_;
    PacketGridModel* grid_ = nullptr;
    QMenu* menu_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    std::vector<QLabel*> panels_;
    // What the status panels show once the waiting rows are shown.
    PacketStatusTimes statusTimes_;
    // Shows the waiting rows at the next turn of the event loop. A zero timer, not a queued
    // call: a call queued to the window's own thread writes the event loop's wake-up
    // descriptor, twice, for every message that brings a row.
    QTimer showTimer_;
};

}  // namespace nocturna::views
