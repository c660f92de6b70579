// The base-station window with 200 stations of 16 meters each, offscreen: a refresh as the
// operator's "Обновить" does it (sort, list, the selected station's details, meters and
// grid) and the repaint that shows it, the worst of several runs. One line.

#include <cstdio>
#include <string>

#include <QApplication>
#include <QListWidget>

#include "BenchTiming.h"
#include "app/ConsoleCore.h"
#include "app/MainWindow.h"
#include "app/MainWindowOptions.h"
#include "lbs/LoraBaseStation.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"
#include "views/lbs/FormLbs.h"

namespace {

using namespace nocturna;
using namespace nocturna::app;
using nocturna::bench::WorstMilliseconds;

// Fills a console with base-station traffic and times the station window's refresh and repaint.
// Feed routes each station's quality, relay and meter messages through the router. main then opens
// the window offscreen and selects the middle station and its last meter. WorstMilliseconds
// reports the slowest of kRuns refreshes. The number of listed stations and meters is checked
// after the timing, and any shortfall ends the run with 1.
constexpr int kStations = 200;
constexpr int kMeters = 16;
constexpr int kRuns = 20;
constexpr std::int64_t kUtcNow = 1700000000;
constexpr const char* kTime = "@1700000000000";

// Heard in descending order, so the first refresh has the whole list to sort.
std::string SiteStationId(int index) {
    // Index 0 gives 00800000000100c8 and index 199 gives 0080000000010001: eight fixed characters,
    // then eight hex digits that fall as the index rises.
    char text[17];
    std::snprintf(text, sizeof text, "00800000%08x", 0x10000 + kStations - index);
    return text;
}

void Feed(ConsoleCore& core) {
    for (int s = 0; s < kStations; ++s) {
        const std::string prefix = "lbs/" + SiteStationId(s) + "/";
        core.router.RouteMessage(prefix + "QLT", std::string("0") + kTime);
        for (int relay = 1; relay <= kRelayCount; ++relay) {
            const std::string item = prefix + "do/" + std::to_string(relay) + "/";
            core.router.RouteMessage(item + "QLT", std::string("0") + kTime);
            core.router.RouteMessage(item + "STT", relay % 2 == 0 ? "1" : "0");
        }
        for (int m = 0; m < kMeters; ++m) {
            // Meter numbers are 5000000 + station × 100 + meter, so station 3's meter 15 is
            // 5000315, and no two collide while kMeters stays under 100.
            const std::string meter = prefix + "em/" + std::to_string(5000000 + s * 100 + m) + "/";
            core.router.RouteMessage(meter + "QLT", std::string("0") + kTime);
            for (std::size_t v = 0; v < kMeterValueCount; ++v) {
                core.router.RouteMessage(meter + std::string(kMeterValueCodes[v]),
                                         std::to_string(100.0 + s + m * 0.37 + v * 1.5) + kTime);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testing::TempDir dir;
    ManualClock clock;
    clock.SetUtcSeconds(kUtcNow);
    clock.SetStandardBiasMinutes(-180);
    TFormMainMQTT window(testing::MainWindowOptions(dir.Path(), &clock));
    Feed(*window.Core());

    TFormLbs* lbs = window.OpenStationWindow();
    lbs->resize(940, 520);
    // Lets the window lay out and paint once here and again after the selection, so the timed runs
    // start from a settled window.
    QApplication::processEvents();
    lbs->SelectStation(SiteStationId(kStations / 2));
    lbs->MeterList()->setCurrentRow(kMeters - 1);
    QApplication::processEvents();

    const double worstMs = WorstMilliseconds(kRuns, [lbs](int) {
        lbs->RefreshList();
        lbs->repaint();
        QApplication::processEvents();
    });
    if (lbs->StationList()->count() != kStations || lbs->MeterList()->count() != kMeters) {
        std::printf("lbswin: the window did not list everything\n");
        return 1;
    }
    std::printf("lbswin: stations=%d refresh_ms=%.1f\n", kStations, worstMs);
    lbs->close();
    return 0;
}
