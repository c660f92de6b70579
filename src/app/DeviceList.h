#pragma once

#include <cstdint>

#include <QAbstractListModel>
#include <QWidget>

class QLabel;
class QListView;
class QToolButton;

namespace nocturna {
class BUS_LORA;
class BUS_LORA_LIST;
}  // namespace nocturna

namespace nocturna::app {

// The lines of the device list: line i is registry record i, shown by its serial number.
// The model reads the registry and keeps no copy, so two units that share a serial (their
// DevEUIs differ only in the first four bytes) get a line each. Records the registry gained
// are shown in one insertion per event-loop turn, however many arrived meanwhile.
class DeviceListModel final : public QAbstractListModel {
  public:
    explicit DeviceListModel(QObject* parent) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The registry the lines show; null shows none.
    void SetRegistry(BUS_LORA_LIST* registry);
    bool HasUnshownRecords() const;
    // Lines for every record added since the last call, in one insertion; false when none.
    bool ShowNewRecords();
    // Every record again, after the registry was sorted or shortened.
    void Rebuild();
    // The line of the first record with this serial; -1 when none is shown.
    int RowOf(std::uint32_t serial) const;
    // The line of this record; -1 when it is not shown.
    int RowOf(const BUS_LORA* record) const;
    BUS_LORA* RecordAt(int row) const;
    std::uint32_t SerialAt(int row) const;

  private:
    BUS_LORA_LIST* registry_ = nullptr;
    int shown_ = 0;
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
