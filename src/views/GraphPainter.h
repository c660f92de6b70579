#pragma once

#include <cstdint>
#include <functional>

#include <QString>

class QFontMetrics;
class QPainter;
class QRegion;
class QSize;

namespace nocturna::views {

class GraphSamples;
struct GraphLook;

// What one picture of the strip chart is drawn from.
struct GraphScene {
    const GraphSamples& samples;
    const GraphLook& look;
    std::int32_t range = 0;        // the value drawn at full height
    std::int32_t bottomValue = 0;  // the value of the bottom label
    const std::function<QString(std::int32_t)>& labelText;
};

// Paints the whole chart into an area of `size` whose top-left corner is the painter's
// origin: background (gradient or plain) with its frame, the samples, the dotted horizontal
// and solid vertical grid, the value labels and the mark of the newest sample.
void PaintGraph(QPainter& painter, QSize size, const GraphScene& scene);

// Where a full strip's picture, once its pixels are moved `shift` columns to the left for the
// samples added since, still differs from a fresh one: the new columns and the ends of the
// strip as wide as the pen reaches, the grid and the labels, which stay where they are.
// Painting only this area over the moved pixels gives the same picture as painting it all.
// `metrics` are those of the font the labels are painted in.
QRegion StillParts(const QFontMetrics& metrics, QSize size, const GraphScene& scene, int shift);

}  // namespace nocturna::views
