/*
 * Turns mouse and wheel input on the map's scene into icon drags, rubber-band selection, panning,
 * zoom and scrolling. A press picks the gesture: a drag over a picture, a band on empty ground,
 * panning with the middle button over empty ground. Moves then feed the running gesture through
 * DragTo or BandTo. Release and the context menu end every gesture through EndGestures, while
 * leaving the view ends only the band and panning. Points are rounded and clamped to map points,
 * and all moves and selection changes go through MapObjects.
 */
#include "views/map/MapView.h"

#include <algorithm>
#include <cmath>

#include <QContextMenuEvent>
#include <QGraphicsRectItem>
#include <QMouseEvent>
#include <QPen>
#include <QScrollBar>
#include <QWheelEvent>

#include "map/MapObjects.h"
#include "map/scene/MapScene.h"

namespace nocturna::app {
namespace {

// SetZoom keeps the factor within these bounds; for example, a request for 10 gives 8 and a
// request for 0.05 gives 0.1.
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 8.0;
// One notch of the wheel (120) zooms by a quarter.
constexpr double kZoomPerNotch = 1.25;
constexpr double kWheelNotch = 120.0;
// Above every icon and link, whatever the drags have brought forward.
constexpr double kBandZ = 1e12;

// Rounds a scene point to the nearest integers and clamps them with ClampPoint; for example,
// (10.5, -3.4) becomes (11, -3) before clamping.
MapPoint ToMapPoint(QPointF point) {
    return ClampPoint({static_cast<std::int32_t>(std::lround(point.x())),
                       static_cast<std::int32_t>(std::lround(point.y()))});
}

}  // namespace

// Holds references to the scene and the objects, so both must outlive the view; the view shows the
// QGraphicsScene that MapScene holds.
MapView::MapView(MapScene& scene, MapObjects& objects, Hooks hooks, QWidget* parent)
    : QGraphicsView(&scene.Scene(), parent),
      scene_(scene),
      objects_(objects),
      hooks_(std::move(hooks)) {
    // The scene's origin stays at the view's top-left corner when the scene is smaller than the
    // viewport.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Qt's own drag modes are off because dragging, banding and panning are done by hand in the
    // mouse events.
    setDragMode(QGraphicsView::NoDrag);
    // Zoom changes keep the scene point under the mouse where it is.
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // Icons are small and many: only what changed is drawn again.
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // Move events arrive only while a button is held, and every gesture here runs only then.
    setMouseTracking(false);
    // The scene takes the band item. Its pen is cosmetic, so the dotted outline keeps the same
    // width at any zoom.
    band_ = new QGraphicsRectItem;
    QPen pen(QColor(0, 0, 128));
    pen.setStyle(Qt::DotLine);
    pen.setCosmetic(true);
    band_->setPen(pen);
    band_->setBrush(Qt::NoBrush);
    band_->setZValue(kBandZ);
    // Hidden until a left press on empty ground starts a band.
    band_->setVisible(false);
    scene.Scene().addItem(band_);
}

// Replaces the whole transform with a uniform scale, so any earlier transform is dropped.
void MapView::SetZoom(double zoom) {
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    setTransform(QTransform::fromScale(zoom_, zoom_));
}

bool MapView::RubberBandShown() const {
    return band_->isVisible();
}

// Maps a viewport pixel through the current zoom and scroll to a rounded, clamped map point.
MapPoint MapView::MapPointAt(QPoint viewPoint) const {
    return ToMapPoint(mapToScene(viewPoint));
}

// items() returns hits topmost first, so the first item that MapScene maps to a picture wins and
// items without one are passed over.
MapPicture* MapView::PictureAt(QPoint viewPoint) const {
    for (QGraphicsItem* item : items(viewPoint)) {
        if (MapPicture* picture = MapScene::PictureOf(item)) {
            return picture;
        }
    }
    return nullptr;
}

// With the left button, Shift on an icon toggles a unit's selection. Only FindUnitByPicture is
// tried, so Shift on a station does nothing. A plain click on an icon starts a drag, and a click
// on empty ground starts a band. Other presses go to the base view.
void MapView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QPointF scenePoint = mapToScene(at);
    MapPicture* picture = PictureAt(at);
    if (event->button() == Qt::LeftButton) {
        if (picture != nullptr && event->modifiers().testFlag(Qt::ShiftModifier)) {
            if (MAP_OBJECT* unit = objects_.FindUnitByPicture(picture)) {
                objects_.SetSelected(*unit, !unit->selected);
            }
        } else if (picture != nullptr) {
            StartDrag(*picture, scenePoint);
        } else {
            StartBand(scenePoint);
        }
        // Accepted so the base view does not also act on this press.
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton && picture == nullptr) {
        panning_ = true;
        panLast_ = at;
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

// Keeps the grab point inside the icon so the icon does not jump to the cursor. For example, an
// icon at (100, 50) grabbed at (108, 57) gives an offset of (8, 7).
void MapView::StartDrag(MapPicture& picture, QPointF scenePoint) {
    const MapPoint at = picture.Position();
    dragged_ = &picture;
    dragOffset_ = scenePoint - QPointF(at.x, at.y);
    picture.BringToFront();
}

// A grabbed station moves alone. A selected unit carries every other selected unit by the same
// shift. A move that rounds to the current point is dropped before anything is marked modified.
void MapView::DragTo(QPointF scenePoint) {
    const MapPoint from = dragged_->Position();
    const MapPoint to = ToMapPoint(scenePoint - dragOffset_);
    if (to == from) {
        return;
    }
    if (MAP_OBJECT* unit = objects_.FindUnitByPicture(dragged_)) {
        objects_.MoveUnit(*unit, to);
        if (unit->selected) {
            // For example, a move from (100, 50) to (110, 45) moves each other selected unit by
            // (10, -5).
            const MapPoint shift{to.x - from.x, to.y - from.y};
            MAP_OBJECT_LIST& units = objects_.Units();
            for (std::size_t i = 0; i < units.Count(); ++i) {
                MAP_OBJECT& other = *units.Item(i);
                if (other.selected && &other != unit) {
                    const MapPoint at = other.icon->Position();
                    objects_.MoveUnit(other, {at.x + shift.x, at.y + shift.y});
                }
            }
        }
    } else if (BS_OBJECT* station = objects_.FindStationByPicture(dragged_)) {
        objects_.MoveStation(*station, to);
    }
    if (hooks_.modified) {
        hooks_.modified();
    }
}

// Clears the whole unit selection first, so a band always selects afresh instead of adding. It
// starts as an empty rectangle at the press point.
void MapView::StartBand(QPointF scenePoint) {
    MAP_OBJECT_LIST& units = objects_.Units();
    for (std::size_t i = 0; i < units.Count(); ++i) {
        if (units.Item(i)->selected) {
            objects_.SetSelected(*units.Item(i), false);
        }
    }
    bandStart_ = scenePoint;
    band_->setRect(QRectF(scenePoint, scenePoint));
    band_->setVisible(true);
}

// normalized() lets the band be drawn in any direction. Each unit is tested only by its icon's
// position point. Selection is set only where it changes.
void MapView::BandTo(QPointF scenePoint) {
    const QRectF box = QRectF(bandStart_, scenePoint).normalized();
    band_->setRect(box);
    MAP_OBJECT_LIST& units = objects_.Units();
    for (std::size_t i = 0; i < units.Count(); ++i) {
        MAP_OBJECT& unit = *units.Item(i);
        const MapPoint corner = unit.icon->Position();
        // Borders included.
        const bool inside = corner.x >= box.left() && corner.x <= box.right() &&
                            corner.y >= box.top() && corner.y <= box.bottom();
        if (inside != unit.selected) {
            objects_.SetSelected(unit, inside);
        }
    }
}

// A drag wins over a band and a band over panning. Panning moves the scroll bars against the mouse
// so the map follows the cursor, and panLast_ is updated each time so deltas don't add up.
void MapView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragged_ != nullptr) {
        DragTo(mapToScene(at));
    } else if (band_->isVisible()) {
        BandTo(mapToScene(at));
    } else if (panning_) {
        const QPoint moved = at - panLast_;
        panLast_ = at;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - moved.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
    } else {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    event->accept();
}

void MapView::EndGestures() {
    dragged_ = nullptr;
    band_->setVisible(false);
    panning_ = false;
}

// Reads whether a drag was running before EndGestures clears it, so dragEnded fires only after a
// real drag.
void MapView::mouseReleaseEvent(QMouseEvent* event) {
    const bool dragged = dragged_ != nullptr;
    EndGestures();
    if (dragged && hooks_.dragEnded) {
        hooks_.dragEnded();
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void MapView::leaveEvent(QEvent* event) {
    band_->setVisible(false);
    panning_ = false;
    QGraphicsView::leaveEvent(event);
}

// Uses the vertical wheel delta and falls back to the horizontal one for sideways wheels.
void MapView::wheelEvent(QWheelEvent* event) {
    const int delta =
        event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // A delta of 240 (two notches) multiplies the zoom by 1.25² = 1.5625, and -240 divides it
        // by the same.
        SetZoom(zoom_ * std::pow(kZoomPerNotch, delta / kWheelNotch));
    } else {
        // The plain wheel scrolls by half the delta, so one notch of 120 moves the bar by 60.
        QScrollBar* bar = event->modifiers().testFlag(Qt::ShiftModifier) ? horizontalScrollBar()
                                                                         : verticalScrollBar();
        // A turn away from the operator (positive) scrolls up or left.
        bar->setValue(bar->value() - delta / 2);
    }
    event->accept();
}

// Ends any gesture first so that no drag or band carries on after the menu. A picture wins over a
// link, and a link is looked for only when no picture was hit, topmost first. Without a
// contextMenu hook the event is left unaccepted.
void MapView::contextMenuEvent(QContextMenuEvent* event) {
    EndGestures();
    if (!hooks_.contextMenu) {
        return;
    }
    MapPicture* picture = PictureAt(event->pos());
    const TMapLink* link = nullptr;
    if (picture == nullptr) {
        for (QGraphicsItem* item : items(event->pos())) {
            if ((link = MapScene::LinkOf(item)) != nullptr) {
                break;
            }
        }
    }
    hooks_.contextMenu(picture, link, MapPointAt(event->pos()), event->globalPos());
    event->accept();
}

}  // namespace nocturna::app
