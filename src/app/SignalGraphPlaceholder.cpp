/*
 * Keeps a bounded history of signal samples and paints them as a strip of vertical bars:
 * AddSignalSample clamps and queues a value and asks for a repaint, and paintEvent walks the queue
 * from the newest sample leftwards, one pixel column each, over a quarter grid with both ends of
 * the scale labelled.
 */
#include "app/SignalGraphPlaceholder.h"

#include <algorithm>

#include <QPainter>

namespace nocturna::app {
namespace {

// More than any screen is wide: older samples scroll out.
constexpr std::size_t kKeptSamples = 4096;

}  // namespace

SignalGraphPlaceholder::SignalGraphPlaceholder(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(40);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Values outside 0..kRange are clamped, so 200 is drawn as 128 and -5 as 0, an empty column. Past
// kKeptSamples the oldest sample is dropped.
void SignalGraphPlaceholder::AddSignalSample(int value, std::optional<Rgb> mark) {
    samples_.push_back({std::clamp(value, 0, kRange), mark});
    if (samples_.size() > kKeptSamples) {
        samples_.pop_front();
    }
    update();
}

void SignalGraphPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The widget is marked opaque, so Qt does not clear it first and every pixel must be painted
    // here.
    painter.fillRect(rect(), QColor(0, 128, 255));
    const int h = height();
    painter.setPen(QColor(255, 255, 255, 70));
    for (int level = 1; level < 4; ++level) {
        // Three lines sit at quarters of the height; with h = 40 they fall at y = 30, 20 and 10.
        const int y = h - h * level / 4;
        painter.drawLine(0, y, width(), y);
    }
    int x = width() - 1;
    // Stops at the left edge, so only as many samples as the widget is wide are drawn.
    for (auto it = samples_.rbegin(); it != samples_.rend() && x >= 0; ++it, --x) {
        if (it->value == 0) {
            continue;
        }
        const QColor colour = it->mark ? QColor(it->mark->red, it->mark->green, it->mark->blue)
                                       : QColor(255, 255, 255);
        painter.setPen(colour);
        // Bar height scales value over kRange: with h = 40 and value 64 the line runs from y 39 up
        // to 39 - 39*64/128 = 20.
        painter.drawLine(x, h - 1, x, h - 1 - (h - 1) * it->value / kRange);
    }
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop,
                     QString("%1 дБм").arg(0));
    painter.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignBottom,
                     QString("%1 дБм").arg(-kRange));
}

}  // namespace nocturna::app
