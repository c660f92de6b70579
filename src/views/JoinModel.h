#pragma once

#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>

#include "device/LinkSinks.h"
#include "storage/GridExport.h"

namespace nocturna::views {

// The join-messages grid over the records the window shows (the filtered history): the
// first join of each day green.
class JoinModel final : public QAbstractTableModel {
  public:
    static QColor DayStartColour() { return QColor(0, 255, 0); }

    explicit JoinModel(QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void Append(const JoinRecord& record);
    void Reset(std::vector<JoinRecord> records);
    void Clear();

    const std::vector<JoinRecord>& Records() const { return records_; }
    // The text a cell shows (UTF-8).
    std::string Text(int row, int column) const;
    GridRows ExportRows() const;

  private:
    QColor RowColour(const QModelIndex& index) const;

    std::vector<JoinRecord> records_;
};

}  // namespace nocturna::views
