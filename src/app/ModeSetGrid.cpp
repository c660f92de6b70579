/*
 * Presents a mode-set list as a read-only six-column table model that reads entries straight from
 * the referenced list on every request. Callers must therefore announce changes: Reload after
 * entries are added, removed or reordered, and ValuesChanged after fields change in place.
 */
#include "app/ModeSetGrid.h"

#include <array>

#include "device/BusLora.h"
#include "device/ModeSets.h"
#include "ui/QtText.h"

namespace nocturna::app {
namespace {

constexpr std::array<const char*, ModeSetGrid::kColumns> kHeaders = {
    "  №пп  ", "S/N", "Режим", "Димм.", "Фото Вкл.", "Фото Выкл."};
constexpr int kPhotosensorMode = 1;
constexpr int kManualMode = 2;

}  // namespace

ModeSetGrid::ModeSetGrid(const BUS_SET_MODE_LIST& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

int ModeSetGrid::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(list_.Count());
}

int ModeSetGrid::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ModeSetGrid::data(const QModelIndex& index, int role) const {
    // Only display text is given; other roles and invalid indexes get an empty variant.
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    return CellText(index.row(), index.column());
}

QVariant ModeSetGrid::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= kColumns) {
        return {};
    }
    return QString(kHeaders[static_cast<std::size_t>(section)]);
}

QString ModeSetGrid::CellText(int row, int column) const {
    // A negative row, or one the list does not hold, gives an empty cell.
    const ModeSetEntry* entry = row >= 0 ? list_.Item(static_cast<std::size_t>(row)) : nullptr;
    if (entry == nullptr) {
        return {};
    }
    // Mode 1 uses dimming and both photosensor levels, and mode 2 only dimming; for other modes
    // those three columns stay blank. For example, a mode-2 entry with dimming 50 shows "50" under
    // "Димм." and nothing under the photosensor columns.
    const bool photo = entry->mode == kPhotosensorMode;
    const bool dimmed = photo || entry->mode == kManualMode;
    switch (column) {
        case 0:
            // Row numbers are 1-based, so row 0 shows "1".
            return QString::number(row + 1);
        case 1:
            return QString::number(entry->serial);
        case 2:
            return Q(ModeName(entry->mode));
        case 3:
            return dimmed ? QString::number(entry->dimming) : QString();
        case 4:
            return photo ? QString::number(entry->levelOn) : QString();
        case 5:
            return photo ? QString::number(entry->levelOff) : QString();
        default:
            return {};
    }
}

void ModeSetGrid::Reload() {
    // Nothing changes between the two calls because the list has already changed. The reset makes
    // attached views drop their rows and read them again.
    beginResetModel();
    endResetModel();
}

void ModeSetGrid::ValuesChanged() {
    // One signal covers every cell. An empty list sends none, since its last-row index would be
    // invalid.
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
    }
}

}  // namespace nocturna::app
