#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include <QKeySequence>
#include <QString>

#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "views/rows/GridColumn.h"
#include "views/rows/SerialFilter.h"

class QAbstractItemModel;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTableView;
class QWidget;

namespace nocturna::views {

// What the log windows (radio packets, sent packets, join messages) share: a grid with the
// console's cell painting, its column widths in the settings, menu items whose short cuts
// work anywhere in the window, staying on top, and the status panels.

// The grid name under which the column widths are kept ("StringGrid1_col1", ...).
inline constexpr std::string_view kLogGridName = "StringGrid1";

// A grid over the model: header row and fixed first column in the window colour, rows
// selected whole, the row height of "Yy" plus 4, never edited, popup menu on request.
QTableView* MakeLogGrid(QWidget* parent, QAbstractItemModel* model);

// The first widths: the design width, or the room the column's sample text needs in the
// grid's font when that is wider.
void SetInitialWidths(QTableView& view, const GridColumn& (*columnAt)(int));
std::vector<int> ColumnWidths(const QTableView& view);
void SetColumnWidths(QTableView& view, const std::vector<int>& widths);
// The widths from `section` when the settings store has that section.
void LoadColumnWidths(QTableView& view, std::string_view section);
void SaveColumnWidths(const QTableView& view, std::string_view section);

// "Перемещать указатель на последний пакет ": the newest row becomes the current one, in the
// current column (`fallbackColumn` when there is none), and is scrolled into view right
// before the window's next frame: once a frame however many rows came, and not at all while
// the window is hidden.
void MoveToNewestRow(QTableView& view, int fallbackColumn);

// The top bar of the filtered logs: "БУС №" with the filter's number and "Все БУС" with its
// switch; the window connects the two to its filter.
struct SerialFilterBar {
    QWidget* bar = nullptr;
    QLineEdit* serialEdit = nullptr;
    QCheckBox* anyUnit = nullptr;
};
SerialFilterBar MakeSerialFilterBar(QWidget* parent, const SerialFilter& filter);

// A menu item whose short cut works wherever the focus is in `window`; without a slot the
// caller connects it (a check item).
QAction* AddMenuItem(QWidget& window, QMenu* menu, const QString& caption, const QKeySequence& keys,
                     std::function<void()> slot);
void SetStayOnTop(QWidget& window, bool on);

// A status bar of `count` text panels, each at least `minimumWidth` wide.
QStatusBar* MakeStatusPanels(QWidget* parent, int count, int minimumWidth,
                             std::vector<QLabel*>& panels);
// A panel of MakeStatusPanels shows `text` from its window's next frame on.
void SetPanelText(QLabel& panel, const QString& text);
// The panel's newest text, shown or due at the next frame.
QString PanelText(const QLabel& panel);

// Settings are read and written only while the store is open (it is, while the main
// window lives); a window without one keeps its state to itself.
template <typename Setting, typename Value>
void SaveSetting(const Setting& setting, Value value) {
    if (TFastIniFile* store = Settings()) {
        Write(*store, setting, value);
    }
}

template <typename Setting>
auto LoadSetting(const Setting& setting) {
    const TFastIniFile* store = Settings();
    return store != nullptr ? Read(*store, setting) : setting.defaultValue;
}

}  // namespace nocturna::views
