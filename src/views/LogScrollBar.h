#pragma once

#include <optional>

#include <QPointer>
#include <QRect>
#include <QScrollBar>

namespace nocturna::views {

class PaintPacer;

// The scroll bar of a log that grows while it is followed to its newest row. Qt repaints a
// scroll bar, and the frame and window behind it, whenever its range or value changes: a
// filling log changed its range with every row, though its slider, at the bottom of a long
// log, moves a pixel only every few frames. This bar looks at itself once a frame, after
// the frame has scrolled to the newest row, and repaints only when it looks different: the
// slider's place and size, the ends it has reached, whether it is held.
class LogScrollBar final : public QScrollBar {
  public:
    LogScrollBar(Qt::Orientation orientation, QWidget* parent);

  protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Look {
        QRect slider;
        QRect groove;
        bool atMinimum = false;
        bool atMaximum = false;
        bool down = false;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const;
    void RepaintIfChanged();

    std::optional<Look> painted_;
    // The look is checked by the pacer of the bar's window.
    QPointer<PaintPacer> pacer_;
    int checkWork_ = -1;
};

}  // namespace nocturna::views
