#pragma once

#include <functional>

#include <QGraphicsView>
#include <QPointF>

#include "map/MapGeometry.h"

class QGraphicsRectItem;

namespace nocturna {
class MapObjects;
class MapPicture;
class MapScene;
class TMapLink;
}  // namespace nocturna

namespace nocturna::app {

// The map area: a graphics view on the map's scene, in pixels of the background picture.
// The left button drags an icon (with the selection when the icon is selected), Shift+left
// toggles a unit's selection, left on the background draws the rubber band, the middle
// button pans, Ctrl+wheel zooms and Shift+wheel scrolls sideways.
class MapView final : public QGraphicsView {
  public:
    struct Hooks {
        // An object moved or the selection changed by the mouse: the map is modified.
        std::function<void()> modified;
        // A drag ended: the map's area may have to grow to the icons' new places.
        std::function<void()> dragEnded;
        // A right click: the picture or link under the mouse (both null on the background),
        // the point on the map and on the screen.
        std::function<void(MapPicture*, const TMapLink*, MapPoint, QPoint)> contextMenu;
    };

    MapView(MapScene& scene, MapObjects& objects, Hooks hooks, QWidget* parent);

    // 1 = one screen pixel per picture pixel.
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    bool RubberBandShown() const;
    // The point of the map under a point of the view.
    MapPoint MapPointAt(QPoint viewPoint) const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    MapPicture* PictureAt(QPoint viewPoint) const;
    void StartDrag(MapPicture& picture, QPointF scenePoint);
    void DragTo(QPointF scenePoint);
    void StartBand(QPointF scenePoint);
    void BandTo(QPointF scenePoint);
    void EndGestures();

    MapScene& scene_;
    MapObjects& objects_;
    Hooks hooks_;
    QGraphicsRectItem* band_ = nullptr;
    QPointF bandStart_;
    MapPicture* dragged_ = nullptr;
    QPointF dragOffset_;
    bool panning_ = false;
    QPoint panLast_;
    double zoom_ = 1.0;
};

}  // namespace nocturna::app
