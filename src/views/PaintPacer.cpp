/*
 * Filters a top-level window's UpdateRequest events so painting happens at most once every
 * kFrameMs. A request that comes early, or while the window is hidden or minimised, is swallowed
 * and remembered in requestHeld_. Later the single-shot timer_ posts a fresh UpdateRequest at low
 * priority, and Show or WindowStateChange restarts that timer. Work registered with AddFrameWork
 * and flagged by RequestFrameWork runs inside the filter just before a frame passes through,
 * Change stage first and then Check.
 */
#include "views/PaintPacer.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace nocturna::views {
namespace {

// Of looks for this object name among the window's direct children, which keeps one pacer per
// window.
constexpr const char* kPacerName = "nocturnaPaintPacer";

}  // namespace

PaintPacer& PaintPacer::Of(QWidget& window) {
    // The cast assumes that only a PaintPacer carries this name among the window's direct
    // children.
    if (auto* made = window.findChild<QObject*>(kPacerName, Qt::FindDirectChildrenOnly)) {
        return *static_cast<PaintPacer*>(made);
    }
    // Parented to the window, so the window deletes it.
    return *new PaintPacer(window);
}

PaintPacer::PaintPacer(QWidget& window) : QObject(&window), window_(window) {
    setObjectName(kPacerName);
    timer_.setSingleShot(true);
    // When the window cannot be painted nothing is posted; the Show or WindowStateChange handling
    // schedules the frame again later.
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (Paintable()) {
            // As Qt posts it: painting comes after the events that change what is painted.
            QCoreApplication::postEvent(&window_, new QEvent(QEvent::UpdateRequest),
                                        Qt::LowEventPriority);
        }
    });
    window_.installEventFilter(this);
}

bool PaintPacer::Paintable() const {
    return window_.isVisible() && !window_.isMinimized();
}

// The returned index stays valid because entries are never removed.
int PaintPacer::AddFrameWork(std::function<void()> work, Stage stage) {
    work_.push_back(FrameWork{std::move(work), stage, false});
    return static_cast<int>(work_.size()) - 1;
}

void PaintPacer::RequestFrameWork(int work) {
    // at() throws std::out_of_range for an index AddFrameWork never returned; a hidden window
    // keeps the flag until it is shown.
    work_.at(static_cast<std::size_t>(work)).asked = true;
    workWaiting_ = true;
    if (Paintable()) {
        ScheduleFrame();
    }
}

void PaintPacer::ScheduleFrame() {
    if (timer_.isActive()) {
        return;
    }
    // Example: 30 ms after the last frame the timer gets 70 ms; before any frame it gets 0.
    const qint64 since = sinceFrame_.isValid() ? sinceFrame_.elapsed() : kFrameMs;
    timer_.start(static_cast<int>(std::max<qint64>(kFrameMs - since, 0)));
}

void PaintPacer::RunFrameWork() {
    if (!workWaiting_) {
        return;
    }
    // Cleared before running, so work that asks for itself again while running is deferred to the
    // next frame.
    workWaiting_ = false;
    for (const Stage stage : {Stage::Change, Stage::Check}) {
        // The size is read again on each step, so work added during a run is visited in this pass;
        // deque growth keeps the reference valid.
        for (std::size_t i = 0; i < work_.size(); ++i) {
            FrameWork& work = work_[i];
            if (work.asked && work.stage == stage) {
                work.asked = false;
                work.run();
            }
        }
    }
}

bool PaintPacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::UpdateRequest: {
            if (!Paintable()) {
                // Qt keeps the changed areas; they are painted once the window is shown.
                requestHeld_ = true;
                return true;
            }
            // Example: 40 ms after the last frame the request is held, and the timer posts a new
            // one 60 ms later.
            const bool due = !sinceFrame_.isValid() || sinceFrame_.elapsed() >= kFrameMs;
            if (!due) {
                requestHeld_ = true;
                ScheduleFrame();
                return true;
            }
            requestHeld_ = false;
            sinceFrame_.start();
            ++frames_;
            RunFrameWork();
            // Passing the event on lets Qt paint the areas gathered since the last frame.
            return false;
        }
        case QEvent::Show:
        case QEvent::WindowStateChange:
            if (Paintable() && (requestHeld_ || workWaiting_)) {
                ScheduleFrame();
            }
            return false;
        default:
            return false;
    }
}

}  // namespace nocturna::views
