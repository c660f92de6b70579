/*
 * Shows a scrolling strip chart. Samples live in GraphSamples, sized to the widget's width and
 * stamped from the injected clock. Painting goes to PaintGraph with a scene built from the
 * samples, the look, the range, the bottom value, the label function and a paint cache. Setters
 * store their value and call update(). Mouse moves and left clicks report a pixel column to the
 * owner's handlers, which can then ask for the time and distance readouts.
 */
#include "views/FrameGraph.h"

#include <cmath>

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include "views/GraphMenu.h"
#include "views/GraphPainter.h"

namespace nocturna::views {
namespace {

QString ValueText(std::int32_t value) {
    return QString::number(value);
}

// floor keeps every x inside column n at n and turns a negative x such as -0.5 into -1, where
// truncation would give 0.
int ColumnAt(const QPointF& position) {
    return static_cast<int>(std::floor(position.x()));
}

}  // namespace

TFrameGraph::TFrameGraph(QWidget* parent, Clock& clock)
    : QWidget(parent), clock_(clock), labelText_(ValueText), menu_(new GraphMenu(*this)) {
    // Qt does not erase the background before paintEvent, so each paint has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events come only while a button is held, and onMove_ would miss plain
    // hovering.
    setMouseTracking(true);
}

void TFrameGraph::AddSample(std::int32_t value, Colour colour) {
    const bool wasUniform = samples_.Uniform();
    // The width is passed in so the strip keeps one column per pixel.
    samples_.Add(value, StampOf(clock_.LocalNow()), colour, width());
    // A quiet strip (the empty samples of a console with no traffic) looks the same however
    // far it moves: nothing to paint.
    if (!wasUniform || !samples_.Uniform()) {
        update();
    }
}

void TFrameGraph::Clear() {
    samples_.Clear();
    update();
}

void TFrameGraph::LoadSettings(const TFastIniFile& store, std::string_view section) {
    SetLook(LoadGraphLook(store, section));
}

void TFrameGraph::SaveSettings(TFastIniFile& store, std::string_view section) const {
    SaveGraphLook(store, section, look_);
}

QString TFrameGraph::TimeReadout(int column) const {
    return QString::fromStdString(views::TimeReadout(samples_, column));
}

// Not const, because the meter remembers the previous click; for example, two clicks 42 seconds
// apart give "42 cек".
QString TFrameGraph::DistanceReadout(int column) {
    return QString::fromStdString(distance_.Click(samples_, column));
}

void TFrameGraph::SetMouseHandlers(ColumnHandler onMove, ColumnHandler onClick) {
    onMove_ = std::move(onMove);
    onClick_ = std::move(onClick);
}

void TFrameGraph::SetRange(std::int32_t range) {
    range_ = range;
    update();
}

void TFrameGraph::SetBottomValue(std::int32_t value) {
    bottomValue_ = value;
    update();
}

void TFrameGraph::SetLabelText(LabelText text) {
    // A null function is replaced by ValueText, so labelText_ is never empty and LabelFor can call
    // it without a check.
    labelText_ = text ? std::move(text) : LabelText(ValueText);
    update();
}

void TFrameGraph::SetBackgroundColour(Colour colour) {
    look_.background = colour;
    update();
}

void TFrameGraph::SetKind(GraphKind kind) {
    // Stored as a number inside look_, so the kind is saved and loaded with the rest of the look.
    look_.kind = static_cast<std::int32_t>(kind);
    update();
}

void TFrameGraph::SetLook(const GraphLook& look) {
    look_ = look;
    update();
}

void TFrameGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintGraph(painter, size(),
               GraphScene{.samples = samples_,
                          .look = look_,
                          .range = range_,
                          .bottomValue = bottomValue_,
                          .labelText = labelText_,
                          .cache = paintCache_});
}

void TFrameGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Resized after the base handler, so the sample count follows the new width.
    samples_.Resize(width());
}

void TFrameGraph::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (onMove_) {
        onMove_(ColumnAt(event->position()));
    }
}

void TFrameGraph::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    // The right button opens the popup menu; it measures nothing.
    if (event->button() == Qt::LeftButton && onClick_) {
        onClick_(ColumnAt(event->position()));
    }
}

void TFrameGraph::contextMenuEvent(QContextMenuEvent* event) {
    // Opens the menu modally at the event's screen position.
    menu_->exec(event->globalPos());
}

}  // namespace nocturna::views
