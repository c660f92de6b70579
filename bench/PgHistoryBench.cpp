// The history on a PostgreSQL server the benchmark starts itself: rows inserted in batches
// through the writer thread (binary COPY, deduplicated against what is stored), one unit's
// 90 days read back and thinned for a plot, and the spool of rows kept while the server
// was stopped sent once it is back. Options: --rows N (1,000,000), --spooled N (100,000),
// --fsync on|off (off: the server does not flush its writes to disk).

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "history/postgres/PgHistory.h"
#include "storage/Clock.h"
#include "support/PostgresServer.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using Steady = std::chrono::steady_clock;

constexpr int kRowsPerUnit = 8000;  // 90 days of one uplink every 16 minutes 12 seconds
constexpr HistoryTimeMs kSlotMs = 90LL * 86'400'000 / kRowsPerUnit;
constexpr HistoryTimeMs kStart = 1'790'000'000'000;
constexpr int kPlotColumns = 1000;
constexpr int kRuns = 5;

double MsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

HistoryId UnitId(std::uint32_t serial) {
    return {0x70,
            0xB3,
            0xD5,
            0x7E,
            static_cast<std::uint8_t>(serial >> 24),
            static_cast<std::uint8_t>(serial >> 16),
            static_cast<std::uint8_t>(serial >> 8),
            static_cast<std::uint8_t>(serial)};
}

UplinkRow Report(std::uint32_t unit, std::uint32_t slot) {
    UplinkRow row;
    row.time = kStart + static_cast<HistoryTimeMs>(slot) * kSlotMs + unit;
    row.devEui = UnitId(unit);
    row.frameCounter = slot;
    row.lampOn = slot % 96 < 48;
    row.dimming = static_cast<int>(slot % 5) * 20;
    row.power = 40.0 + (slot % 50) * 0.7;
    row.voltage = 225.0 + (slot % 11) * 0.5;
    row.temperature = 10.0 + (slot % 24) * 0.25;
    row.mode = 0;
    row.clockError = 1;
    row.bestStation = HistoryId{0, 0x80, 0, 0, 0xA0, 0, 0x12, static_cast<std::uint8_t>(unit % 7)};
    row.rssi = -90 - static_cast<int>(unit % 20);
    row.snr = 5.5;
    row.stations = 2;
    return row;
}

// CPU seconds this process has used, all threads.
double ClientCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds the server's running processes have used (its main process and the
// children it has now: connections, writers; those that ended are not counted). On a
// machine shared with other work, the wall-clock rate says little; this says what the
// insert cost.
double ServerCpuSeconds(pid_t server) {
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    double total = 0.0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream file(entry.path() / "stat");
        std::string line;
        if (!std::getline(file, line)) {
            continue;
        }
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        // After the name: state, ppid, then utime and stime as the 12th and 13th fields.
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        long long ppid = 0;
        rest >> state >> ppid;
        std::string skip;
        for (int i = 0; i < 9; ++i) {
            rest >> skip;
        }
        long long utime = 0;
        long long stime = 0;
        rest >> utime >> stime;
        const long long pid = std::atoll(entry.path().filename().c_str());
        if (pid == server || ppid == server) {
            total += static_cast<double>(utime + stime) / tick;
        }
    }
    return total;
}

bool WaitCaught(const HistoryStore& store) {
    const auto deadline = Steady::now() + std::chrono::minutes(10);
    while (store.Backlog().rows > 0 && Steady::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return store.Backlog().rows == 0;
}

// One read of a unit's 90 days as the table tab and the export make it; its time in ms.
double ReadUnit(PgHistory& store, const HistoryId& unit, std::size_t& rows) {
    HistoryFilter filter;
    filter.from = kStart;
    filter.to = kStart + 90LL * 86'400'000;
    filter.units = {unit};
    std::string error;
    rows = 0;
    const auto start = Steady::now();
    store.ReadRows(
        filter,
        [&](const HistoryRecord&) {
            ++rows;
            return true;
        },
        error);
    return MsSince(start);
}

int Run(long rows, long spooled, bool fsync) {
    testing::TempDir dir;
    testing::PostgresServer server(dir / "pg");
    server.SetFsync(fsync);
    if (!testing::PostgresServer::Available() || !server.Init() || !server.Start() ||
        !server.CreateDatabase("bench")) {
        std::fprintf(stderr, "history-pg: no PostgreSQL server could be started\n");
        return 1;
    }
    SystemClock clock;
    PgHistoryOptions options;
    options.conninfo = server.ConnInfo("bench");
    options.spoolFile = dir / "HistorySpool.bin";
    options.retryEvery = std::chrono::milliseconds(50);
    HistoryWriterOptions writer;
    writer.queueCapacity = 1 << 21;  // the whole burst is taken; the figure is the server's
    PgHistory store(options, clock, writer);

    const auto units = static_cast<std::uint32_t>((rows + kRowsPerUnit - 1) / kRowsPerUnit);
    const double clientCpuStart = ClientCpuSeconds();
    const double serverCpuStart = ServerCpuSeconds(server.Pid());
    const auto insertStart = Steady::now();
    long added = 0;
    for (std::uint32_t slot = 0; slot < kRowsPerUnit && added < rows; ++slot) {
        for (std::uint32_t unit = 1; unit <= units && added < rows; ++unit, ++added) {
            store.Add(Report(unit, slot));
        }
    }
    store.Flush();
    const double insertMs = MsSince(insertStart);
    const double clientCpu = ClientCpuSeconds() - clientCpuStart;
    const double serverCpu = ServerCpuSeconds(server.Pid()) - serverCpuStart;
    const HistoryCounters counters = store.Counters();

    // The window keeps its reading connection open: the first read logs in (and is told
    // apart), the steady reads that follow are the figure.
    std::size_t unitRows = 0;
    const double firstQueryMs = ReadUnit(store, UnitId(units), unitRows);
    double queryMs = 0.0;
    double seriesMs = 0.0;
    for (int run = 0; run < kRuns; ++run) {
        const HistoryId unit = UnitId(1 + static_cast<std::uint32_t>(run) % units);
        queryMs = std::max(queryMs, ReadUnit(store, unit, unitRows));
        std::vector<SeriesBucket> buckets;
        std::string error;
        const auto start = Steady::now();
        store.ReadUplinkSeries(unit, UplinkField::Power,
                               {kStart, kStart + 90LL * 86'400'000, kPlotColumns}, buckets, error);
        seriesMs = std::max(seriesMs, MsSince(start));
    }

    // The server stopped: rows wait in the spool; then it is back and they are sent.
    server.Stop();
    for (long i = 0; i < spooled; ++i) {
        store.Add(Report(units + 1 + static_cast<std::uint32_t>(i % 100),
                         static_cast<std::uint32_t>(i / 100)));
    }
    store.Flush();
    const std::uint64_t waiting = store.Backlog().rows;
    const auto drainStart = Steady::now();
    if (!server.Start() || !WaitCaught(store)) {
        std::fprintf(stderr, "history-pg: the spool was not sent\n");
        return 1;
    }
    const double drainS = MsSince(drainStart) / 1000.0;
    store.Flush();

    std::printf("history-pg: rows=%ld insert_per_s=%.0f query_ms=%.1f spool_drain_s=%.2f\n", rows,
                static_cast<double>(counters.committed) / (insertMs / 1000.0), queryMs, drainS);
    std::printf(
        "history-pg detail: fsync=%s committed=%llu dropped=%llu unit_rows=%zu "
        "first_query_ms=%.1f series_ms=%.1f spooled=%llu bytes_on_server=%lld "
        "insert_cpu_client_s=%.2f insert_cpu_server_s=%.2f\n",
        fsync ? "on" : "off", static_cast<unsigned long long>(counters.committed),
        static_cast<unsigned long long>(counters.dropped), unitRows, firstQueryMs, seriesMs,
        static_cast<unsigned long long>(waiting), static_cast<long long>(store.SizeBytes()),
        clientCpu, serverCpu);
    return 0;
}

}  // namespace
}  // namespace nocturna

int main(int argc, char** argv) {
    long rows = 1'000'000;
    long spooled = 100'000;
    bool fsync = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rows") {
            rows = std::atol(argv[i + 1]);
        } else if (option == "--spooled") {
            spooled = std::atol(argv[i + 1]);
        } else if (option == "--fsync") {
            fsync = std::string(argv[i + 1]) == "on";
        }
    }
    return nocturna::Run(rows, spooled, fsync);
}
