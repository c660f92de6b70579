/*
 * Shows debug lines in a list widget. Lines are gathered in pending_ and added as one block from a
 * zero-delay timer; flushQueued_ ensures only one such timer waits at a time. Flush trims the
 * oldest rows down to kMaxLines and, when following is on, selects and scrolls to the newest row.
 * Lines and CopyAll flush first so their text includes gathered lines. The context menu reuses the
 * four actions made once in the constructor.
 */
#include "app/DebugPanel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

#include "ui/SharedUi.h"

namespace nocturna::app {

DebugPanel::DebugPanel(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    clear_ = new QAction("Очистить", this);
    copyLine_ = new QAction("Копировать строку", this);
    copyAll_ = new QAction("Копировать всё", this);
    follow_ = new QAction("Показывать последнюю запись", this);
    follow_->setCheckable(true);
    connect(clear_, &QAction::triggered, this, &DebugPanel::Clear);
    connect(copyLine_, &QAction::triggered, this, &DebugPanel::CopySelectedLine);
    connect(copyAll_, &QAction::triggered, this, &DebugPanel::CopyAll);
}

void DebugPanel::AddLine(const QString& line) {
    pending_.push_back(line);
    // Pending lines never exceed kMaxLines, since older ones would be trimmed after the flush
    // anyway. For example, 1500 lines in one turn keep only the last 1001.
    if (pending_.size() > kMaxLines) {
        pending_.removeFirst();  // would be pushed out by the block itself
    }
    if (!flushQueued_) {
        flushQueued_ = true;
        QTimer::singleShot(0, this, [this] { Flush(); });
    }
}

void DebugPanel::Flush() {
    flushQueued_ = false;
    if (pending_.isEmpty()) {
        return;
    }
    addItems(pending_);
    pending_.clear();
    // Removes the surplus from the top in one call after the block is in. For example, 900 rows
    // plus 200 new ones drop the first 99.
    if (const int excess = count() - kMaxLines; excess > 0) {
        model()->removeRows(0, excess);
    }
    if (follow_->isChecked()) {
        setCurrentRow(count() - 1);
        scrollToBottom();
    }
}

void DebugPanel::Clear() {
    pending_.clear();
    clear();
}

QStringList DebugPanel::Lines() {
    Flush();
    QStringList lines;
    lines.reserve(count());
    for (int row = 0; row < count(); ++row) {
        lines.push_back(item(row)->text());
    }
    return lines;
}

void DebugPanel::CopySelectedLine() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    if (!selected.isEmpty()) {
        CopyText(selected.first()->text());
    }
}

void DebugPanel::CopyAll() {
    CopyText(Lines().join('\n'));
}

void DebugPanel::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(clear_);
    menu.addAction(copyLine_);
    menu.addAction(copyAll_);
    menu.addSeparator();
    menu.addAction(follow_);
    menu.exec(event->globalPos());
}

}  // namespace nocturna::app
