#pragma once

#include <QAbstractTableModel>

#include "lbs/LoraBaseStation.h"

namespace nocturna::app {

// The parameter grid as a table model over the selected meter's record in the registry
// (records live until the program ends); without a meter every value cell is empty.
class MeterGridModel final : public QAbstractTableModel {
  public:
    MeterGridModel(QObject* parent, char decimalSeparator);

    // Null: no meter, or one whose values are not to be shown.
    void SetMeter(const LBS_METER* meter);
    const LBS_METER* Meter() const { return meter_; }
    // The meter's values changed in the record.
    void Refresh();

    QString Text(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    const LBS_METER* meter_ = nullptr;
    char decimalSeparator_;
};

}  // namespace nocturna::app
