// What the open windows cost the console: the main window on the offscreen platform, really
// shown and painting, connected to a private Mosquitto through its MQTT worker; a publisher
// process of its own sends 1,000 units' uplinks (an acknowledgement after every tenth, a
// join after every thousandth) at a steady rate. The console's CPU time (this process; the
// publisher and the broker are others) over wall time is measured:
// - cpu_main: 200 uplinks a second, only the main window open;
// - cpu_all: the same with every live window open: radio packets of every unit and of one
//   unit, sent packets, join messages, the summary table, the base-station window, the map;
//   the two are measured in three turns (the windows closed again between them) and the
//   least of each told, every turn on "window-cost-rounds";
// - quiet_cpu: connected, every window open, no traffic;
// - burst_cpu: 2,000 uplinks a second with every window open; every uplink must reach the
//   radio-packets window of every unit (burst_lost), and a 10 ms probe timer shows the
//   longest time the event loop went without a turn.
// The start of the phase with every window open and of the quiet one is told on stderr
// ("window-cost-phase: all"), for a profiler to be attached to the right one.
// Usage: bench_window_cost [seconds per measurement, default 10]

#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "BenchTiming.h"
#include "BenchTraffic.h"
#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/MainWindow.h"
#include "app/MainWindowOptions.h"
#include "app/PacketWindows.h"
#include "storage/IniFile.h"
#include "support/BrokerSettings.h"
#include "support/MosquittoBroker.h"
#include "support/TempDir.h"
#include "transport/MqttWorker.h"
#include "views/PacketModels.h"
#include "views/RadioPacketsWindow.h"

namespace {

using namespace nocturna;
using namespace nocturna::app;
using namespace nocturna::views;
using nocturna::bench::EventLoopProbe;
using nocturna::bench::Steady;

constexpr std::uint32_t kUnits = 1000;
constexpr std::uint32_t kFirstUnit = 5000;
constexpr std::uint32_t kWatchedUnit = kFirstUnit + 5;
constexpr int kSteadyRate = 200;
constexpr int kBurstRate = 2000;
constexpr int kAckEvery = 10;
constexpr int kJoinEvery = 1000;
constexpr int kDefaultSeconds = 10;
constexpr int kSettleMs = 2000;
constexpr int kPublishEveryMs = 5;
constexpr int kProbeMs = 10;
constexpr auto kPatience = std::chrono::seconds(20);
constexpr std::size_t kPaintsShown = 30;
constexpr int kRounds = 3;

double CpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The publisher's order: this many uplinks a second for this long.
struct Order {
    std::int32_t rate;
    std::int32_t milliseconds;
};

// The traffic of a site framed beforehand: for each message, its PUBLISH packet, and
// whether it is an uplink.
struct Site {
    std::vector<std::string> uplinks;
    std::vector<std::string> acks;
    std::vector<std::string> joins;
};

Site MakeSite() {
    Site site;
    for (std::uint32_t i = 0; i < kUnits; ++i) {
        const std::string devEui = testing::DevEuiOf(kFirstUnit + i);
        const std::vector<std::uint8_t> payload = {
            0x00, static_cast<std::uint8_t>(90 + i % 10),  0x01, static_cast<std::uint8_t>(i % 3),
            0x03, static_cast<std::uint8_t>(200 + i % 40), 0x06, 0x01,
            0x07};
        std::string& uplink = site.uplinks.emplace_back();
        bench::AppendPublish(uplink, testing::RxTopic(devEui), testing::RxJson(devEui, payload, 2));
        std::string& ack = site.acks.emplace_back();
        bench::AppendPublish(
            ack, "application/1/device/" + devEui + "/ack",
            R"({"devEUI":")" + devEui + R"(","reference":"ref","acknowledged":true,"fCnt":1})");
        std::string& join = site.joins.emplace_back();
        bench::AppendPublish(join, "application/1/device/" + devEui + "/join",
                             R"({"devEUI":")" + devEui + R"("})");
    }
    return site;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

int ConnectPublisher(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string clientId = "Client_window_cost";
    std::string connect = "\x10";
    bench::AppendLength(connect, 12 + 2 + clientId.size());
    connect += std::string("\x00\x06MQIsdp\x03\x02\x00\x3C", 12);
    connect += static_cast<char>(0);
    connect += static_cast<char>(clientId.size());
    connect += clientId;
    char connack[4];
    if (!WriteAll(fd, connect.data(), connect.size()) ||
        ::recv(fd, connack, sizeof connack, MSG_WAITALL) != sizeof connack) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The publisher process: takes orders from `orders` until it closes, publishes each at its
// rate, and answers with the number of uplinks it sent.
[[noreturn]] void Publish(std::uint16_t port, int orders, int answers) {
    const Site site = MakeSite();
    const int fd = ConnectPublisher(port);
    std::uint64_t sent = 0;
    Order order{};
    while (fd >= 0 && ::read(orders, &order, sizeof order) == sizeof order) {
        const auto start = Steady::now();
        const auto end = start + std::chrono::milliseconds(order.milliseconds);
        std::uint64_t done = 0;
        std::string packets;
        for (auto now = start; now < end; now = Steady::now()) {
            const auto due = static_cast<std::uint64_t>(
                std::chrono::duration<double>(now - start).count() * order.rate);
            packets.clear();
            for (; done < due; ++done, ++sent) {
                const std::size_t unit = sent % kUnits;
                packets += site.uplinks[unit];
                if ((sent + 1) % kAckEvery == 0) {
                    packets += site.acks[unit];
                }
                if ((sent + 1) % kJoinEvery == 0) {
                    packets += site.joins[unit];
                }
            }
            if (!packets.empty() && !WriteAll(fd, packets.data(), packets.size())) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kPublishEveryMs));
        }
        const std::uint64_t total = sent;
        if (::write(answers, &total, sizeof total) != sizeof total) {
            break;
        }
    }
    if (fd >= 0) {
        WriteAll(fd, "\xE0\x00", 2);
        ::close(fd);
    }
    std::_Exit(0);
}

// Runs the event loop for this long.
void RunFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A thread's CPU clock ticks in user and system mode, and the times it went to sleep of its
// own accord (its wake-ups).
struct ThreadUse {
    long user = 0;
    long system = 0;
    long wakeUps = 0;
};

// The context switches a thread asked for, from its status file.
long VoluntarySwitches(const std::filesystem::path& task) {
    std::ifstream status(task / "status");
    constexpr std::string_view kKey = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(kKey)) {
            return std::stol(line.substr(kKey.size()));
        }
    }
    return 0;
}

// What each thread ("name#id"; the window thread's id is the process's) used so far, for
// where a measurement's time went.
std::map<std::string, ThreadUse> ThreadUses() {
    std::map<std::string, ThreadUse> uses;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        const std::size_t open = line.find('(');
        if (close == std::string::npos || open == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        ThreadUse use;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) {
                use.user = std::stol(field);
            } else if (i == 15) {
                use.system = std::stol(field);
            }
        }
        use.wakeUps = VoluntarySwitches(task.path());
        uses[line.substr(open + 1, close - open - 1) + "#" + task.path().filename().string()] = use;
    }
    return uses;
}

// The share of a core each thread took between two ThreadUses, with its user and system
// parts and its wake-ups a second, as " name=share(user/system,wakes/s)...": system time
// without more wake-ups is the machine's, not the console's.
std::string ThreadShares(const std::map<std::string, ThreadUse>& before,
                         const std::map<std::string, ThreadUse>& after, double wallSeconds) {
    const double perSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::string text;
    for (const auto& [name, use] : after) {
        const auto was = before.find(name);
        const ThreadUse start = was == before.end() ? ThreadUse{} : was->second;
        const long user = use.user - start.user;
        const long system = use.system - start.system;
        if (user + system > 0) {
            char share[96];
            std::snprintf(share, sizeof share, "=%.3f(%.3f/%.3f,%.0f)",
                          (user + system) / perSecond / wallSeconds, user / perSecond / wallSeconds,
                          system / perSecond / wallSeconds,
                          static_cast<double>(use.wakeUps - start.wakeUps) / wallSeconds);
            std::string key = name;
            std::replace(key.begin(), key.end(), ' ', '_');
            text += " " + key + share;
        }
    }
    return text;
}

// Where the last CpuShareOver's time went, thread by thread.
std::string lastThreadShares;

// The console's CPU share while the event loop runs for this long.
double CpuShareOver(int milliseconds) {
    const double cpu = CpuSeconds();
    const auto threads = ThreadUses();
    const auto start = Steady::now();
    RunFor(milliseconds);
    const double wall = std::chrono::duration<double>(Steady::now() - start).count();
    lastThreadShares = ThreadShares(threads, ThreadUses(), wall);
    return (CpuSeconds() - cpu) / wall;
}

class Publisher {
  public:
    Publisher(int orders, int answers, pid_t pid) : orders_(orders), answers_(answers), pid_(pid) {}
    ~Publisher() {
        ::close(orders_);
        ::waitpid(pid_, nullptr, 0);
        ::close(answers_);
    }
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    void Start(int rate, int milliseconds) {
        const Order order{rate, milliseconds};
        [[maybe_unused]] const ssize_t n = ::write(orders_, &order, sizeof order);
    }
    // Waits for the order's end: the uplinks sent since the publisher started.
    std::uint64_t Sent() {
        [[maybe_unused]] const ssize_t n = ::read(answers_, &lastTotal_, sizeof lastTotal_);
        return lastTotal_;
    }
    std::uint64_t LastTotal() const { return lastTotal_; }

  private:
    int orders_;
    int answers_;
    pid_t pid_;
    std::uint64_t lastTotal_ = 0;
};

// Traffic at `rate` while the console runs; the CPU share of `seconds` after a settling
// time.
double MeasureUnderTraffic(Publisher& publisher, int rate, int seconds) {
    publisher.Start(rate, kSettleMs + seconds * 1000);
    RunFor(kSettleMs);
    const double share = CpuShareOver(seconds * 1000);
    publisher.Sent();
    return share;
}

// Paint events per widget class and window, counted after the measurements (the filter
// costs a turn of its own for every event): where the painting goes.
class PaintCounter final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto* widget = static_cast<QWidget*>(watched);
            ++counts_[std::string(widget->metaObject()->className()) + "@" +
                      widget->window()->objectName().toStdString()];
        }
        return false;
    }
    // The most painted, most first.
    std::string Top(std::size_t count) const {
        std::vector<std::pair<int, std::string>> order;
        for (const auto& [name, paints] : counts_) {
            order.emplace_back(paints, name);
        }
        std::sort(order.rbegin(), order.rend());
        std::string text;
        for (std::size_t i = 0; i < std::min(count, order.size()); ++i) {
            text += " " + order[i].second + "=" + std::to_string(order[i].first);
        }
        return text;
    }

  private:
    std::map<std::string, int> counts_;
};

bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = Steady::now() + kPatience;
    while (!condition() && Steady::now() < deadline) {
        RunFor(10);
    }
    return condition();
}

double Least(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// Every live window open beside the main window; the radio packets of every unit returned.
TFormRadioPackets* OpenEveryWindow(TFormMainMQTT& window) {
    PacketWindows& packets = *window.Packets();
    TFormRadioPackets* all = packets.OpenRadioPackets(TFormRadioPackets::kAllUnits, false);
    packets.OpenRadioPackets(kWatchedUnit, true);
    packets.OpenSentPackets();
    packets.OpenJoinMessages();
    window.OpenSummaryTable();
    window.OpenStationWindow();
    window.OpenMapWindow();
    return all;
}

// The main window left alone, as an operator closes the others.
void CloseAllBut(QWidget& main) {
    for (QWidget* each : QApplication::topLevelWidgets()) {
        if (each != &main && each->isVisible()) {
            each->close();
        }
    }
    RunFor(kSettleMs / 4);  // the packet windows are deleted
}

int VisibleWindows() {
    int windows = 0;
    for (const QWidget* each : QApplication::topLevelWidgets()) {
        windows += each->isVisible() ? 1 : 0;
    }
    return windows;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultSeconds;
    testing::TempDir dir;
    testing::MosquittoBroker broker(
        dir.Path() / "broker",
        testing::MosquittoBroker::Options{{}, {"max_queued_messages 0", "max_queued_bytes 0"}});
    if (!broker.Start()) {
        std::fprintf(stderr, "window-cost: mosquitto did not start\n");
        return 1;
    }
    // The publisher is forked before any thread of this process starts.
    int orders[2];
    int answers[2];
    if (::pipe(orders) != 0 || ::pipe(answers) != 0) {
        return 1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(orders[1]);
        ::close(answers[0]);
        Publish(broker.Port(), orders[0], answers[1]);
    }
    ::close(orders[0]);
    ::close(answers[1]);
    Publisher publisher(orders[1], answers[0], pid);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const auto data = dir.Path() / "data";
    std::filesystem::create_directories(data);
    {
        TFastIniFile store(data / "Kandela.ini");
        testing::WriteBrokerAddress(store, broker.Port());
        store.WriteString("SETUP", "ApplicationID", "1");
        store.WriteBool("SETUP", "SyncTime", false);
        store.Save();
    }
    auto window = std::make_unique<TFormMainMQTT>(testing::MainWindowOptions(data));
    window->show();  // connects to the broker
    if (!WaitFor([] {
            const TThreadMQTT* worker = CurrentMqttWorker();
            return worker != nullptr && worker->IsLoggedIn();
        })) {
        std::fprintf(stderr, "window-cost: the console did not log in\n");
        return 1;
    }
    RunFor(500);  // the subscriptions follow the login

    // Every unit reports once before anything is measured: a unit's first report makes its
    // record, its list row and its history, which is not what a running console pays.
    MeasureUnderTraffic(publisher, kSteadyRate, static_cast<int>(kUnits) / kSteadyRate + 1);

    // The main window alone and with every window open, in turns: the machine's own cost of
    // a system call (a virtual machine's) now and then rises tenfold for tens of seconds,
    // which would land in one of the two if each were measured once. It only ever adds, so
    // the least of the turns is told.
    std::vector<double> mainShares;
    std::vector<double> allShares;
    std::string mainThreads;
    std::string allThreads;
    std::string rounds;
    TFormRadioPackets* all = nullptr;
    int windows = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (round > 0) {
            CloseAllBut(*window);
        }
        mainShares.push_back(MeasureUnderTraffic(publisher, kSteadyRate, seconds));
        mainThreads += " " + std::to_string(round + 1) + ":" + lastThreadShares;
        all = OpenEveryWindow(*window);
        windows = VisibleWindows();
        // The packet windows fill first (the newest 1000 rows); a filling log's scroll bars
        // change every frame, a full one's do not.
        MeasureUnderTraffic(publisher, kSteadyRate, static_cast<int>(kUnits) / kSteadyRate + 1);
        std::fprintf(stderr, "window-cost-phase: all\n");
        allShares.push_back(MeasureUnderTraffic(publisher, kSteadyRate, seconds));
        allThreads += " " + std::to_string(round + 1) + ":" + lastThreadShares;
        char pair[64];
        std::snprintf(pair, sizeof pair, " %.3f/%.3f", mainShares.back(), allShares.back());
        rounds += pair;
    }
    const double cpuMain = Least(mainShares);
    const double cpuAll = Least(allShares);

    RunFor(kSettleMs);
    std::fprintf(stderr, "window-cost-phase: quiet\n");
    const double quietCpu = CpuShareOver(seconds * 1000);

    // The burst: every uplink counted by the window of every unit.
    all->ShowWaitingRows();
    const std::uint64_t countedBefore = all->Model()->Log().Counter();
    const std::uint64_t sentBefore = publisher.LastTotal();
    EventLoopProbe probe(kProbeMs);
    publisher.Start(kBurstRate, seconds * 1000);
    probe.Start();
    const double burstCpu = CpuShareOver(seconds * 1000);
    const std::uint64_t burst = publisher.Sent() - sentBefore;
    const auto counted = [&] { return all->Model()->Log().Counter() - countedBefore; };
    WaitFor([&] { return counted() >= burst; });
    probe.Stop();
    const std::uint64_t lost = burst > counted() ? burst - counted() : 0;

    PaintCounter paints;
    application.installEventFilter(&paints);
    MeasureUnderTraffic(publisher, kSteadyRate, seconds);
    application.removeEventFilter(&paints);

    std::printf(
        "window-cost: uplinks_per_s=%d windows=all cpu_main=%.3f cpu_all=%.3f burst_per_s=%d "
        "burst_cpu=%.3f burst_lost=%llu longest_stall_ms=%.0f\n",
        kSteadyRate, cpuMain, cpuAll, kBurstRate, burstCpu, static_cast<unsigned long long>(lost),
        probe.LongestGapMs());
    std::printf("window-cost-quiet: quiet_cpu=%.4f windows_shown=%d burst_uplinks=%llu\n", quietCpu,
                windows, static_cast<unsigned long long>(burst));
    std::printf("window-cost-paints: seconds=%d%s\n", seconds, paints.Top(kPaintsShown).c_str());
    std::printf("window-cost-rounds: main/all%s\n", rounds.c_str());
    std::printf("window-cost-threads: main:%s all:%s\n", mainThreads.c_str(), allThreads.c_str());
    std::fflush(stdout);
    // Schedule files at the close would measure the disk, not the windows.
    window->Core()->registry.SetDestructionHook({});
    window->close();
    window.reset();
    return lost == 0 ? 0 : 1;
}
