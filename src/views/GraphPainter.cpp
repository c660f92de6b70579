#include "views/GraphPainter.h"

#include <algorithm>
#include <vector>

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QRegion>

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
constexpr int kLabelTextLeft = 3;
constexpr int kLabelBoxExtra = 3;
// The columns past a label box that a glyph may still touch.
constexpr int kLabelSpill = 2;

int PenWidth(const GraphLook& look) {
    return std::clamp(look.penWidth, 1, kWidestPen);
}

// Where a label's box stands; its text starts a pixel inside.
QRect LabelBox(const QFontMetrics& metrics, const LabelPlace& label, const QString& text) {
    const int textHeight = metrics.height();
    int top = label.row;
    if (label.anchor == LabelAnchor::Bottom) {
        top -= textHeight;
    } else if (label.anchor == LabelAnchor::Centre) {
        top -= textHeight / 2;
    }
    return {kLabelLeft, top, metrics.horizontalAdvance(text) + kLabelBoxExtra, textHeight};
}

// One pixel wide whatever the transformation, both end points drawn.
QPen HairPen(Colour colour, Qt::PenStyle style = Qt::SolidLine) {
    return QPen(ToQColor(colour), 0, style, Qt::SquareCap);
}

void Outline(QPainter& painter, const QRect& box, Colour colour) {
    const QColor qcolour = ToQColor(colour);
    painter.fillRect(box.left(), box.top(), box.width(), 1, qcolour);
    painter.fillRect(box.left(), box.bottom(), box.width(), 1, qcolour);
    painter.fillRect(box.left(), box.top(), 1, box.height(), qcolour);
    painter.fillRect(box.right(), box.top(), 1, box.height(), qcolour);
}

void PaintBackground(QPainter& painter, int width, int height, const GraphLook& look) {
    if (look.useGradient) {
        for (int row = 1; row <= height - 2; ++row) {
            painter.fillRect(1, row, width - 2, 1,
                             ToQColor(GradientColour(look.background, look.gradient, row, height)));
        }
    } else {
        painter.fillRect(0, 0, width, height, ToQColor(look.background));
    }
    Outline(painter, QRect(0, 0, width, height), look.axes);
}

Colour DrawnColour(Colour sample, const GraphLook& look) {
    return sample == kNoOwnColour ? look.graph : sample;
}

// A bar as tall as the value stands on the bottom row; `thickness` columns wide around x.
void PaintBars(QPainter& painter, const GraphScene& scene, int height, int thickness,
               bool inFillColour) {
    const int left = thickness / 2;
    scene.samples.ForEachColumn([&](int column, std::int32_t value, Colour colour) {
        const int bar = ValueHeight(value, scene.range, height);
        if (bar > 0) {
            const Colour drawn = inFillColour ? scene.look.fill : DrawnColour(colour, scene.look);
            painter.fillRect(column - left, height - bar, thickness, bar, ToQColor(drawn));
        }
    });
}

// The line through every column's value; the stretch that ends in a column takes that
// column's colour. Stretches of one colour are drawn as one polyline.
void PaintPolyline(QPainter& painter, const GraphScene& scene, int height, int penWidth) {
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
        if (column > 0) {
            const Colour drawn = DrawnColour(colour, scene.look);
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
    const int penWidth = PenWidth(scene.look);
    switch (static_cast<GraphKind>(scene.look.kind)) {
        case GraphKind::Line:
            PaintPolyline(painter, scene, height, penWidth);
            break;
        case GraphKind::FillBelow:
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
    painter.setPen(ToQColor(scene.look.text));
    for (const LabelPlace& label :
         ValueLabels(scene.bottomValue, scene.range, scene.look.labels, height)) {
        const QString text = scene.labelText(label.value);
        const QRect box = LabelBox(metrics, label, text);
        painter.fillRect(box, ToQColor(scene.look.textBackground));
        Outline(painter, box, scene.look.textFrame);
        painter.drawText(QPoint(kLabelTextLeft, box.top() + metrics.ascent()), text);
    }
}

}  // namespace

void PaintGraph(QPainter& painter, QSize size, const GraphScene& scene) {
    const int width = size.width();
    const int height = size.height();
    if (width <= 0 || height <= 0) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    PaintBackground(painter, width, height, scene.look);
    if (scene.samples.Allocated()) {
        PaintSamples(painter, scene, height);
    }
    PaintGrid(painter, width, height, scene.look);
    PaintLabels(painter, height, scene);
    if (scene.samples.Allocated()) {
        const PixelLine mark = CurrentLine(scene.samples.Newest(), scene.samples.Full(), height);
        painter.setPen(HairPen(scene.look.currentLine));
        painter.drawLine(mark.x1, mark.y1, mark.x2, mark.y2);
    }
}

QRegion StillParts(const QFontMetrics& metrics, QSize size, const GraphScene& scene, int shift) {
    const int width = size.width();
    const int height = size.height();
    if (width <= 0 || height <= 0) {
        return {};
    }
    // A sample's bar or line reaches this far either side of its column; the ends of the
    // strip also hold its frame and the current-line mark.
    const int reach = PenWidth(scene.look) + 2;
    QRegion parts(0, 0, reach + 1, height);
    parts += QRect(width - shift - reach, 0, shift + reach, height);
    // A moved grid line left a copy `shift` columns to its left; the dots of a horizontal one
    // no longer fall where a fresh line puts them.
    for (const int x : GridPositions(width, scene.look.verticalLines)) {
        parts += QRect(x - shift, 0, shift + 1, height);
    }
    for (const int y : GridPositions(height, scene.look.horizontalLines)) {
        parts += QRect(0, y - 1, width, 3);
    }
    // A label moved with the pixels: its old place and the pixels moved into it.
    for (const LabelPlace& label :
         ValueLabels(scene.bottomValue, scene.range, scene.look.labels, height)) {
        const QRect box = LabelBox(metrics, label, scene.labelText(label.value));
        parts += QRect(0, box.top() - 1, box.right() + kLabelSpill + 1, box.height() + 2);
    }
    return parts & QRect(0, 0, width, height);
}

}  // namespace nocturna::views
