#pragma once

#include <functional>

#include <QColor>
#include <QWidget>

#include "views/lbs/StationLook.h"

namespace nocturna::app {

// The small square lamp of a relay or an input: yellow, lime or silver. A relay's lamp is
// also its switch: the left button toggles it, the right button opens its menu.
class LbsIndicator final : public QWidget {
  public:
    static constexpr int kSide = 21;

    explicit LbsIndicator(QWidget* parent);

    void SetLook(const IndicatorLook& look);
    Lamp Shown() const { return lamp_; }
    static QColor ColourOf(Lamp lamp);

    // The press point is inside the lamp.
    std::function<void()> onLeftClick;
    std::function<void(QPoint at)> onRightPress;

    QSize sizeHint() const override { return {kSide, kSide}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    Lamp lamp_ = Lamp::Unknown;
    bool leftPressed_ = false;
};

}  // namespace nocturna::app
