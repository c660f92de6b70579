#pragma once

#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "history/HistoryRows.h"

namespace nocturna::views {

// The table tab: rows of one kind as the CSV export writes them, taken in one piece so the
// view is reset once per reading, never a row at a time.
class HistoryTableModel final : public QAbstractTableModel {
  public:
    explicit HistoryTableModel(QObject* parent = nullptr);

    void SetRows(HistoryKind kind, std::vector<std::vector<std::string>> rows);
    HistoryKind Kind() const { return kind_; }
    const std::vector<std::vector<std::string>>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    HistoryKind kind_ = HistoryKind::Uplink;
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace nocturna::views
