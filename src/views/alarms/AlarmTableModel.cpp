/*
 * Table model over a filtered copy of the alarms. SetAlarms or SetKindFilter stores its input and
 * rebuilds the shown rows under one model reset. Cell texts, colours and the export are then read
 * from that shown list by row. Row numbers count shown rows, not alarm ids, so they change with
 * the filter.
 */
#include "views/alarms/AlarmTableModel.h"

#include <algorithm>
#include <iterator>

#include <QColor>

#include "alarms/AlarmFile.h"
#include "ui/QtText.h"

namespace nocturna::views {
namespace {

constexpr const char* kHeaders[AlarmTableModel::kColumnCount] = {
    "  №пп  ", "Вид", "Объект", "Описание", "Начало", "Окончание", "Квитировано"};

// Red: active and nobody has seen it; amber: active, seen; blue: over, not yet seen;
// green: over and seen.
QColor StateColour(const Alarm& alarm) {
    if (alarm.IsActive()) {
        return alarm.IsAcknowledged() ? QColor(255, 226, 160) : QColor(255, 176, 176);
    }
    return alarm.IsAcknowledged() ? QColor(217, 255, 217) : QColor(210, 233, 255);
}

}  // namespace

AlarmTableModel::AlarmTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void AlarmTableModel::SetAlarms(std::vector<Alarm> alarms) {
    all_ = std::move(alarms);
    Rebuild();
}

void AlarmTableModel::SetKindFilter(std::optional<AlarmKind> kind) {
    filter_ = kind;
    Rebuild();
}

// The reset brackets the whole rebuild, so views drop their indexes into the old shown list before
// it is cleared; an empty filter keeps every kind.
void AlarmTableModel::Rebuild() {
    beginResetModel();
    shown_.clear();
    std::copy_if(all_.begin(), all_.end(), std::back_inserter(shown_),
                 [this](const Alarm& alarm) { return !filter_ || alarm.kind == *filter_; });
    SortAlarmsForShow(shown_);
    endResetModel();
}

const Alarm* AlarmTableModel::AlarmAt(int row) const {
    // Rows outside the shown list, such as the -1 of an invalid index, give null, and every caller
    // here checks for it.
    if (row < 0 || row >= static_cast<int>(shown_.size())) {
        return nullptr;
    }
    return &shown_[static_cast<std::size_t>(row)];
}

int AlarmTableModel::RowOfId(std::uint64_t id) const {
    const auto found = std::find_if(shown_.begin(), shown_.end(),
                                    [id](const Alarm& alarm) { return alarm.id == id; });
    // A linear search of the shown rows; it gives -1 when the alarm was filtered out or is no
    // longer in the list.
    return found == shown_.end() ? -1 : static_cast<int>(found - shown_.begin());
}

std::string AlarmTableModel::Text(int row, int column) const {
    const Alarm* alarm = AlarmAt(row);
    if (alarm == nullptr) {
        return {};
    }
    switch (column) {
        case kNumber:
            return std::to_string(row + 1);
        case kKind:
            return std::string(AlarmKindTitle(alarm->kind));
        case kObject:
            return alarm->object;
        case kText:
            return alarm->text;
        case kBegan:
            return AlarmTimeText(alarm->began);
        case kCleared:
            return AlarmTimeText(alarm->cleared);
        case kAcknowledged:
            // An acknowledged alarm shows the time, then one space, then the name of whoever
            // acknowledged it; otherwise the cell is empty.
            return alarm->IsAcknowledged()
                       ? AlarmTimeText(alarm->acknowledgedAt) + " " + alarm->acknowledgedBy
                       : std::string();
        default:
            return {};
    }
}

GridRows AlarmTableModel::ExportRows() const {
    GridRows rows;
    // The header texts form the first row, padding of the number header included. The rest come
    // from Text, so the export holds exactly the filtered, ordered rows the table shows.
    rows.emplace_back(std::begin(kHeaders), std::end(kHeaders));
    for (int row = 0; row < rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < kColumnCount; ++column) {
            cells.push_back(Text(row, column));
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

int AlarmTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int AlarmTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant AlarmTableModel::data(const QModelIndex& index, int role) const {
    const Alarm* alarm = AlarmAt(index.row());
    if (alarm == nullptr) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return app::Q(Text(index.row(), index.column()));
        case Qt::BackgroundRole:
            // The number column keeps the view's default colours; every other cell takes its
            // alarm's state colour with black text.
            return index.column() == kNumber ? QVariant() : QVariant(StateColour(*alarm));
        case Qt::ForegroundRole:
            return index.column() == kNumber ? QVariant() : QVariant(QColor(Qt::black));
        case Qt::TextAlignmentRole:
            return index.column() == kText ? QVariant(Qt::AlignLeft) : QVariant();
        default:
            return {};
    }
}

QVariant AlarmTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount) {
        return {};
    }
    return QString::fromUtf8(kHeaders[section]);
}

}  // namespace nocturna::views
