#pragma once

// What the window benchmarks share to time their work: the milliseconds since a start, the
// worst of several runs, and a probe of the event loop's longest pause.

#include <algorithm>
#include <chrono>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace nocturna::bench {

using Steady = std::chrono::steady_clock;

inline double MillisecondsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// The longest of `runs` runs of `work`, which is given the run's index.
template <typename Work>
double WorstMilliseconds(int runs, Work&& work) {
    double worst = 0.0;
    for (int run = 0; run < runs; ++run) {
        const auto start = Steady::now();
        work(run);
        worst = std::max(worst, MillisecondsSince(start));
    }
    return worst;
}

// A precise timer due every `periodMs`: the longest time between two of its turns is the
// longest the event loop went without a turn.
class EventLoopProbe {
  public:
    explicit EventLoopProbe(int periodMs) : periodMs_(periodMs) {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longestGapMs_ = std::max(longestGapMs_, sinceTurn_.nsecsElapsed() / 1e6);
            sinceTurn_.restart();
        });
    }

    void Start() {
        sinceTurn_.start();
        timer_.start(periodMs_);
    }
    void Stop() { timer_.stop(); }
    double LongestGapMs() const { return longestGapMs_; }

  private:
    int periodMs_;
    double longestGapMs_ = 0;
    QElapsedTimer sinceTurn_;
    QTimer timer_;
};

}  // namespace nocturna::bench
