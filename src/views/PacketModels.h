#pragma once

#include <string>
#include <utility>

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

#include "device/LinkSinks.h"
#include "storage/GridExport.h"
#include "views/rows/PacketLog.h"
#include "views/rows/PacketRows.h"
#include "views/rows/RowRing.h"

namespace nocturna::views {

QString QtText(const std::string& text);

// The text on a coloured row: white on red, the palette's text colour on any other colour,
// none (the contrast of the window colour) without one.
QVariant ForegroundOn(const QColor& rowColour);

// What a packet-log window asks of its grid, whatever the rows are.
class PacketGridModel : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;

    virtual bool HasWaiting() const = 0;
    // The rows counted since the last call join the grid.
    virtual void ShowWaiting() = 0;
    // No rows; the counter starts again.
    virtual void Clear() = 0;
    // The text a cell shows (UTF-8).
    virtual std::string Text(int row, int column) const = 0;
    // The header row and every shown row as the cells show them.
    virtual GridRows ExportRows() const = 0;
};

// A packet grid over the rows its window keeps: at most 1000, the oldest dropped for a new
// one. Rows arrive one at a time and are shown together once per turn of the event loop:
// the rows they push out leave the top and they join at the bottom, so the view is told
// of one removal and one insertion, never of a reset, and nothing is copied.
template <typename Row>
class PacketLogModel : public PacketGridModel {
  public:
    using Entry = typename PacketLog<Row>::Entry;

    PacketLogModel(QObject* parent, int columns) : PacketGridModel(parent), columns_(columns) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(log_.Size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : columns_;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) {
            return Qt::NoItemFlags;
        }
        // The row numbers are a fixed column: never the current cell.
        return index.column() == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
            return {};
        }
        return QtText(std::string(Header(section)));
    }

    // Counts the row; it is shown by the next ShowWaiting.
    const Entry& Add(Row row) { return log_.Add(std::move(row)); }
    bool HasWaiting() const override { return log_.Waiting() > 0; }
    void ShowWaiting() override {
        if (log_.Waiting() == 0) {
            return;
        }
        const std::size_t dropped = log_.Overflow();
        if (dropped > 0) {
            beginRemoveRows({}, 0, static_cast<int>(dropped) - 1);
            log_.DropOverflow();
            texts_.DropOldest(dropped);
            endRemoveRows();
        }
        const int first = static_cast<int>(log_.Size());
        beginInsertRows({}, first, first + static_cast<int>(log_.Waiting()) - 1);
        log_.Commit();
        while (texts_.Size() < log_.Size()) {
            texts_.PushBack({});
        }
        endInsertRows();
    }
    void Clear() override {
        beginResetModel();
        log_.Clear();
        texts_.Clear();
        endResetModel();
    }

    const PacketLog<Row>& Log() const { return log_; }
    const Entry& At(int row) const { return log_.At(static_cast<std::size_t>(row)); }

    virtual std::string_view Header(int column) const = 0;

    GridRows ExportRows() const override {
        GridRows table;
        std::vector<std::string>& header = table.emplace_back();
        for (int column = 0; column < columns_; ++column) {
            header.emplace_back(Header(column));
        }
        for (int row = 0; row < rowCount(); ++row) {
            std::vector<std::string>& cells = table.emplace_back();
            for (int column = 0; column < columns_; ++column) {
                cells.push_back(Text(row, column));
            }
        }
        return table;
    }

  protected:
    // The text a cell shows, made once per row when the row is first painted: a row stays
    // in sight for many frames, and most rows of a burst are never painted at all.
    const QString& CellText(int row, int column) const {
        QStringList& texts = texts_[static_cast<std::size_t>(row)];
        if (texts.isEmpty()) {
            texts.reserve(columns_);
            for (int each = 0; each < columns_; ++each) {
                texts.push_back(QtText(Text(row, each)));
            }
        }
        return texts[column];
    }

  private:
    PacketLog<Row> log_;
    // Each shown row's cell texts, empty until it is painted.
    mutable RowRing<QStringList> texts_{log_.Limit()};
    int columns_;
};

// "Радиопакеты": each data column in its own colour, the packet's texts left-aligned.
class RadioPacketsModel final : public PacketLogModel<RadioPacketRow> {
  public:
    // The colour of a data column; none for the row numbers, the edit-field colour of the
    // palette for the packet text.
    static QColor ColumnColour(int column);

    explicit RadioPacketsModel(QObject* parent);

    QVariant data(const QModelIndex& index, int role) const override;
    std::string_view Header(int column) const override;
    std::string Text(int row, int column) const override;
};

// "Посылаемые пакеты": each row in its colour (none for a sent request), white text on red.
class SentPacketsModel final : public PacketLogModel<SentPacketRow> {
  public:
    explicit SentPacketsModel(QObject* parent);

    QVariant data(const QModelIndex& index, int role) const override;
    std::string_view Header(int column) const override;
    std::string Text(int row, int column) const override;
    // The row's colour; invalid when it has none.
    QColor RowColour(int row) const;
};

}  // namespace nocturna::views
