#pragma once

#include <QAbstractTableModel>

namespace nocturna {
class BUS_SET_MODE_LIST;
}

namespace nocturna::app {

// The grid of the mode-set window: one row per entry of the list it reads, in list order,
// with the row number, serial, mode name, and the dimming and photosensor levels where the
// mode uses them. It keeps no copy, so a group of thousands is shown by one reset.
class ModeSetGrid final : public QAbstractTableModel {
  public:
    static constexpr int kColumns = 6;

    ModeSetGrid(const BUS_SET_MODE_LIST& list, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QString CellText(int row, int column) const;
    // The list changed its length or order.
    void Reload();
    // The list changed values only.
    void ValuesChanged();

  private:
    const BUS_SET_MODE_LIST& list_;
};

}  // namespace nocturna::app
