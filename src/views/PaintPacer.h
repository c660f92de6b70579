#pragma once

#include <deque>
#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

namespace nocturna::views {

// Paints a window at most once a frame however often its contents change: the rows and
// values it is given are taken at once, but the changes they make are painted together, a
// frame at a time, as fast as the eye follows and not as fast as the traffic comes. Work
// that only matters to what is painted (scrolling to the newest row) waits for the frame
// too. A hidden or minimised window paints nothing and does no such work until it is shown.
//
// Qt gathers a window's changed areas and asks the window to paint them with an update
// request; the pacer holds the request back until the frame is due, and Qt's areas keep
// growing meanwhile, so the frame paints what changed since the last one.
class PaintPacer final : public QObject {
  public:
    static constexpr int kFrameMs = 100;  // 10 frames a second

    // The pacer of `window` (a top-level widget), made and owned by the window on the
    // first call.
    static PaintPacer& Of(QWidget& window);

    // When a frame's work runs: work that changes what is shown (scrolling to the newest
    // row, refreshing rows) first, then work that looks at the result.
    enum class Stage { Change, Check };

    // Work that runs right before a frame is painted, once however often it was asked for
    // since the last frame; AddFrameWork gives the number RequestFrameWork asks with.
    int AddFrameWork(std::function<void()> work, Stage stage = Stage::Change);
    void RequestFrameWork(int work);

    // Frames painted since the start.
    int Frames() const { return frames_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit PaintPacer(QWidget& window);

    bool Paintable() const;
    // Starts the timer for the next frame unless it is running; an update request is
    // posted when it is due.
    void ScheduleFrame();
    void RunFrameWork();

    QWidget& window_;
    QTimer timer_;
    QElapsedTimer sinceFrame_;
    struct FrameWork {
        std::function<void()> run;
        Stage stage = Stage::Change;
        bool asked = false;
    };
    // A deque: work may be added while work runs.
    std::deque<FrameWork> work_;
    bool workWaiting_ = false;
    bool requestHeld_ = false;
    int frames_ = 0;
};

}  // namespace nocturna::views
