#include "app/DebugPanel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include "app/SharedUi.h"

namespace nocturna::app {

DebugPanel::DebugPanel(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    clear_ = new QAction("Очистить", this);
    copyLine_ = new QAction("Копировать строку", this);
    copyAll_ = new QAction("Копировать всё", this);
    follow_ = new QAction("Показывать последнюю запись", this);
    follow_->setCheckable(true);
    connect(clear_, &QAction::triggered, this, &QListWidget::clear);
    connect(copyLine_, &QAction::triggered, this, &DebugPanel::CopySelectedLine);
    connect(copyAll_, &QAction::triggered, this, &DebugPanel::CopyAll);
}

void DebugPanel::AddLine(const QString& line) {
    addItem(line);
    if (count() > kMaxLines) {
        delete takeItem(0);
    }
    if (follow_->isChecked()) {
        setCurrentRow(count() - 1);
        scrollToBottom();
    }
}

QStringList DebugPanel::Lines() const {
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

void DebugPanel::CopyAll() const {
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
