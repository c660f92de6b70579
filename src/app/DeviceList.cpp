#include "app/DeviceList.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Icons.h"
#include "device/BusLoraList.h"

namespace nocturna::app {

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(serials_.size());
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    return QString::number(SerialAt(index.row()));
}

int DeviceListModel::RowOf(std::uint32_t serial) const {
    const auto found = rows_.find(serial);
    return found == rows_.end() ? -1 : found->second;
}

bool DeviceListModel::Append(std::uint32_t serial) {
    if (rows_.contains(serial)) {
        return false;
    }
    const int row = rowCount();
    beginInsertRows({}, row, row);
    serials_.push_back(serial);
    rows_.emplace(serial, row);
    endInsertRows();
    return true;
}

void DeviceListModel::Rebuild(const BUS_LORA_LIST& registry) {
    beginResetModel();
    serials_.clear();
    rows_.clear();
    serials_.reserve(registry.Count());
    for (std::size_t i = 0; i < registry.Count(); ++i) {
        const std::uint32_t serial = registry.Item(i)->SerialNumber();
        rows_.try_emplace(serial, static_cast<int>(serials_.size()));
        serials_.push_back(serial);
    }
    endResetModel();
}

void DeviceListModel::Clear() {
    beginResetModel();
    serials_.clear();
    rows_.clear();
    endResetModel();
}

DeviceList::DeviceList(QWidget* parent) : QWidget(parent) {
    model_ = new DeviceListModel(this);
    view_ = new QListView(this);
    view_->setModel(model_);
    view_->setUniformItemSizes(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setToolTip("Серийные номера доступных БУС");
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->setMinimumWidth(90);
    view_->setMaximumWidth(120);
    // A line is as tall as "Yy" in the window's font, plus one pixel.
    view_->setStyleSheet(QString("QListView::item { height: %1px; }")
                             .arg(QFontMetrics(font()).boundingRect("Yy").height() + 1));

    total_ = new QLabel(this);
    search_ = new QToolButton(this);
    search_->setIcon(Tool(ToolIcon::Search));
    search_->setToolTip("Поиск в списке ...");
    sort_ = new QToolButton(this);
    sort_->setIcon(Tool(ToolIcon::Sort));
    sort_->setToolTip("Выполнить сортировку");

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(total_, 1);
    bottom->addWidget(search_);
    bottom->addWidget(sort_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("Доступны БУС", this));
    layout->addWidget(view_, 1);
    layout->addLayout(bottom);
    UpdateTotal();
}

int DeviceList::SelectedRow() const {
    const QModelIndex current = view_->currentIndex();
    return current.isValid() && view_->selectionModel()->isSelected(current) ? current.row() : -1;
}

void DeviceList::SelectRow(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        view_->selectionModel()->clear();
        view_->setCurrentIndex({});
        return;
    }
    const QModelIndex index = model_->index(row);
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    view_->scrollTo(index);
}

void DeviceList::UpdateTotal() {
    total_->setText(TotalText());
}

QString DeviceList::TotalText() const {
    return "Всего: " + QString::number(model_->rowCount());
}

}  // namespace nocturna::app
