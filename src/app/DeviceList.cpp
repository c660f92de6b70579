/*
 * Shows a device registry as a one-column list of serial numbers and builds the list's column
 * around it. The model holds only a registry pointer and shown_, the number of rows it has
 * announced to views. Every lookup goes through the registry and is bounded by shown_, so records
 * the registry gained stay invisible until ShowNewRecords or Rebuild runs. DeviceList owns the
 * model and the view, and its selection helpers and total label read the model's row count.
 */
#include "app/DeviceList.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

#include "device/BusLoraList.h"
#include "ui/Icons.h"

namespace nocturna::app {

// Flat list: only the invisible root has children, and their count is shown_, not the registry's
// current size.
int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_;
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    // RecordAt gives null past shown_ or without a registry, and such a row shows no text.
    const BUS_LORA* record = RecordAt(index.row());
    return record ? QVariant(QString::number(record->SerialNumber())) : QVariant();
}

void DeviceListModel::SetRegistry(BUS_LORA_LIST* registry) {
    registry_ = registry;
    Rebuild();
}

bool DeviceListModel::HasUnshownRecords() const {
    // The counts can differ either way: more records waiting for lines, or fewer after the
    // registry was shortened.
    return registry_ != nullptr && static_cast<std::size_t>(shown_) != registry_->Count();
}

bool DeviceListModel::ShowNewRecords() {
    if (!HasUnshownRecords()) {
        return false;
    }
    const int count = static_cast<int>(registry_->Count());
    // For example, shown_ 5 with 3 records would ask for rows 5 to 2; a reset is used instead.
    if (count < shown_) {
        Rebuild();  // shortened behind the list's back: never show a line without a record
        return true;
    }
    // For example, shown_ 5 with 8 records inserts rows 5 to 7 in one begin/end pair.
    beginInsertRows({}, shown_, count - 1);
    shown_ = count;
    endInsertRows();
    return true;
}

void DeviceListModel::Rebuild() {
    beginResetModel();
    // The reset makes views drop every cached row; a null registry leaves zero lines.
    shown_ = registry_ != nullptr ? static_cast<int>(registry_->Count()) : 0;
    endResetModel();
}

int DeviceListModel::RowOf(std::uint32_t serial) const {
    // A serial that is not found gives null, which the record overload turns into -1.
    return registry_ != nullptr ? RowOf(registry_->FindBySerial(serial)) : -1;
}

int DeviceListModel::RowOf(const BUS_LORA* record) const {
    if (registry_ == nullptr || record == nullptr) {
        return -1;
    }
    const auto row = registry_->IndexOf(record);
    // A record past shown_ has no line yet, so it also gives -1.
    return row >= 0 && row < shown_ ? static_cast<int>(row) : -1;
}

BUS_LORA* DeviceListModel::RecordAt(int row) const {
    if (registry_ == nullptr || row < 0 || row >= shown_) {
        return nullptr;
    }
    return registry_->Item(static_cast<std::size_t>(row));
}

std::uint32_t DeviceListModel::SerialAt(int row) const {
    const BUS_LORA* record = RecordAt(row);
    // 0 stands for no record at this row.
    return record ? record->SerialNumber() : 0;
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
    // The selected line, not the current one: a mouse press moves the current line before
    // it selects it.
    const QModelIndexList selected = view_->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void DeviceList::SelectRow(int row) {
    // An out-of-range row clears both the selection and the current index, so SelectedRow then
    // returns -1.
    if (row < 0 || row >= model_->rowCount()) {
        view_->selectionModel()->clear();
        view_->setCurrentIndex({});
        return;
    }
    const QModelIndex index = model_->index(row);
    // ClearAndSelect makes the row both current and the only selected one, which is what
    // SelectedRow reads.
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
