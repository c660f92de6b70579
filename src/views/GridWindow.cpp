#include "views/GridWindow.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>

#include "views/GridPainting.h"
#include "views/LogTableView.h"
#include "views/PaintPacer.h"

namespace nocturna::views {
namespace {

// Room beside a sample text: the cell's indent and a little air on each side.
constexpr int kSampleMargin = 12;
// The number of a grid's scroll work with its window's pacer, and a status panel's text
// that its window's next frame shows.
constexpr const char* kScrollWorkProperty = "nocturnaScrollWork";
constexpr const char* kPanelTextProperty = "nocturnaPanelText";
constexpr const char* kPanelWorkProperty = "nocturnaPanelWork";

// A status bar answers every layout request by painting itself whole, size grip and all,
// and each new panel text makes one. Qt activates the bar's layout before any filter sees
// the request, so a longer text still gets its room; the filter leaves out only that whole
// repaint, and lets the request through when a panel has grown taller than it is, so the
// bar can take a new height.
class PanelTextRepaints final : public QObject {
  public:
    PanelTextRepaints(QStatusBar& bar, std::vector<QLabel*> panels)
        : QObject(&bar), panels_(std::move(panels)) {
        bar.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::LayoutRequest) {
            return false;
        }
        return std::all_of(panels_.begin(), panels_.end(), [](const QLabel* panel) {
            return panel->height() > 0 && panel->sizeHint().height() <= panel->height();
        });
    }

  private:
    std::vector<QLabel*> panels_;
};

}  // namespace

QTableView* MakeLogGrid(QWidget* parent, QAbstractItemModel* model) {
    auto* view = new LogTableView(parent);
    auto* header = new GridHeaderView(view);
    header->setSectionsClickable(false);
    view->setHorizontalHeader(header);
    view->setModel(model);
    view->setItemDelegate(new GridCellDelegate(view));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->verticalHeader()->hide();
    const int rowHeight = GridRowHeight(view->font());
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setDefaultSectionSize(rowHeight);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    header->setMinimumSectionSize(1);
    header->setFixedHeight(rowHeight);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    // The grid's window paints at the pacer's rate; the newest row is scrolled to then.
    const int scroll = PaintPacer::Of(*parent->window()).AddFrameWork([view] {
        const QModelIndex current = view->currentIndex();
        if (current.isValid()) {
            view->scrollTo(current);
        }
    });
    view->setProperty(kScrollWorkProperty, scroll);
    return view;
}

void SetInitialWidths(QTableView& view, const GridColumn& (*columnAt)(int)) {
    const QFontMetrics metrics(view.font());
    QHeaderView* header = view.horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        const GridColumn& info = columnAt(column);
        const QString sample = QString::fromUtf8(info.widthSample.data(),
                                                 static_cast<qsizetype>(info.widthSample.size()));
        const int needed = sample.isEmpty() ? 0 : metrics.horizontalAdvance(sample) + kSampleMargin;
        header->resizeSection(column, std::max(info.designWidth, needed));
    }
}

std::vector<int> ColumnWidths(const QTableView& view) {
    std::vector<int> widths;
    const QHeaderView* header = view.horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        widths.push_back(header->sectionSize(column));
    }
    return widths;
}

void SetColumnWidths(QTableView& view, const std::vector<int>& widths) {
    QHeaderView* header = view.horizontalHeader();
    for (int column = 0; column < header->count() && column < static_cast<int>(widths.size());
         ++column) {
        header->resizeSection(column, widths[static_cast<std::size_t>(column)]);
    }
}

void LoadColumnWidths(QTableView& view, std::string_view section) {
    const TFastIniFile* store = Settings();
    if (store == nullptr || !store->SectionExists(section)) {
        return;
    }
    std::vector<int> widths = ColumnWidths(view);
    store->ReadColumnWidths(section, kLogGridName, widths);
    SetColumnWidths(view, widths);
}

void SaveColumnWidths(const QTableView& view, std::string_view section) {
    if (TFastIniFile* store = Settings()) {
        store->WriteColumnWidths(section, kLogGridName, ColumnWidths(view));
    }
}

SerialFilterBar MakeSerialFilterBar(QWidget* parent, const SerialFilter& filter) {
    constexpr int kSerialEditWidth = 110;
    SerialFilterBar made;
    made.bar = new QWidget(parent);
    auto* caption = new QLabel("БУС №", made.bar);
    made.serialEdit = new QLineEdit(QString::number(filter.number), made.bar);
    made.serialEdit->setFixedWidth(kSerialEditWidth);
    caption->setBuddy(made.serialEdit);
    made.anyUnit = new QCheckBox("Все БУС", made.bar);
    made.anyUnit->setChecked(filter.any);
    auto* layout = new QHBoxLayout(made.bar);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(caption);
    layout->addWidget(made.serialEdit);
    layout->addSpacing(12);
    layout->addWidget(made.anyUnit);
    layout->addStretch(1);
    return made;
}

void MoveToNewestRow(QTableView& view, int fallbackColumn) {
    const QModelIndex current = view.currentIndex();
    const int column = current.isValid() ? current.column() : fallbackColumn;
    const QModelIndex newest = view.model()->index(view.model()->rowCount() - 1, column);
    // Made current without the view's own scrolling, which would move the picture at once.
    const bool autoScroll = view.hasAutoScroll();
    view.setAutoScroll(false);
    view.setCurrentIndex(newest);
    view.setAutoScroll(autoScroll);
    PaintPacer::Of(*view.window()).RequestFrameWork(view.property(kScrollWorkProperty).toInt());
}

QAction* AddMenuItem(QWidget& window, QMenu* menu, const QString& caption, const QKeySequence& keys,
                     std::function<void()> slot) {
    QAction* action =
        slot ? menu->addAction(caption, &window, std::move(slot)) : menu->addAction(caption);
    if (!keys.isEmpty()) {
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
        window.addAction(action);
    }
    return action;
}

void SetStayOnTop(QWidget& window, bool on) {
    const bool shown = window.isVisible();
    window.setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the window's flags hides it.
    if (shown) {
        window.show();
    }
}

QStatusBar* MakeStatusPanels(QWidget* parent, int count, int minimumWidth,
                             std::vector<QLabel*>& panels) {
    auto* bar = new QStatusBar(parent);
    bar->setSizeGripEnabled(true);
    panels.clear();
    for (int i = 0; i < count; ++i) {
        auto* panel = new QLabel(bar);
        panel->setMinimumWidth(minimumWidth);
        // Filled by itself, so a new text repaints the panel and not the bar and the
        // window behind it.
        panel->setAutoFillBackground(true);
        bar->addWidget(panel, i + 1 == count ? 1 : 0);
        panels.push_back(panel);
    }
    // A new text lays the status bar out anew: once a frame, not once a row.
    const int work = PaintPacer::Of(*parent->window()).AddFrameWork([panels] {
        for (QLabel* panel : panels) {
            const QString text = PanelText(*panel);
            if (panel->text() != text) {
                panel->setText(text);
            }
        }
    });
    for (QLabel* panel : panels) {
        panel->setProperty(kPanelWorkProperty, work);
    }
    new PanelTextRepaints(*bar, panels);
    return bar;
}

void SetPanelText(QLabel& panel, const QString& text) {
    panel.setProperty(kPanelTextProperty, text);
    PaintPacer::Of(*panel.window()).RequestFrameWork(panel.property(kPanelWorkProperty).toInt());
}

QString PanelText(const QLabel& panel) {
    const QVariant text = panel.property(kPanelTextProperty);
    return text.isValid() ? text.toString() : panel.text();
}

}  // namespace nocturna::views
