// A whole city in the real console: the main window offscreen with a data folder holding
// every unit's schedule file and a map of every unit, connected to a private Mosquitto. The
// virtual site (nocturna-sim, a process of its own) publishes a power-cut burst, a join and
// a report of every unit at once; mosquitto_sub takes the same burst first, as the yardstick.
// Measured: the console's start, the burst (until every report was routed, or nothing more
// came for ten seconds) with the radio packets of every unit open, the memory the units
// took, the device list's rebuild and sort, a refresh of the summary table, opening the map
// and its 30-second refresh, opening a unit's history and the alarms, and the close.
//
//   bench_city [units, default 100000] [stations, default 1000]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include "BenchScheduleFiles.h"
#include "BenchTiming.h"
#include "BenchTraffic.h"
#include "app/ConsoleCore.h"
#include "app/DevicePanel.h"
#include "app/MainWindow.h"
#include "app/MainWindowOptions.h"
#include "app/PacketWindows.h"
#include "device/DevEui.h"
#include "storage/IniFile.h"
#include "support/BrokerSettings.h"
#include "support/MosquittoBroker.h"
#include "support/TempDir.h"
#include "transport/MqttWorker.h"
#include "views/RadioPacketsWindow.h"
#include "views/SummaryTable.h"
#include "views/alarms/AlarmsWindow.h"
#include "views/map/MapView.h"
#include "views/map/MapWindow.h"

extern char** environ;

namespace {

using namespace nocturna;
using namespace nocturna::app;
using nocturna::bench::MillisecondsSince;
using nocturna::bench::Steady;
using nocturna::bench::WorstMilliseconds;

constexpr int kDefaultUnits = 100000;
constexpr int kDefaultStations = 1000;
// The virtual site's first serial and OUI when it is given none.
constexpr std::uint32_t kFirstSerial = 1001;
constexpr std::array<std::uint8_t, 4> kOui{1, 2, 3, 0};
constexpr int kMapColumns = 400;
constexpr int kMapSpacing = 10;
constexpr int kPlanWidth = kMapColumns * kMapSpacing;
constexpr auto kNoProgressLimit = std::chrono::seconds(10);
constexpr auto kPatience = std::chrono::seconds(60);
constexpr int kPollMs = 50;
constexpr int kRuns = 3;
constexpr double kBytesPerMb = 1024.0 * 1024.0;

DevEui UnitOf(int n) {
    return DevEuiFromParts(kOui, kFirstSerial + static_cast<std::uint32_t>(n));
}

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Every unit on a plan, a grid of kMapColumns columns.
std::filesystem::path WriteMap(const std::filesystem::path& folder, int units) {
    const int rows = (units + kMapColumns - 1) / kMapColumns;
    QImage plan(kPlanWidth, std::max(rows, 1) * kMapSpacing, QImage::Format_RGB32);
    plan.fill(QColor(200, 220, 180));
    plan.save(QString::fromStdString((folder / "city.png").string()));
    const std::filesystem::path file = folder / "city.map";
    TFastIniFile map(file);
    map.WriteString("SETUP", "Picture", (folder / "city.png").string());
    map.WriteString("SETUP", "Name", "city");
    for (int i = 0; i < units; ++i) {
        const std::string section = "OBJ" + std::to_string(i);
        map.WriteString(section, "EUI", DevEuiText(UnitOf(i)));
        map.WriteInteger(section, "X", 4 + (i % kMapColumns) * kMapSpacing);
        map.WriteInteger(section, "Y", 4 + (i / kMapColumns) * kMapSpacing);
    }
    map.Save();
    return file;
}

// The virtual site publishing a join and a report of every unit, then leaving.
pid_t StartSiteBurst(std::uint16_t port, int units, int stations) {
    std::vector<std::string> args = {NOCTURNA_SIM_BINARY,
                                     "--broker",
                                     "127.0.0.1:" + std::to_string(port),
                                     "--units",
                                     std::to_string(units),
                                     "--stations",
                                     std::to_string(stations),
                                     "--burst",
                                     std::to_string(units),
                                     "--power-cut"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void RunFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = Steady::now() + kPatience;
    while (!condition() && Steady::now() < deadline) {
        RunFor(10);
    }
    return condition();
}

// Reports routed so far: every unit counts its packets.
std::uint64_t Routed(const BUS_LORA_LIST& registry) {
    std::uint64_t routed = 0;
    for (std::size_t i = 0; i < registry.Count(); ++i) {
        routed += registry.Item(i)->packetCount;
    }
    return routed;
}

// Runs the event loop until `target` reports were routed or none came for a while; the
// time of the last one.
Steady::time_point WaitForReports(const BUS_LORA_LIST& registry, std::uint64_t target) {
    std::uint64_t seen = Routed(registry);
    Steady::time_point last = Steady::now();
    while (seen < target && Steady::now() - last < kNoProgressLimit) {
        RunFor(kPollMs);
        const std::uint64_t now = Routed(registry);
        if (now != seen) {
            seen = now;
            last = Steady::now();
        }
    }
    return last;
}

struct Figures {
    double startS = 0;
    double burstS = 0;
    std::uint64_t lost = 0;
    double subscriberS = 0;
    long grownBytes = 0;
    long resident = 0;
    double listMs = 0;
    double summaryMs = 0;
    double mapOpenMs = 0;
    double mapRefreshMs = 0;
    double closeS = 0;
    double historyOpenMs = 0;
    double alarmsOpenMs = 0;
};

// The yardstick: mosquitto_sub taking the site's burst.
double SubscriberSeconds(std::uint16_t port, int units, int stations) {
    const pid_t subscriber = bench::StartSubscriber(port, units);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let it subscribe
    const auto start = Steady::now();
    const pid_t site = StartSiteBurst(port, units, stations);
    const bool gotAll = bench::EndedWell(subscriber);
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    ::waitpid(site, nullptr, 0);
    return gotAll ? seconds : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int units = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultUnits;
    const int stations = argc > 2 ? std::max(0, std::atoi(argv[2])) : kDefaultStations;
    testing::TempDir dir;
    testing::MosquittoBroker broker(
        dir.Path() / "broker",
        testing::MosquittoBroker::Options{{}, {"max_queued_messages 0", "max_queued_bytes 0"}});
    if (!broker.Start()) {
        std::fprintf(stderr, "scale: mosquitto did not start\n");
        return 1;
    }
    Figures figures;
    figures.subscriberS = SubscriberSeconds(broker.Port(), units, stations);

    const auto data = dir.Path() / "data";
    std::filesystem::create_directories(data);
    bench::WriteScheduleFiles(data, units, UnitOf);
    const std::filesystem::path map = WriteMap(dir.Path(), units);
    {
        TFastIniFile store(data / "Kandela.ini");
        testing::WriteBrokerAddress(store, broker.Port());
        store.WriteString("SETUP", "ApplicationID", "1");
        store.WriteBool("SETUP", "SyncTime", false);
        store.WriteString("SETUP", "Map", map.string());
        store.Save();
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const auto startAt = Steady::now();
    auto window = std::make_unique<TFormMainMQTT>(testing::MainWindowOptions(data));
    window->show();
    if (!WaitFor([] {
            const TThreadMQTT* worker = CurrentMqttWorker();
            return worker != nullptr && worker->IsLoggedIn();
        })) {
        std::fprintf(stderr, "scale: the console did not log in\n");
        return 1;
    }
    figures.startS = std::chrono::duration<double>(Steady::now() - startAt).count();
    RunFor(500);  // the subscriptions follow the login
    ConsoleCore& core = *window->Core();
    const long base = ResidentBytes();

    // Live through the burst: the radio packets of every unit.
    window->Packets()->OpenRadioPackets(views::TFormRadioPackets::kAllUnits, false);
    RunFor(200);

    const auto burstAt = Steady::now();
    const pid_t site = StartSiteBurst(broker.Port(), units, stations);
    const auto last = WaitForReports(core.registry, static_cast<std::uint64_t>(units));
    ::waitpid(site, nullptr, 0);
    figures.burstS = std::chrono::duration<double>(last - burstAt).count();
    const std::uint64_t routed = Routed(core.registry);
    figures.lost = routed < static_cast<std::uint64_t>(units) ? units - routed : 0;
    RunFor(500);  // the list's queued work
    figures.resident = ResidentBytes();
    figures.grownBytes = figures.resident - base;

    DevicePanel& devices = *window->Devices();
    figures.listMs = std::max(WorstMilliseconds(kRuns, [&devices](int) { devices.Rebuild(); }),
                              WorstMilliseconds(kRuns, [&devices](int) { devices.Sort(); }));
    window->OpenSummaryTable();
    RunFor(200);
    views::TFormBusTable& table = *window->SummaryTable();
    figures.summaryMs = WorstMilliseconds(kRuns, [&table](int) { table.Refresh(); });

    const auto mapAt = Steady::now();
    TFormMap* mapWindow = window->OpenMapWindow();
    mapWindow->resize(1280, 800);
    mapWindow->View()->viewport()->repaint();
    QApplication::processEvents();
    figures.mapOpenMs = MillisecondsSince(mapAt);
    figures.mapRefreshMs =
        WorstMilliseconds(kRuns, [mapWindow](int) { mapWindow->TimeoutSweep(); });

    const auto historyAt = Steady::now();
    window->OpenUnitHistory(kFirstSerial);
    QApplication::processEvents();
    figures.historyOpenMs = MillisecondsSince(historyAt);
    const auto alarmsAt = Steady::now();
    window->OpenAlarmsWindow();
    QApplication::processEvents();
    figures.alarmsOpenMs = MillisecondsSince(alarmsAt);

    const auto closeAt = Steady::now();
    window->close();
    window.reset();
    figures.closeS = std::chrono::duration<double>(Steady::now() - closeAt).count();

    std::printf(
        "scale: units=%d rss_mb=%.0f bytes_per_unit=%ld start_s=%.2f close_s=%.2f list_ms=%.0f "
        "summary_ms=%.0f map_open_ms=%.0f map_refresh_ms=%.0f burst_s=%.2f burst_lost=%llu "
        "mosquitto_sub_s=%.2f\n",
        units, static_cast<double>(figures.resident) / kBytesPerMb, figures.grownBytes / units,
        figures.startS, figures.closeS, figures.listMs, figures.summaryMs, figures.mapOpenMs,
        figures.mapRefreshMs, figures.burstS, static_cast<unsigned long long>(figures.lost),
        figures.subscriberS);
    std::printf(
        "scale-site: stations=%d routed=%llu burst_ratio=%.2f history_open_ms=%.0f "
        "alarms_open_ms=%.0f\n",
        stations, static_cast<unsigned long long>(routed),
        figures.subscriberS > 0 ? figures.burstS / figures.subscriberS : 0.0, figures.historyOpenMs,
        figures.alarmsOpenMs);
    return figures.lost == 0 ? 0 : 1;
}
