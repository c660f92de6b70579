/*
 * Paints the grids' cells and header sections. Backgrounds are gradients drawn by tiling pixmap
 * strips from a cache keyed by colour and height. Text is placed as a single centred or indented
 * line. GridCellDelegate reads the background, text colour and alignment from model roles. It
 * draws cached QStaticText at the same spot where DrawTextLine would set the baseline, so delegate
 * cells and headers line up. GridHeaderView paints each section with the window-colour gradient,
 * edge lines, the sort triangle and the centred caption.
 */
#include "views/GridPainting.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPolygonF>

#include "storage/Colour.h"

namespace nocturna::views {
namespace {

// Added to the height of "Yy" to give the row height.
constexpr int kRowPadding = 4;
// Gradient strips are kept per colour and height; a grid uses a few dozen of them.
constexpr qsizetype kStripCacheLimit = 512;
// A strip as wide as most cells: the raster engine tiles a pixmap one blit a tile, so a
// one-pixel strip cost a blit for every pixel column of every cell.
constexpr int kStripWidth = 128;
constexpr int kTriangleMinSize = 5;
constexpr int kTriangleMaxSize = 9;
constexpr int kTriangleInset = 2;

// Packs red into the low byte, then green, then blue; alpha is dropped. Example: (0x12, 0x34,
// 0x56) gives 0x563412. FromColour is the inverse.
Colour ToColour(const QColor& colour) {
    return static_cast<Colour>(colour.red()) | static_cast<Colour>(colour.green()) << 8 |
           static_cast<Colour>(colour.blue()) << 16;
}

QColor FromColour(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                  static_cast<int>(colour >> 16 & 0xFF));
}

// A strip of the gradient, tiled across the cell.
const QPixmap& GradientStrip(const QColor& top, int height) {
    // One cache is shared by every caller in the program.
    static QHash<quint64, QPixmap> strips;
    // The top colour's rgb fills the high 32 bits and the height the low 32, so each colour and
    // height pair gets its own strip.
    const quint64 key = static_cast<quint64>(top.rgb()) << 32 | static_cast<quint32>(height);
    const auto found = strips.constFind(key);
    if (found != strips.constEnd()) {
        return *found;
    }
    // The whole cache is emptied at the limit rather than evicting single strips. A reference
    // returned here is meant for immediate use, as PaintGradient does, before any later call
    // changes the hash.
    if (strips.size() >= kStripCacheLimit) {
        strips.clear();
    }
    QImage strip(kStripWidth, height, QImage::Format_RGB32);
    for (int line = 0; line < height; ++line) {
        // Each scanline is a single colour, so tiling repeats the strip sideways only.
        std::fill_n(reinterpret_cast<QRgb*>(strip.scanLine(line)), kStripWidth,
                    GradientLineColour(top, line).rgb());
    }
    return *strips.insert(key, QPixmap::fromImage(strip));
}

QColor ColourOf(const QModelIndex& index, int role, const QColor& fallback) {
    const QVariant value = index.data(role);
    return value.isValid() ? value.value<QColor>() : fallback;
}

}  // namespace

QColor GradientLineColour(const QColor& top, int line) {
    const int fall = kGradientStep * std::max(line, 0);
    return QColor(std::max(top.red() - fall, 0), std::max(top.green() - fall, 0),
                  std::max(top.blue() - fall, 0));
}

void PaintGradient(QPainter& painter, const QRect& rect, const QColor& top) {
    // An empty rect returns early, so no zero-height strip is ever built or cached.
    if (rect.isEmpty()) {
        return;
    }
    painter.drawTiledPixmap(rect, GradientStrip(top, rect.height()));
}

QColor ContrastText(const QColor& background) {
    return FromColour(ContrastColour(ToColour(background)));
}

int GridRowHeight(const QFont& font) {
    // Example: "Yy" 15 pixels high gives rows 19 pixels high.
    return QFontMetrics(font).boundingRect(QStringLiteral("Yy")).height() + kRowPadding;
}

QPixmap SortTriangle(bool ascending, int height) {
    // Example: a header 20 high gives 16, clamped to 9. A height of 8 gives 4, raised to 5.
    const int size = std::clamp(height - 2 * kTriangleInset, kTriangleMinSize, kTriangleMaxSize);
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QPolygonF shape;
    if (ascending) {
        // Apex at the top for ascending order; the descending shape has its point at the bottom.
        shape << QPointF(0, s) << QPointF(s / 2, 0) << QPointF(s, s);
    } else {
        shape << QPointF(0, 0) << QPointF(s, 0) << QPointF(s / 2, s);
    }
    painter.setPen(Qt::NoPen);
    // The triangle is a fixed dark grey whatever the palette.
    painter.setBrush(QColor(64, 64, 64));
    painter.drawPolygon(shape);
    return picture;
}

void DrawCentredText(QPainter& painter, const QRect& cell, const QString& text) {
    DrawCentredText(painter, cell, text, painter.fontMetrics().horizontalAdvance(text));
}

void DrawTextLine(QPainter& painter, const QRect& box, const QString& text, int width,
                  bool centred) {
    // A single line needs no paragraph layout: the text is set on its baseline directly,
    // where the layout of a vertically centred line would put it.
    const QFontMetrics metrics = painter.fontMetrics();
    const qreal left = centred ? box.left() + (box.width() - width) / 2.0 : box.left();
    // The line's box is centred vertically, then moved down by the ascent. Example: top 0, height
    // 19, font height 15, ascent 12 gives a baseline at 2 + 12 = 14.
    const qreal baseline = box.top() + (box.height() - metrics.height()) / 2.0 + metrics.ascent();
    painter.drawText(QPointF(left, baseline), text);
}

void DrawCentredText(QPainter& painter, const QRect& cell, const QString& text, int width) {
    // Centred, but never closer than a pixel to the left and top edges: a text wider than
    // its column keeps its beginning in sight instead of losing both ends.
    const QRect inner = cell.adjusted(1, 1, 0, 0);
    // Centring only happens when the text fits. Otherwise it starts one pixel inside the cell's
    // left edge.
    DrawTextLine(painter, inner, text, width, width <= inner.width());
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QPalette& palette = option.palette;
    // The text colour's fallback contrasts with the model's background, worked out before
    // selection colours replace both.
    QColor background = ColourOf(index, Qt::BackgroundRole, palette.color(QPalette::Window));
    QColor text = ColourOf(index, Qt::ForegroundRole, ContrastText(background));
    if (option.state.testFlag(QStyle::State_Selected)) {
        background = palette.color(QPalette::Highlight);
        text = palette.color(QPalette::HighlightedText);
    }
    painter->save();
    // The clip keeps the tiled gradient and any overlong text inside the cell.
    painter->setClipRect(option.rect);
    PaintGradient(*painter, option.rect, background);
    painter->setPen(text);
    painter->setFont(option.font);
    const QString shown = index.data(Qt::DisplayRole).toString();
    // The cache is mutable because paint is const. A text already laid out in the same font is
    // reused.
    const PreparedTexts::Text& set = texts_.Get(shown, painter->font());
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    // Only a plain AlignLeft horizontal flag gets the indent. AlignRight, AlignRight combined with
    // others, or no alignment role all centre.
    if (alignment.isValid() && (alignment.toInt() & Qt::AlignHorizontal_Mask) == Qt::AlignLeft) {
        DrawLine(*painter, option.rect.adjusted(kLeftTextIndent, 0, 0, 0), set, false);
    } else {
        // As DrawCentredText places it.
        const QRect inner = option.rect.adjusted(1, 1, 0, 0);
        DrawLine(*painter, inner, set, set.width <= inner.width());
    }
    painter->restore();
}

void GridCellDelegate::DrawLine(QPainter& painter, const QRect& box,
                                const PreparedTexts::Text& text, bool centred) const {
    // Where DrawTextLine puts the baseline, given as the top of the line.
    const qreal left = centred ? box.left() + (box.width() - text.width) / 2.0 : box.left();
    // drawStaticText takes the line's top-left corner, so this gives the top that DrawTextLine's
    // baseline implies, using the cache's font height.
    const qreal top = box.top() + (box.height() - texts_.FontHeight()) / 2.0;
    painter.drawStaticText(QPointF(left, top), text.text);
}

GridHeaderView::GridHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
}

void GridHeaderView::SetSortMark(int section, bool ascending) {
    sortSection_ = section;
    sortAscending_ = ascending;
    // The viewport is repainted so the triangle moves at once.
    viewport()->update();
}

void GridHeaderView::ClearSortMark() {
    // A section of -1 matches no logicalIndex, so no triangle is drawn.
    sortSection_ = -1;
    viewport()->update();
}

void GridHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const QColor window = palette().color(QPalette::Window);
    painter->save();
    painter->setClipRect(rect);
    PaintGradient(*painter, rect, window);
    painter->setPen(palette().color(QPalette::Mid));
    // The right and bottom edges are drawn in the Mid colour to separate neighbouring sections and
    // the rows below.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    if (logicalIndex == sortSection_) {
        const QPixmap mark = SortTriangle(sortAscending_, rect.height());
        // The triangle sits kTriangleInset pixels from the left and is centred vertically. The
        // caption is still centred over the whole section.
        painter->drawPixmap(rect.left() + kTriangleInset,
                            rect.top() + (rect.height() - mark.height()) / 2, mark);
    }
    painter->setPen(ContrastText(window));
    // With no model set, the caption is empty but the section is still painted.
    const QString text = model() != nullptr
                             ? model()->headerData(logicalIndex, orientation()).toString()
                             : QString();
    DrawCentredText(*painter, rect, text);
    painter->restore();
}

}  // namespace nocturna::views
