// "Добавить все на карту" with 10,000 units in the registry, offscreen: the map window opened
// without a background picture (the units spread over the 1280 x 800 pixels it shows), and
// again on a 4000 x 2600 plan. The worst of three runs each; the map is emptied between
// runs. One line, then a line with the plan's figure and the most units on one place
// without the plan.

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include <QApplication>
#include <QImage>

#include "BenchTiming.h"
#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/MainWindow.h"
#include "app/MainWindowOptions.h"
#include "storage/IniFile.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"
#include "views/map/MapView.h"
#include "views/map/MapWindow.h"

namespace {

using namespace nocturna;
using namespace nocturna::app;
using nocturna::bench::WorstMilliseconds;

constexpr std::uint32_t kUnits = 10000;
constexpr std::uint32_t kFirstSerial = 100000;
constexpr int kRuns = 3;
constexpr std::int64_t kUtcNow = 1700000000;

// Adds every unit of the registry to an emptied map, as the device list's menu does.
double AddAll(TFormMainMQTT& window, TFormMap& map) {
    return WorstMilliseconds(kRuns, [&](int) {
        map.Objects().Clear();
        window.AddAllUnitsToMap();
        if (map.Objects().Units().Count() != kUnits) {
            std::fprintf(stderr, "map-add-all: %zu units placed\n", map.Objects().Units().Count());
            std::exit(1);
        }
    });
}

std::size_t MostOnOnePlace(TFormMap& map) {
    std::map<std::pair<int, int>, std::size_t> places;
    std::size_t most = 0;
    for (std::size_t i = 0; i < map.Objects().Units().Count(); ++i) {
        const MapPoint at = map.Objects().Units().Item(i)->icon->Position();
        most = std::max(most, ++places[{at.x, at.y}]);
    }
    return most;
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
    ConsoleCore& core = *window.Core();
    // Every unit heard just now, half of them on: the icons show their states.
    for (std::uint32_t i = 0; i < kUnits; ++i) {
        BUS_LORA& unit = core.registry.Add(DevEuiFromText(testing::DevEuiOf(kFirstSerial + i)));
        unit.lastPacketTime = core.Now();
        unit.dimming.Set(i % 2 == 0 ? 200 : 0);
    }

    TFormMap* map = window.OpenMapWindow();
    map->resize(1280, 800);
    QApplication::processEvents();
    const double bareMs = AddAll(window, *map);
    const std::size_t most = MostOnOnePlace(*map);

    const auto plan = dir.Path() / "plan.png";
    QImage picture(4000, 2600, QImage::Format_RGB32);
    picture.fill(QColor(200, 220, 180));
    picture.save(QString::fromStdString(plan.string()));
    MapSetupValues values = map->SetupValues();
    values.background = plan.string();
    map->ApplySetup(values);
    const double planMs = AddAll(window, *map);

    std::printf("map-add-all: units=%u ms=%.0f\n", kUnits, bareMs);
    std::printf("map-add-all-other: plan_ms=%.0f most_on_one_place=%zu\n", planMs, most);
    map->SetModified();
    delete map;
    return 0;
}
