#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QAbstractTableModel>

#include "alarms/Alarm.h"
#include "storage/GridExport.h"

namespace nocturna::views {

// The rows of the alarm window: a copy of the book taken when it changed, filtered by kind,
// active alarms first and the newest on top. Colours tell the four states apart.
class AlarmTableModel final : public QAbstractTableModel {
  public:
    enum Column { kNumber, kKind, kObject, kText, kBegan, kCleared, kAcknowledged, kColumnCount };

    explicit AlarmTableModel(QObject* parent);

    // Takes the alarms in: a new copy, one model reset.
    void SetAlarms(std::vector<Alarm> alarms);
    // None: every kind.
    void SetKindFilter(std::optional<AlarmKind> kind);
    std::optional<AlarmKind> KindFilter() const { return filter_; }

    const Alarm* AlarmAt(int row) const;
    int RowOfId(std::uint64_t id) const;
    // Every row as shown, the header row first, for the CSV export.
    GridRows ExportRows() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    void Rebuild();
    std::string Text(int row, int column) const;

    std::vector<Alarm> all_;
    std::vector<Alarm> shown_;
    std::optional<AlarmKind> filter_;
};

}  // namespace nocturna::views
