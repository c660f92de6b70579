// The summary table with 10,000 units, offscreen: a full refresh (rows, sort, column widths,
// status), the sort alone in every column and direction, a header press, and the main
// window's event loop while the table refreshes itself every second and uplinks arrive at
// 1,000 per second. One line.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QTimer>

#include "BenchTiming.h"
#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "app/MainWindowOptions.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"
#include "views/SummaryTable.h"
#include "views/SummaryTableModel.h"
#include "views/rows/SummaryRows.h"

namespace {

using namespace nocturna;
using namespace nocturna::app;
using namespace nocturna::views;
using nocturna::bench::EventLoopProbe;
using nocturna::bench::MillisecondsSince;
using nocturna::bench::Steady;
using nocturna::bench::WorstMilliseconds;

constexpr std::uint32_t kUnits = 10000;
constexpr std::uint32_t kFirstSerial = 100000;
constexpr int kRefreshRuns = 10;
constexpr int kUplinksPerSecond = 1000;
constexpr int kFeedEveryMs = 10;
constexpr int kLoadSeconds = 10;
constexpr int kProbeMs = 1;

// An uplink that fills most columns: type, mode, dimming, voltage, current, power, version,
// clock; heard by three base stations.
std::string Uplink(std::uint32_t serial, std::uint32_t variant) {
    const auto byte = [](std::uint32_t value) { return static_cast<std::uint8_t>(value); };
    const std::uint32_t clock = 1700000000 + variant * 7;
    const std::vector<std::uint8_t> payload = {0x00,
                                               byte(90 + variant % 10),
                                               0x01,
                                               byte(variant % 3),
                                               0x02,
                                               byte(variant),
                                               0x03,
                                               byte(200 + variant % 40),
                                               0x04,
                                               byte(variant),
                                               byte(variant >> 8),
                                               0x05,
                                               byte(variant * 3),
                                               byte(variant >> 6),
                                               0x06,
                                               byte(variant % 10),
                                               0x01,
                                               0x0C,
                                               byte(clock),
                                               byte(clock >> 8),
                                               byte(clock >> 16),
                                               byte(clock >> 24)};
    return testing::RxJson(testing::DevEuiOf(serial), payload, 3);
}

void Route(ConsoleCore& core, std::uint32_t serial, std::uint32_t variant) {
    const std::string devEui = testing::DevEuiOf(serial);
    core.router.RouteMessage(testing::RxTopic(devEui), Uplink(serial, variant));
}

double SlowestSort(const BUS_LORA_LIST& registry, LocalSeconds now) {
    double slowest = 0;
    for (int column = 0; column < kSummaryColumnCount; ++column) {
        for (const bool ascending : {true, false}) {
            const auto start = Steady::now();
            const auto sorted = SortedUnits(registry, {column, ascending}, now);
            slowest = std::max(slowest, MillisecondsSince(start));
            if (sorted.size() != registry.Count()) {
                std::printf("sort lost units\n");
            }
        }
    }
    return slowest;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testing::TempDir dir;
    ManualClock clock;
    clock.SetUtcSeconds(1700000000);
    TFormMainMQTT window(testing::MainWindowOptions(dir.Path(), &clock));
    ConsoleCore& core = *window.Core();
    // Ten thousand schedule files at the close would measure the disk, not the table.
    core.registry.SetDestructionHook({});
    for (std::uint32_t i = 0; i < kUnits; ++i) {
        clock.SetUtcSeconds(1700000000 + i / 10);
        Route(core, kFirstSerial + (i * 7919) % kUnits, i);
    }
    QCoreApplication::processEvents();

    window.Menus()->summaryTable->trigger();
    QCoreApplication::processEvents();
    TFormBusTable& table = *window.SummaryTable();

    const double slowestRefresh =
        WorstMilliseconds(kRefreshRuns, [&table](int) { table.Refresh(); });
    const double slowestSort = SlowestSort(core.registry, core.Now());
    const double slowestHeader = WorstMilliseconds(kSummaryColumnCount, [&table](int column) {
        table.HeaderPressed(column);
        QCoreApplication::processEvents();  // the repaint of the new order
    });

    // The table refreshes itself every second while uplinks arrive; a 1 ms probe timer
    // shows how long the event loop went without a turn.
    table.AutoSeconds()->setValue(1);
    table.AutoRefresh()->setChecked(true);
    std::mt19937 random(7);
    std::uint32_t routed = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        for (int i = 0; i < kUplinksPerSecond * kFeedEveryMs / 1000; ++i) {
            Route(core, kFirstSerial + random() % kUnits, routed++);
        }
    });
    EventLoopProbe probe(kProbeMs);
    const auto loadStart = Steady::now();
    probe.Start();
    feed.start(kFeedEveryMs);
    int rowsAtEnd = 0;
    // Quitting closes the windows, so the rows are counted before.
    QTimer::singleShot(kLoadSeconds * 1000, &application, [&] {
        rowsAtEnd = table.Model()->rowCount();
        QCoreApplication::quit();
    });
    QApplication::exec();
    feed.stop();
    probe.Stop();
    const double loadSeconds = MillisecondsSince(loadStart) / 1000;

    std::printf("summary: units=%u refresh_ms=%.1f sort_ms=%.1f\n", kUnits, slowestRefresh,
                slowestSort);
    std::printf("summary-load: header_ms=%.1f longest_gap_ms=%.1f uplinks_per_s=%.0f rows=%d\n",
                slowestHeader, probe.LongestGapMs(), routed / loadSeconds, rowsAtEnd);
    return 0;
}
