#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QPixmap>
#include <QStaticText>
#include <QStyledItemDelegate>

#include "views/PreparedTexts.h"

class QPainter;

namespace nocturna::views {

// The cell painting of the console's grids (the summary table, the packet views, the join
// messages). Every cell's background is filled line by line from its top: the first line in
// the cell's colour, each following line darker by 3 in red, green and blue, never below 0.
// Header cells and the fixed first column take the palette's window colour; text on them
// and on cells without a text colour of their own takes the colour that contrasts with the
// background (ContrastColour).

inline constexpr int kGradientStep = 3;
// Text of a left-aligned cell starts this far from the cell's left edge.
inline constexpr int kLeftTextIndent = 3;

// The colour of line `line` (0 = top) of a cell whose top line is `top`.
QColor GradientLineColour(const QColor& top, int line);
void PaintGradient(QPainter& painter, const QRect& rect, const QColor& top);
// Black or white, whichever reads on the background.
QColor ContrastText(const QColor& background);

// Cell and header text: centred, or from the left edge when wider than the cell.
void DrawCentredText(QPainter& painter, const QRect& cell, const QString& text);
// The same with the text's width in the painter's font known beforehand.
void DrawCentredText(QPainter& painter, const QRect& cell, const QString& text, int width);
// One line of text `width` wide, vertically centred in `box`, centred or from its left edge.
void DrawTextLine(QPainter& painter, const QRect& box, const QString& text, int width,
                  bool centred);
// The grids' row height: the height of "Yy" in the font plus 4.
int GridRowHeight(const QFont& font);
// The small triangle drawn at the left of the sort column's header cell: pointing up for
// ascending order, down for descending.
QPixmap SortTriangle(bool ascending, int height);

// Paints the cells of a grid model:
// - Qt::BackgroundRole: the cell colour; none = the palette's window colour;
// - Qt::ForegroundRole: the text colour; none = the contrast of the background;
// - Qt::TextAlignmentRole: Qt::AlignLeft draws the text 3 pixels from the left edge;
//   anything else centres it.
// A selected cell uses the palette's selection colours instead.
class GridCellDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    void DrawLine(QPainter& painter, const QRect& box, const PreparedTexts::Text& text,
                  bool centred) const;

    // Enough for every cell in sight of a large grid over many frames.
    static constexpr qsizetype kTextsKept = 8192;
    mutable PreparedTexts texts_{kTextsKept};
};

// The header row of a grid, painted like its fixed cells, with the sort triangle of
// `SetSortMark` at the left edge of that column's cell.
class GridHeaderView final : public QHeaderView {
  public:
    explicit GridHeaderView(QWidget* parent);

    void SetSortMark(int section, bool ascending);
    void ClearSortMark();
    int SortSection() const { return sortSection_; }
    bool SortAscending() const { return sortAscending_; }

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

  private:
    int sortSection_ = -1;
    bool sortAscending_ = true;
};

}  // namespace nocturna::views
