/*
 * Paints the strip chart in a fixed layer order, with each layer drawn over the ones before it:
 * background and frame, samples, grid, value labels, then the mark of the newest sample. Samples
 * are drawn as a polyline, as bars, or as fill bars under a polyline, depending on the look's
 * kind. Neighbouring columns of one colour are merged into a single rectangle or polyline to cut
 * painter calls. Label texts are taken already laid out from the scene's cache, which is keyed by
 * text and font.
 */
#include "views/GraphPainter.h"

#include <algorithm>
#include <vector>

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include "views/QtColour.h"
#include "views/graph/GraphLook.h"
#include "views/graph/GraphSamples.h"
#include "views/graph/GraphScale.h"

namespace nocturna::views {
namespace {

// Pens wider than this draw no differently on a chart a few hundred rows high; the count
// typed into the menu is kept as it is.
constexpr int kWidestPen = 64;
// Labels sit two pixels from the left edge and keep a pixel of box around their text.
constexpr int kLabelLeft = 2;
// With the box starting at x = 2, text at x = 3 leaves one pixel of box on the left, and the extra
// 3 on the width leaves room on the right.
constexpr int kLabelTextLeft = 3;
constexpr int kLabelBoxExtra = 3;

// One pixel wide whatever the transformation, both end points drawn.
QPen HairPen(Colour colour, Qt::PenStyle style = Qt::SolidLine) {
    return QPen(ToQColor(colour), 0, style, Qt::SquareCap);
}

// The outline is drawn as four one-pixel fills on the box's inclusive edges. For a box at 0,0 that
// is 100 by 50, the bottom edge is row 49 and the right edge is column 99.
void Outline(QPainter& painter, const QRect& box, Colour colour) {
    const QColor qcolour = ToQColor(colour);
    painter.fillRect(box.left(), box.top(), box.width(), 1, qcolour);
    painter.fillRect(box.left(), box.bottom(), box.width(), 1, qcolour);
    painter.fillRect(box.left(), box.top(), 1, box.height(), qcolour);
    painter.fillRect(box.right(), box.top(), 1, box.height(), qcolour);
}

void PaintBackground(QPainter& painter, int width, int height, const GraphLook& look) {
    if (look.useGradient) {
        // Only rows 1..height-2 and columns 1..width-2 are filled, because the outline drawn next
        // covers the border. With a height of 2 or less, nothing is filled.
        for (int row = 1; row <= height - 2; ++row) {
            painter.fillRect(1, row, width - 2, 1,
                             ToQColor(GradientColour(look.background, look.gradient, row, height)));
        }
    } else {
        painter.fillRect(0, 0, width, height, ToQColor(look.background));
    }
    Outline(painter, QRect(0, 0, width, height), look.axes);
}

// Samples marked kNoOwnColour take the look's graph colour.
Colour DrawnColour(Colour sample, const GraphLook& look) {
    return sample == kNoOwnColour ? look.graph : sample;
}

// A bar as tall as the value stands on the bottom row; `thickness` columns wide around x.
// Neighbouring columns of one height and colour are filled as one rectangle, and a colour's
// brush is made once per run, not per column.
void PaintBars(QPainter& painter, const GraphScene& scene, int height, int thickness,
               bool inFillColour) {
    // For a thickness of 3, left is 1 and a bar covers column-1..column+1. For a thickness of 1,
    // it covers the column alone.
    const int left = thickness / 2;
    QRect run;
    Colour runColour = 0;
    QBrush brush;
    auto flush = [&] {
        if (!run.isEmpty()) {
            painter.fillRect(run, brush);
        }
        run = QRect();
    };
    scene.samples.ForEachColumn([&](int column, std::int32_t value, Colour colour) {
        const int bar = ValueHeight(value, scene.range, height);
        // A zero or negative height draws nothing and ends the current run, so the next bar starts
        // a new rectangle.
        if (bar <= 0) {
            flush();
            return;
        }
        const Colour drawn = inFillColour ? scene.look.fill : DrawnColour(colour, scene.look);
        const QRect rect(column - left, height - bar, thickness, bar);
        // Every bar stands on the bottom row, so an equal top means an equal height. Example with
        // thickness 3: column 10 spans 9..11 and column 11 spans 10..12. Since 10 <= 12, the run
        // is widened to 12.
        if (!run.isEmpty() && drawn == runColour && rect.top() == run.top() &&
            rect.left() <= run.right() + 1) {
            run.setRight(std::max(run.right(), rect.right()));
            return;
        }
        flush();
        // The brush is rebuilt only when the colour changes. A gap from a zero bar keeps the old
        // brush for a following run of the same colour.
        if (brush.style() == Qt::NoBrush || drawn != runColour) {
            brush = QBrush(ToQColor(drawn));
        }
        run = rect;
        runColour = drawn;
    });
    flush();
}

// The line through every column's value; the stretch that ends in a column takes that
// column's colour. Stretches of one colour are drawn as one polyline.
void PaintPolyline(QPainter& painter, const GraphScene& scene, int height, int penWidth) {
    // Widths of 1 or less become 0, which Qt draws as a one-pixel cosmetic line.
    QPen pen(Qt::black, penWidth <= 1 ? 0 : penWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    QPolygon run;
    Colour runColour = 0;
    QPoint previous;
    auto flush = [&] {
        if (run.size() > 1) {
            pen.setColor(ToQColor(runColour));
            painter.setPen(pen);
            painter.drawPolyline(run);
        }
        run.clear();
    };
    scene.samples.ForEachColumn([&](int column, std::int32_t value, Colour colour) {
        const QPoint point(column, ValueRow(value, scene.range, height));
        // A point in column 0 only becomes `previous`. Each later point adds the stretch from
        // `previous` to itself.
        if (column > 0) {
            const Colour drawn = DrawnColour(colour, scene.look);
            // On a colour change the old run is drawn, and the new run starts at the shared point,
            // so the line has no gap. Example: column 5 red and column 6 blue give a red run
            // ending at point 5 and a blue run of points 5 and 6.
            if (!run.isEmpty() && drawn != runColour) {
                flush();
            }
            if (run.isEmpty()) {
                run << previous;
                runColour = drawn;
            }
            run << point;
        }
        previous = point;
    });
    flush();
}

void PaintSamples(QPainter& painter, const GraphScene& scene, int height) {
    // Example: a stored width of 0 draws as 1, and 100 draws as 64.
    const int penWidth = std::clamp(scene.look.penWidth, 1, kWidestPen);
    // A kind value outside these three cases draws no samples.
    switch (static_cast<GraphKind>(scene.look.kind)) {
        case GraphKind::Line:
            PaintPolyline(painter, scene, height, penWidth);
            break;
        case GraphKind::FillBelow:
            // The fill bars are always one pixel wide and go in first, so the line is drawn on top
            // of them.
            PaintBars(painter, scene, height, 1, true);
            PaintPolyline(painter, scene, height, penWidth);
            break;
        case GraphKind::VerticalLines:
            PaintBars(painter, scene, height, penWidth, false);
            break;
    }
}

void PaintGrid(QPainter& painter, int width, int height, const GraphLook& look) {
    painter.setPen(HairPen(look.axes, Qt::DotLine));
    for (const int y : GridPositions(height, look.horizontalLines)) {
        painter.drawLine(1, y, width - 2, y);
    }
    painter.setPen(HairPen(look.axes));
    for (const int x : GridPositions(width, look.verticalLines)) {
        painter.drawLine(x, 1, x, height - 2);
    }
}

void PaintLabels(QPainter& painter, int height, const GraphScene& scene) {
    const QFontMetrics metrics = painter.fontMetrics();
    const int textHeight = metrics.height();
    painter.setPen(ToQColor(scene.look.text));
    for (const LabelPlace& label :
         ValueLabels(scene.bottomValue, scene.range, scene.look.labels, height)) {
        const PreparedTexts::Text& laid =
            scene.cache.Get(scene.labelText(label.value), painter.font());
        // A Bottom anchor ends the text at the row, a Centre anchor centres it on the row, and any
        // other anchor starts it there. Example: textHeight 14, row 100, Bottom gives a top of 86.
        int top = label.row;
        if (label.anchor == LabelAnchor::Bottom) {
            top -= textHeight;
        } else if (label.anchor == LabelAnchor::Centre) {
            top -= textHeight / 2;
        }
        const QRect box(kLabelLeft, top, laid.width + kLabelBoxExtra, textHeight);
        painter.fillRect(box, ToQColor(scene.look.textBackground));
        Outline(painter, box, scene.look.textFrame);
        painter.drawStaticText(QPointF(kLabelTextLeft, top), laid.text);
    }
}

}  // namespace

void PaintGraph(QPainter& painter, QSize size, const GraphScene& scene) {
    const int width = size.width();
    const int height = size.height();
    // An empty or negative size paints nothing at all, not even the background.
    if (width <= 0 || height <= 0) {
        return;
    }
    // Antialiasing is off so fills and hair lines land on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    PaintBackground(painter, width, height, scene.look);
    // Without allocated samples there is nothing to plot and no newest-sample mark, but the
    // background, grid and labels are still drawn.
    if (scene.samples.Allocated()) {
        PaintSamples(painter, scene, height);
    }
    PaintGrid(painter, width, height, scene.look);
    PaintLabels(painter, height, scene);
    if (scene.samples.Allocated()) {
        // The mark is drawn last, so it sits above the grid and labels.
        const PixelLine mark = CurrentLine(scene.samples.Newest(), scene.samples.Full(), height);
        painter.setPen(HairPen(scene.look.currentLine));
        painter.drawLine(mark.x1, mark.y1, mark.x2, mark.y2);
    }
}

}  // namespace nocturna::views
