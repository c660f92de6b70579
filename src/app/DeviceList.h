#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <QAbstractListModel>
#include <QWidget>

class QLabel;
class QListView;
class QToolButton;

namespace nocturna {
class BUS_LORA_LIST;
}

namespace nocturna::app {

// The lines of the device list: one serial number per line, in registry order. A map from
// serial to line answers "is it listed?" without a scan, so an uplink costs the same with
// ten units as with ten thousand.
class DeviceListModel final : public QAbstractListModel {
  public:
    explicit DeviceListModel(QObject* parent) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // -1 when the serial has no line.
    int RowOf(std::uint32_t serial) const;
    // Appends a line; false when the serial is listed already.
    bool Append(std::uint32_t serial);
    // Every registry entry's serial, in registry order.
    void Rebuild(const BUS_LORA_LIST& registry);
    void Clear();
    std::uint32_t SerialAt(int row) const { return serials_[static_cast<std::size_t>(row)]; }

  private:
    std::vector<std::uint32_t> serials_;
    std::unordered_map<std::uint32_t, int> rows_;  // first line of each serial
};

// The left column of the device panel: caption, the list, "Всего:" and the search and sort
// buttons. The selection is the list's current line; -1 is none.
class DeviceList final : public QWidget {
  public:
    explicit DeviceList(QWidget* parent);

    DeviceListModel* Model() const { return model_; }
    QListView* View() const { return view_; }
    QToolButton* SearchButton() const { return search_; }
    QToolButton* SortButton() const { return sort_; }

    int SelectedRow() const;
    void SelectRow(int row);
    void UpdateTotal();
    QString TotalText() const;

  private:
    DeviceListModel* model_;
    QListView* view_;
    QLabel* total_;
    QToolButton* search_;
    QToolButton* sort_;
};

}  // namespace nocturna::app
