/*
 * Supplies the Qt item data for the two packet grids. Cell text comes from PacketLogModel's cached
 * CellText, and the background, foreground and alignment are chosen here. Radio rows are coloured
 * per column from a fixed table, with the info column taking the palette's Base colour. Sent rows
 * take each row's own optional colour, but the number column is never coloured, and ForegroundOn
 * picks a readable text colour. The bounds checks give empty results for rows outside 0 to
 * rowCount-1.
 */
#include "views/PacketModels.h"

#include <array>

#include <QGuiApplication>
#include <QPalette>

namespace nocturna::views {
namespace {

struct ColumnRgb {
    int red;
    int green;
    int blue;
};

// Column 0 is the fixed column of row numbers; column 5 takes the edit-field colour.
constexpr std::array<ColumnRgb, kRadioColumnCount> kRadioColours{{
    {0, 0, 0},
    {255, 255, 210},
    {217, 255, 217},
    {255, 242, 242},
    {255, 225, 210},
    {0, 0, 0},
    {198, 255, 255},
}};

// Compared by equality in ForegroundOn, so only an exact (255, 0, 0) row gets white text.
const QColor kRed(255, 0, 0);
const QColor kWhite(255, 255, 255);

// Columns that are not left-aligned get an empty QVariant, so the view uses its default alignment.
QVariant Alignment(const GridColumn& column) {
    return column.leftAligned ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter)) : QVariant();
}

}  // namespace

// Example: a row colour of (255, 0, 0) gives white, (217, 255, 217) gives the palette's Text
// colour, and an invalid colour gives an empty QVariant.
QVariant ForegroundOn(const QColor& rowColour) {
    if (!rowColour.isValid()) {
        return {};  // the window colour's contrast
    }
    return rowColour == kRed ? kWhite : QGuiApplication::palette().color(QPalette::Text);
}

namespace {

// Converts the row's Rgb channels as they are; this is unlike the settings' 0x00BBGGRR Colour.
QColor ToQColor(const Rgb& rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}

}  // namespace

// The explicit length converts exactly text.size() bytes and does not stop at an embedded zero
// byte.
QString QtText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor RadioPacketsModel::ColumnColour(int column) {
    // The number column, any column before it and any column past the table get no colour.
    if (column <= kRadioNumberColumn || column >= kRadioColumnCount) {
        return {};
    }
    if (column == kRadioInfoColumn) {
        return QGuiApplication::palette().color(QPalette::Base);
    }
    const ColumnRgb& rgb = kRadioColours[static_cast<std::size_t>(column)];
    return QColor(rgb.red, rgb.green, rgb.blue);
}

RadioPacketsModel::RadioPacketsModel(QObject* parent) : PacketLogModel(parent, kRadioColumnCount) {}

QVariant RadioPacketsModel::data(const QModelIndex& index, int role) const {
    // The row check also guards the cached text ring that CellText indexes.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return CellText(index.row(), index.column());
        case Qt::BackgroundRole: {
            const QColor colour = ColumnColour(index.column());
            // An invalid colour becomes an empty QVariant, so the view paints its own background.
            return colour.isValid() ? QVariant(colour) : QVariant();
        }
        case Qt::TextAlignmentRole:
            return Alignment(RadioPacketColumnAt(index.column()));
        default:
            return {};
    }
}

std::string_view RadioPacketsModel::Header(int column) const {
    return RadioPacketColumnAt(column).header;
}

std::string RadioPacketsModel::Text(int row, int column) const {
    // An out-of-range row gives an empty string, for export and copy as well.
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    return RadioPacketCellText(At(row), column);
}

SentPacketsModel::SentPacketsModel(QObject* parent) : PacketLogModel(parent, kSentColumnCount) {}

QColor SentPacketsModel::RowColour(int row) const {
    // Example: a row whose colour is unset, or a row number at or past rowCount, gives an invalid
    // QColor.
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    const std::optional<Rgb>& colour = At(row).row.colour;
    return colour ? ToQColor(*colour) : QColor();
}

QVariant SentPacketsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    // The row numbers keep the window colour, like the header.
    const QColor colour = index.column() == kSentNumberColumn ? QColor() : RowColour(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return CellText(index.row(), index.column());
        case Qt::BackgroundRole:
            return colour.isValid() ? QVariant(colour) : QVariant();
        case Qt::ForegroundRole:
            // For the number column the colour is invalid, so ForegroundOn returns an empty
            // QVariant and the view's default text colour is used.
            return ForegroundOn(colour);
        case Qt::TextAlignmentRole:
            return Alignment(SentPacketColumnAt(index.column()));
        default:
            return {};
    }
}

std::string_view SentPacketsModel::Header(int column) const {
    return SentPacketColumnAt(column).header;
}

std::string SentPacketsModel::Text(int row, int column) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    return SentPacketCellText(At(row), column);
}

}  // namespace nocturna::views
