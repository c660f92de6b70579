#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>

#include "device/BusLora.h"
#include "storage/GridExport.h"
#include "views/rows/SummaryRows.h"

namespace nocturna {
class BUS_LORA_LIST;
}

namespace nocturna::views {

// The summary table's grid over the registry. Its contents change on Refresh only: each row
// keeps the texts of its unit as they were then, with the unit's silence for the alarm
// colour, so the order, the ages, the colours and the texts (and an export) all tell of
// the same moment, and a unit deleted from the registry meanwhile leaves no dangling record.
class SummaryTableModel final : public QAbstractTableModel {
  public:
    // The column colours while colouring is on, and the alarm colour of column 4.
    static QColor ColumnColour(int column);
    static QColor AlarmColour() { return QColor(255, 0, 0); }
    static QColor AlarmTextColour() { return QColor(255, 255, 255); }

    SummaryTableModel(QObject* parent, BUS_LORA_LIST& registry);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Every row again from the registry, in the sort order, with the ages as of `now`.
    void Refresh(LocalSeconds now);
    // No rows: a closed table reads nothing more from a registry that may go before it.
    void Clear();

    const SummarySort& Sort() const { return sort_; }
    void SetSort(const SummarySort& sort) { sort_ = sort; }
    std::int64_t AlarmPeriod() const { return alarmPeriod_; }
    void SetAlarmPeriod(std::int64_t seconds);
    bool UsesColour() const { return useColour_; }
    void SetUseColour(bool on);
    void SetDecimalSeparator(char separator) { context_.decimalSeparator = separator; }

    // The text a cell shows (UTF-8); the row-number column counts from 1.
    std::string Text(int row, int column) const;
    std::int64_t AgeAt(int row) const;
    bool IsAlarm(int row) const;
    // The first row whose S/N text is this serial in decimal; -1 when none.
    int RowOfSerial(std::uint32_t serial) const;
    // Units whose clock was more than 9 s off at the last refresh.
    std::size_t ClockErrors() const { return clockErrors_; }
    // The header row and every row as the cells show them.
    GridRows ExportRows() const;
    // For each column that grows, the widest of its texts by `measure` (pixels); 0 for the
    // other columns and for an empty table.
    std::vector<int> WidestTexts(const std::function<int(std::string_view)>& measure) const;

  private:
    struct Row {
        // Column 0 (the row number) is not kept: it follows from the row.
        std::array<std::string, kSummaryColumnCount> texts;
        std::int64_t age = 0;
    };

    BUS_LORA_LIST& registry_;
    std::vector<Row> rows_;
    SummarySort sort_;
    SummaryTextContext context_;
    std::int64_t alarmPeriod_ = 0;
    bool useColour_ = true;
    std::size_t clockErrors_ = 0;
};

}  // namespace nocturna::views
