// The signal graph, offscreen: how many samples a second it takes (each one stamped with the
// local time and asking for a repaint, which the event loop coalesces), and how long a full
// repaint of a 1920-pixel-wide strip takes, the slowest of the three kinds with the main
// window's settings (range 128, gradient, grid, five dBm labels). One line.

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <QApplication>

#include "storage/Clock.h"
#include "views/FrameGraph.h"

namespace {

using namespace nocturna;
using namespace nocturna::views;
using Steady = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 200;
constexpr int kSamples = 4'000'000;
constexpr int kRepaints = 300;
constexpr Colour kBlack = 0x000000;
constexpr Colour kGreen = 0x00C600;
constexpr Colour kRed = 0x0000FF;

double SecondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

double SamplesPerSecond(TFrameGraph& frame) {
    const auto start = Steady::now();
    for (int i = 0; i < kSamples; ++i) {
        frame.AddSample(i % 129, i % 5 == 0 ? kBlack : kNoOwnColour);
    }
    const double seconds = SecondsSince(start);
    QCoreApplication::processEvents();
    return kSamples / seconds;
}

// A busy site: uplinks at every level, now and then a join or a downlink, empty ticks.
void FillLikeASite(TFrameGraph& frame) {
    for (int i = 0; i < kWidth; ++i) {
        if (i % 97 == 0) {
            frame.AddSample(128, kGreen);
        } else if (i % 61 == 0) {
            frame.AddSample(128, kRed);
        } else if (i % 3 == 0) {
            frame.AddSample(40 + (i * 37) % 60, kBlack);
        } else {
            frame.AddSample(0);
        }
    }
}

double RepaintMs(TFrameGraph& frame) {
    frame.repaint();  // fonts and caches warmed up
    const auto start = Steady::now();
    for (int i = 0; i < kRepaints; ++i) {
        frame.repaint();
    }
    return 1000.0 * SecondsSince(start) / kRepaints;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TFrameGraph frame(nullptr, DefaultClock());
    frame.resize(kWidth, kHeight);
    frame.SetRange(128);
    frame.SetLabelText([](std::int32_t value) { return QString("%1 дБм").arg(value - 128); });
    frame.show();
    QCoreApplication::processEvents();

    const double rate = SamplesPerSecond(frame);
    FillLikeASite(frame);
    double slowest = 0;
    for (const GraphKind kind : {GraphKind::Line, GraphKind::FillBelow, GraphKind::VerticalLines}) {
        frame.SetKind(kind);
        slowest = std::max(slowest, RepaintMs(frame));
    }
    std::printf("graph: samples_per_s=%.0f paint_ms=%.2f\n", rate, slowest);
    return 0;
}
