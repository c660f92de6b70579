// The main window's own work under load, offscreen: a burst of new units reaching the
// device list, a burst of debug lines, and "Добавить группу" of the largest group the
// mode-set window takes. One line each.

#include <chrono>
#include <cstdio>
#include <string>

#include <QAction>
#include <QApplication>

#include "BenchTiming.h"
#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/DeviceList.h"
#include "app/DevicePanel.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "app/MainWindowOptions.h"
#include "app/ModeSetWindow.h"
#include "device/ModeSets.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"

namespace {

using namespace nocturna;
using namespace nocturna::app;
using nocturna::bench::MillisecondsSince;
using nocturna::bench::Steady;

// Times three pieces of window work offscreen and prints one line for each. First, 1,000 new units
// are routed into the device list. Second, 20,000 lines go to the debug panel. Third, the largest
// group the mode-set window takes is added. The main window exists only inside its block in main,
// so it is destroyed before the mode-set measurement.
constexpr std::uint32_t kBurstUnits = 1000;
constexpr int kDebugLines = 20000;

// routing_ms covers only the synchronous RouteMessage calls. listed_after_ms also includes the
// events that processEvents then runs, so the difference shows the list update.
void DeviceListBurst(TFormMainMQTT& window) {
    ConsoleCore& core = *window.Core();
    const auto start = Steady::now();
    for (std::uint32_t i = 0; i < kBurstUnits; ++i) {
        // DevEUIs start at 200000 so each routed message introduces a fresh unit.
        const std::string devEui = testing::DevEuiOf(200000 + i);
        core.router.RouteMessage(testing::RxTopic(devEui), testing::RxJson(devEui, {0x02, 0x10}));
    }
    const double routed = MillisecondsSince(start);
    QCoreApplication::processEvents();
    const double listed = MillisecondsSince(start);
    std::printf("device-list-burst: units=%u lines=%d routing_ms=%.1f listed_after_ms=%.1f\n",
                kBurstUnits, window.Devices()->List()->Model()->rowCount(), routed, listed);
}

void DebugLines(TFormMainMQTT& window) {
    const auto start = Steady::now();
    for (int i = 0; i < kDebugLines; ++i) {
        window.AddDebugLine("Принят пакет БУС №" + std::to_string(i));
    }
    QCoreApplication::processEvents();
    const double elapsed = MillisecondsSince(start);
    // Converts milliseconds to microseconds per line. For example, 2,000 ms over 20,000 lines
    // prints 100.00.
    std::printf("debug-panel: lines=%d us_per_line=%.2f\n", kDebugLines,
                1000.0 * elapsed / kDebugLines);
}

void ModeSetGroup() {
    BUS_SET_MODE_LIST modeSets;
    ModeSetWindow window(nullptr, modeSets, {});
    // The window lives on the stack, so a close must not delete it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    const auto start = Steady::now();
    // The range "1-N" uses kMaxGroupSize as N, so the group is the largest the window takes. The
    // result is printed as 1 only when it equals Added.
    const auto result =
        window.AddGroup(QString("1-%1").arg(static_cast<qlonglong>(ModeSetWindow::kMaxGroupSize)));
    QCoreApplication::processEvents();
    const double elapsed = MillisecondsSince(start);
    std::printf("mode-set-group: serials=%zu added=%d seconds=%.3f\n", window.Working().Count(),
                result == ModeSetWindow::GroupResult::Added, elapsed / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testing::TempDir dir;
    ManualClock clock;
    // A fixed manual clock keeps the console's times the same on every run.
    clock.SetUtcSeconds(1700000000);
    {
        TFormMainMQTT window(testing::MainWindowOptions(dir.Path(), &clock));
        // The debug panel is checked before DebugLines runs, so that measurement includes a shown
        // panel.
        window.Menus()->debugPanel->setChecked(true);
        DeviceListBurst(window);
        DebugLines(window);
    }
    ModeSetGroup();
    return 0;
}
