#pragma once

#include <cstdint>
#include <functional>

#include <QString>

#include "views/PreparedTexts.h"

class QPainter;
class QSize;

namespace nocturna::views {

class GraphSamples;
struct GraphLook;

// What the chart keeps between its pictures, painted ten times a second while it seldom
// changes: the value labels' texts laid out in the painter's font. A chart shows a few
// labels; texts of a changed range or label function give way.
class GraphPaintCache : public PreparedTexts {
  public:
    static constexpr qsizetype kLabelTextsKept = 64;
    GraphPaintCache() : PreparedTexts(kLabelTextsKept) {}
};

// What one picture of the strip chart is drawn from.
struct GraphScene {
    const GraphSamples& samples;
    const GraphLook& look;
    std::int32_t range = 0;        // the value drawn at full height
    std::int32_t bottomValue = 0;  // the value of the bottom label
    const std::function<QString(std::int32_t)>& labelText;
    GraphPaintCache& cache;
};

// Paints the whole chart into an area of `size` whose top-left corner is the painter's
// origin: background (gradient or plain) with its frame, the samples, the dotted horizontal
// and solid vertical grid, the value labels and the mark of the newest sample.
void PaintGraph(QPainter& painter, QSize size, const GraphScene& scene);

}  // namespace nocturna::views
