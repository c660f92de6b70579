#include "views/FrameGraph.h"

#include <cmath>
#include <utility>

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include "views/GraphMenu.h"
#include "views/GraphPainter.h"
#include "views/PaintPacer.h"

namespace nocturna::views {
namespace {

QString ValueText(std::int32_t value) {
    return QString::number(value);
}

int ColumnAt(const QPointF& position) {
    return static_cast<int>(std::floor(position.x()));
}

}  // namespace

TFrameGraph::TFrameGraph(QWidget* parent, Clock& clock)
    : QWidget(parent), clock_(clock), labelText_(ValueText), menu_(new GraphMenu(*this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void TFrameGraph::AddSample(std::int32_t value, Colour colour) {
    const bool wasFull = samples_.Full() && samples_.Width() == width();
    samples_.Add(value, StampOf(clock_.LocalNow()), colour, width());
    if (!wasFull || !ScrollAtFrame()) {
        RepaintAll();
    }
}

void TFrameGraph::Clear() {
    samples_.Clear();
    RepaintAll();
}

void TFrameGraph::RepaintAll() {
    allDirty_ = true;
    pendingShift_ = 0;
    update();
    if (pacer_ != nullptr) {
        // The frame that paints it all tells that the painted pixels are current again.
        pacer_->RequestFrameWork(scrollWork_);
    }
}

bool TFrameGraph::ScrollAtFrame() {
    if (pacer_ == nullptr) {
        QWidget* owner = window();
        PaintPacer* pacer = owner == this ? nullptr : PaintPacer::Find(*owner);
        if (pacer == nullptr) {
            return false;
        }
        pacer_ = pacer;
        // The window's children may outlive the graph in its destruction.
        scrollWork_ = pacer->AddFrameWork([graph = QPointer<TFrameGraph>(this)] {
            if (graph != nullptr) {
                graph->ScrollPending();
            }
        });
        // What was painted before the pacer was known may be older than the samples.
        RepaintAll();
        return true;
    }
    ++pendingShift_;
    pacer_->RequestFrameWork(scrollWork_);
    return true;
}

// Runs right before the window paints a frame.
void TFrameGraph::ScrollPending() {
    const int shift = std::exchange(pendingShift_, 0);
    if (allDirty_) {
        // This frame paints every column anew.
        allDirty_ = false;
        return;
    }
    if (shift == 0) {
        return;
    }
    const QSize area = size();
    if (shift >= area.width() / 2) {
        update();
        return;
    }
    scroll(-shift, 0, rect());
    const GraphScene scene{.samples = samples_,
                           .look = look_,
                           .range = range_,
                           .bottomValue = bottomValue_,
                           .labelText = labelText_};
    update(StillParts(fontMetrics(), area, scene, shift));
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

QString TFrameGraph::DistanceReadout(int column) {
    return QString::fromStdString(distance_.Click(samples_, column));
}

void TFrameGraph::SetMouseHandlers(ColumnHandler onMove, ColumnHandler onClick) {
    onMove_ = std::move(onMove);
    onClick_ = std::move(onClick);
}

void TFrameGraph::SetRange(std::int32_t range) {
    range_ = range;
    RepaintAll();
}

void TFrameGraph::SetBottomValue(std::int32_t value) {
    bottomValue_ = value;
    RepaintAll();
}

void TFrameGraph::SetLabelText(LabelText text) {
    labelText_ = text ? std::move(text) : LabelText(ValueText);
    RepaintAll();
}

void TFrameGraph::SetBackgroundColour(Colour colour) {
    look_.background = colour;
    RepaintAll();
}

void TFrameGraph::SetKind(GraphKind kind) {
    look_.kind = static_cast<std::int32_t>(kind);
    RepaintAll();
}

void TFrameGraph::SetLook(const GraphLook& look) {
    look_ = look;
    RepaintAll();
}

void TFrameGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintGraph(painter, size(),
               GraphScene{.samples = samples_,
                          .look = look_,
                          .range = range_,
                          .bottomValue = bottomValue_,
                          .labelText = labelText_});
}

void TFrameGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    samples_.Resize(width());
    RepaintAll();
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
    menu_->exec(event->globalPos());
}

}  // namespace nocturna::views
