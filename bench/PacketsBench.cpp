// The packet views under load, offscreen: three radio-packets windows (every unit and two
// single units) and the sent-packets window open while 2,000 uplinks a second arrive for
// 10 s through the console's router, with an acknowledgement for every tenth. Every row
// must reach its window (counted, no loss); a 1 ms probe timer shows the longest time the
// main event loop went without a turn. One line.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "BenchTiming.h"
#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "app/MainWindowOptions.h"
#include "app/PacketWindows.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"
#include "views/PacketModels.h"
#include "views/RadioPacketsWindow.h"
#include "views/SentPacketsWindow.h"

namespace {

using namespace nocturna;
using namespace nocturna::app;
using namespace nocturna::views;
using nocturna::bench::EventLoopProbe;
using nocturna::bench::Steady;

constexpr std::uint32_t kUnits = 500;
constexpr std::uint32_t kFirstSerial = 100000;
constexpr std::uint32_t kWatchedA = kFirstSerial + 12;
constexpr std::uint32_t kWatchedB = kFirstSerial + 34;
constexpr int kUplinksPerSecond = 2000;
constexpr int kAckEvery = 10;
constexpr int kFeedEveryMs = 10;
constexpr int kLoadSeconds = 10;
constexpr int kProbeMs = 1;

struct Traffic {
    std::vector<std::string> topics;
    std::vector<std::string> uplinks;
    std::vector<std::string> ackTopics;
    std::vector<std::string> acks;
};

// Every unit's messages made beforehand, so making them is not what is measured.
Traffic MakeTraffic() {
    Traffic traffic;
    for (std::uint32_t i = 0; i < kUnits; ++i) {
        const std::uint32_t serial = kFirstSerial + i;
        const std::string devEui = testing::DevEuiOf(serial);
        const std::vector<std::uint8_t> payload = {
            0x00, static_cast<std::uint8_t>(90 + i % 10),  0x01, static_cast<std::uint8_t>(i % 3),
            0x03, static_cast<std::uint8_t>(200 + i % 40), 0x06, 0x01,
            0x07};
        traffic.topics.push_back(testing::RxTopic(devEui));
        traffic.uplinks.push_back(testing::RxJson(devEui, payload, 3));
        traffic.ackTopics.push_back("application/1/device/" + devEui + "/ack");
        traffic.acks.push_back(R"({"devEUI":")" + devEui +
                               R"(","reference":"ref","acknowledged":true,"fCnt":1})");
    }
    return traffic;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testing::TempDir dir;
    ManualClock clock;
    clock.SetUtcSeconds(1700000000);
    clock.SetLocal(LocalDateTime{2024, 5, 3, 14, 7, 9, 31});
    TFormMainMQTT window(testing::MainWindowOptions(dir.Path(), &clock));
    ConsoleCore& core = *window.Core();
    // Schedule files at the close would measure the disk, not the views.
    core.registry.SetDestructionHook({});
    QCoreApplication::processEvents();

    PacketWindows& packets = *window.Packets();
    TFormRadioPackets* all = packets.OpenRadioPackets(TFormRadioPackets::kAllUnits, false);
    TFormRadioPackets* unitA = packets.OpenRadioPackets(kWatchedA, true);
    TFormRadioPackets* unitB = packets.OpenRadioPackets(kWatchedB, true);
    window.Menus()->sentPackets->trigger();
    TFormSendPackets* sent = packets.SentPackets();
    QCoreApplication::processEvents();
    const Traffic traffic = MakeTraffic();

    std::uint64_t routed = 0;
    std::uint64_t routedA = 0;
    std::uint64_t routedB = 0;
    std::uint64_t acks = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceStart;
    // Each turn of the feed routes what is due by the time it runs, so a late turn catches
    // up and the rate is 2,000 a second whatever the event loop's rhythm.
    QObject::connect(&feed, &QTimer::timeout, [&] {
        clock.Advance(kFeedEveryMs);
        const auto due =
            static_cast<std::uint64_t>(sinceStart.elapsed()) * kUplinksPerSecond / 1000;
        while (routed < due) {
            const std::size_t unit = routed % kUnits;
            core.router.RouteMessage(traffic.topics[unit], traffic.uplinks[unit]);
            routedA += kFirstSerial + unit == kWatchedA;
            routedB += kFirstSerial + unit == kWatchedB;
            if (++routed % kAckEvery == 0) {
                core.router.RouteMessage(traffic.ackTopics[unit], traffic.acks[unit]);
                ++acks;
            }
        }
    });
    EventLoopProbe probe(kProbeMs);
    const auto loadStart = Steady::now();
    sinceStart.start();
    probe.Start();
    feed.start(kFeedEveryMs);
    std::uint64_t shown = 0;
    std::uint64_t lost = 0;
    double seconds = 0;
    // Quitting closes the windows, so the rows are counted before.
    QTimer::singleShot(kLoadSeconds * 1000, &application, [&] {
        feed.stop();
        seconds = std::chrono::duration<double>(Steady::now() - loadStart).count();
        for (TFormRadioPackets* each : {all, unitA, unitB}) {
            each->ShowWaitingRows();
        }
        sent->ShowWaitingRows();
        const std::uint64_t counted[] = {all->Model()->Log().Counter(),
                                         unitA->Model()->Log().Counter(),
                                         unitB->Model()->Log().Counter(), sent->Total()};
        const std::uint64_t expected[] = {routed, routedA, routedB, acks};
        for (int i = 0; i < 4; ++i) {
            shown += counted[i];
            lost += expected[i] > counted[i] ? expected[i] - counted[i] : counted[i] - expected[i];
        }
        // Each window keeps its newest 1000 rows, the last one numbered with its count.
        const RadioPacketsModel& rows = *all->Model();
        if (rows.rowCount() != 1000 || rows.At(rows.rowCount() - 1).number != routed) {
            ++lost;
        }
        QCoreApplication::quit();
    });
    QApplication::exec();
    probe.Stop();

    std::printf("packets: rows_per_s=%.0f longest_stall_ms=%.1f\n", shown / seconds,
                probe.LongestGapMs());
    std::printf("packets-load: uplinks_per_s=%.0f windows=4 rows=%llu lost=%llu\n",
                routed / seconds, static_cast<unsigned long long>(shown),
                static_cast<unsigned long long>(lost));
    return lost == 0 ? 0 : 1;
}
