// The map window with 10,000 units, offscreen: opening a map file of that size (objects,
// pictures, first paint), the 30-second sweep when every unit has just gone silent, and one
// frame of dragging a selection of 1,000 units (the move and the repaint). One line.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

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
using nocturna::bench::MillisecondsSince;
using nocturna::bench::Steady;

// Times the map window on a 10,000-unit map written here. WriteMap writes a 4000 x 2600 plan and
// an .ini map of the units on a grid. main points the console's settings at that map and registers
// every unit as just heard. It then measures opening the window through its first paint, the
// time-out sweep 30 minutes later, and sixty drag frames with the first 1,000 units selected. The
// drag result is printed as both the average and the worst frame.
constexpr std::uint32_t kUnits = 10000;
constexpr std::uint32_t kSelected = 1000;
constexpr std::uint32_t kFirstSerial = 100000;
constexpr int kColumns = 125;  // 125 x 80 units, 32 pixels apart
constexpr int kSpacing = 32;
constexpr int kPictureWidth = 4000;
constexpr int kPictureHeight = 2600;
constexpr int kDragFrames = 60;
constexpr std::int64_t kUtcNow = 1700000000;

void WriteMap(const std::filesystem::path& folder) {
    QImage plan(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    plan.fill(QColor(200, 220, 180));
    plan.save(QString::fromStdString((folder / "plan.png").string()));
    TFastIniFile map(folder / "big.map");
    map.WriteString("SETUP", "Picture", (folder / "plan.png").string());
    map.WriteString("SETUP", "Name", "10000");
    // Unit i sits at column i % 125 and row i / 125, starting from (8, 8): unit 9999 lands at
    // (3976, 2536), inside the plan.
    for (std::uint32_t i = 0; i < kUnits; ++i) {
        const std::string section = "OBJ" + std::to_string(i);
        map.WriteString(section, "EUI", testing::DevEuiOf(kFirstSerial + i));
        map.WriteInteger(section, "X", 8 + static_cast<int>(i % kColumns) * kSpacing);
        map.WriteInteger(section, "Y", 8 + static_cast<int>(i / kColumns) * kSpacing);
    }
    // The map is saved before main writes the settings that point at it.
    map.Save();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testing::TempDir dir;
    WriteMap(dir.Path());
    {
        // The block closes the settings file after Save, before the main window is built from the
        // same folder.
        TFastIniFile settings(dir.Path() / "Kandela.ini");
        settings.WriteString("SETUP", "Map", (dir.Path() / "big.map").string());
        settings.Save();
    }
    ManualClock clock;
    clock.SetUtcSeconds(kUtcNow);
    clock.SetStandardBiasMinutes(-180);
    TFormMainMQTT window(testing::MainWindowOptions(dir.Path(), &clock));
    ConsoleCore& core = *window.Core();
    // Every unit heard just now and on, so the sweep after the time-out changes them all.
    for (std::uint32_t i = 0; i < kUnits; ++i) {
        BUS_LORA& unit = core.registry.Add(DevEuiFromText(testing::DevEuiOf(kFirstSerial + i)));
        unit.lastPacketTime = core.Now();
        unit.dimming.Set(200);
    }

    // The open time covers creating the window, resizing it, a forced repaint of the viewport and
    // the pending events.
    const auto openStart = Steady::now();
    TFormMap* map = window.OpenMapWindow();
    map->resize(1280, 800);
    map->View()->viewport()->repaint();
    QApplication::processEvents();
    const double openMs = MillisecondsSince(openStart);

    clock.SetUtcSeconds(kUtcNow + 30 * 60);
    const auto sweepStart = Steady::now();
    map->TimeoutSweep();
    const double sweepMs = MillisecondsSince(sweepStart);

    MAP_OBJECT_LIST& units = map->Objects().Units();
    // The first 1,000 units are the top eight rows of the grid, at 125 to a row.
    for (std::uint32_t i = 0; i < kSelected; ++i) {
        map->Objects().SetSelected(*units.Item(i), true);
    }
    QWidget* viewport = map->View()->viewport();
    // Scene point (12, 12) lies 4 pixels right of and below the first unit's position (8, 8),
    // which is one of the selected units.
    const QPoint grab = map->View()->mapFromScene(QPointF(12, 12));
    QMouseEvent press(QEvent::MouseButtonPress, grab, viewport->mapToGlobal(grab), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    double worstMs = 0.0;
    double totalMs = 0.0;
    for (int frame = 1; frame <= kDragFrames; ++frame) {
        // Moves alternate sides and go further each frame: frame 1 is (-1, 1) from the grab point,
        // and frame 2 is (2, 2).
        const QPoint to = grab + QPoint(frame % 2 == 0 ? frame : -frame, frame);
        const auto frameStart = Steady::now();
        // A move event names no button but holds the left one in its buttons, as a drag does.
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        // The repaint is synchronous, so each frame's time includes drawing the moved units.
        viewport->repaint();
        const double ms = MillisecondsSince(frameStart);
        worstMs = std::max(worstMs, ms);
        totalMs += ms;
    }
    QMouseEvent release(QEvent::MouseButtonRelease, grab, viewport->mapToGlobal(grab),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);

    std::printf("mapview: objects=%u open_ms=%.0f timer_refresh_ms=%.1f drag_frame_ms=%.1f\n",
                kUnits, openMs, sweepMs, totalMs / kDragFrames);
    std::printf("mapview-drag: selected=%u worst_frame_ms=%.1f\n", kSelected, worstMs);
    map->SetModified();
    delete map;
    return 0;
}
