// The history file at a large site's size: rows inserted through the writer thread, one
// unit's 90 days read and thinned for a plot, bytes per row on disk, and rows dropped at
// 2,000 uplinks a second. Options: --rows N (10,000,000), --folder DIR (a temporary one).

#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "history/sqlite/SqliteHistory.h"
#include "storage/Clock.h"

namespace nocturna {
namespace {

using Steady = std::chrono::steady_clock;

constexpr int kRowsPerUnit = 8640;  // 90 days of one uplink every 15 minutes
// One 15-minute slot in milliseconds: 15 × 60 × 1000 = 900,000.
constexpr HistoryTimeMs kSlotMs = 900'000;
constexpr HistoryTimeMs kStart = 1'790'000'000'000;
constexpr int kPlotColumns = 1000;
// Together with kSteadySeconds, the live phase adds 2,000 × 10 = 20,000 rows, in 1,000 ticks of
// 20.
constexpr int kUplinksPerSecond = 2000;
constexpr int kSteadySeconds = 10;
// Queries and plots run this many times, each on another unit, and the slowest time is reported.
constexpr int kRuns = 5;

double MsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// Processor seconds of the whole process, or of the calling thread: on a machine shared with
// other work they tell what the wall-clock figures cost without the waiting for a turn.
double CpuSeconds(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    // Joins seconds and nanoseconds into one value, so 2 s and 500,000,000 ns give 2.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

HistoryId UnitId(std::uint32_t serial) {
    // Four fixed leading bytes, then the serial most significant byte first: serial 1005 (0x3ED)
    // ends 00 00 03 ED.
    return {0x70,
            0xB3,
            0xD5,
            0x7E,
            static_cast<std::uint8_t>(serial >> 24),
            static_cast<std::uint8_t>(serial >> 16),
            static_cast<std::uint8_t>(serial >> 8),
            static_cast<std::uint8_t>(serial)};
}

// A unit's report with values that vary as a street lamp's do.
UplinkRow Report(std::uint32_t unit, HistoryTimeMs time, std::uint32_t slot) {
    UplinkRow row;
    row.time = time;
    row.devEui = UnitId(1000 + unit);
    // A day is 96 slots, and the first 40 of each day count as night. So slot 100 (100 % 96 = 4)
    // is night and slot 50 is day.
    const bool night = (slot % 96) < 40;
    row.lampOn = night;
    // At night, dimming runs 60 to 100 and power 40.0 to 129.9. By day, dimming is 0 and power
    // 0.4.
    row.dimming = night ? 60 + static_cast<int>((unit + slot) % 41) : 0;
    row.power = night ? 40.0 + ((unit * 7 + slot) % 900) / 10.0 : 0.4;
    // Voltage stays within 220.0 to 239.9, temperature within -5.00 to 24.99, and clockError
    // within -2 to 2.
    row.voltage = 220.0 + ((unit + slot * 3) % 200) / 10.0;
    row.temperature = -5.0 + ((unit + slot) % 3000) / 100.0;
    row.mode = 0;
    row.clockError = static_cast<std::int64_t>((unit + slot) % 5) - 2;
    // Seven best stations in all, differing only in the last byte, unit % 7.
    row.bestStation = HistoryId{0, 0x80, 0, 0, 0xA0, 0, 0x12, static_cast<std::uint8_t>(unit % 7)};
    row.rssi = -70 - static_cast<int>((unit + slot) % 50);
    row.snr = -10.0 + ((unit * 3 + slot) % 200) / 10.0;
    row.stations = 1 + static_cast<int>(unit % 3);
    return row;
}

// Adds without ever letting the queue overflow: the producer waits a moment when it fills,
// so the figure is what the writer commits, not what the queue drops.
void AddPaced(SqliteHistory& store, UplinkRow row, std::size_t capacity, std::uint64_t& added) {
    // The queue is checked only once per 1,024 adds, so between checks it can rise up to 1,023
    // rows past the three-quarter mark.
    if ((added & 1023) == 0) {
        while (store.Counters().queued > capacity * 3 / 4) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    store.Add(std::move(row));
    ++added;
}

}  // namespace
}  // namespace nocturna

int main(int argc, char** argv) {
    using namespace nocturna;
    std::uint64_t rows = 10'000'000;
    std::filesystem::path folder;
    // Options come in name-value pairs. An unknown name is skipped with its value, and a last name
    // with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rows") {
            rows = std::strtoull(argv[i + 1], nullptr, 10);
        } else if (option == "--folder") {
            folder = argv[i + 1];
        }
    }
    // Only a folder this run created is removed at the end; a --folder from the command line is
    // kept.
    const bool ownFolder = folder.empty();
    if (ownFolder) {
        folder = std::filesystem::temp_directory_path() /
                 ("nocturna-history-bench-" + std::to_string(::getpid()));
    }
    std::filesystem::create_directories(folder);
    const auto file = folder / "History.sqlite";
    // Any old history file is deleted, so every run inserts into an empty file.
    std::filesystem::remove(file);
    SystemClock clock;
    const HistoryWriterOptions options;
    // At least one unit. For example, 10,000,000 / 8,640 gives 1,157 units, and the insert loop
    // runs past 8,640 slots until the row total is reached.
    const auto units = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, rows / kRowsPerUnit));

    double insertPerSecond = 0;
    double insertPerCpuSecond = 0;
    {
        SqliteHistory store(file, clock, options);
        std::uint64_t added = 0;
        const auto start = Steady::now();
        const double cpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        // Slots form the outer loop, so rows arrive in time order, with every unit's report for
        // one slot before the next slot.
        for (std::uint32_t slot = 0; added < rows; ++slot) {
            for (std::uint32_t unit = 0; unit < units && added < rows; ++unit) {
                // Units report at their own minute of the quarter hour.
                const HistoryTimeMs time = kStart + slot * kSlotMs + (unit * 7919) % kSlotMs;
                AddPaced(store, Report(unit, time, slot), options.queueCapacity, added);
            }
        }
        // Flush comes before the clock is read, so the rate covers rows committed, not only rows
        // queued.
        store.Flush();
        insertPerSecond = static_cast<double>(rows) / (MsSince(start) / 1000.0);
        // Process CPU time includes every thread, the writer's too.
        insertPerCpuSecond =
            static_cast<double>(rows) / (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart);
    }
    const double bytesPerRow =
        static_cast<double>(std::filesystem::file_size(file)) / static_cast<double>(rows);

    const auto opening = Steady::now();
    auto opened = std::make_unique<SqliteHistory>(file, clock, options);
    SqliteHistory& store = *opened;
    // Opening is timed by polling the state each millisecond until it leaves Opening.
    while (store.State() == HistoryState::Opening) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double openMs = MsSince(opening);
    if (auto fault = store.TakeFault()) {
        std::fprintf(stderr, "%s\n", fault->text.c_str());
        return 1;
    }
    // 8,640 slots of 900,000 ms put the end 7,776,000,000 ms (90 days) after kStart.
    const HistoryTimeMs periodEnd = kStart + kRowsPerUnit * kSlotMs;
    double queryMs = 0;
    double plotMs = 0;
    double queryCpuMs = 0;
    double plotCpuMs = 0;
    std::size_t rowsRead = 0;
    std::size_t bucketsRead = 0;
    for (int run = 0; run < kRuns; ++run) {
        // With 1,157 units, runs 0 to 4 pick unit indexes 0, 211, 422, 633 and 844.
        const HistoryId unit = UnitId(1000 + (run * 211) % units);
        HistoryFilter filter;
        filter.kind = HistoryKind::Uplink;
        filter.from = kStart;
        filter.to = periodEnd;
        filter.units = {unit};
        std::string error;
        std::vector<UplinkRow> read;
        read.reserve(kRowsPerUnit);
        auto start = Steady::now();
        double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        store.ReadRows(
            filter,
            [&](const HistoryRecord& record) {
                // std::get throws std::bad_variant_access if a record other than an UplinkRow
                // arrives.
                read.push_back(std::get<UplinkRow>(record));
                return true;
            },
            error);
        queryMs = std::max(queryMs, MsSince(start));
        // Counts only the calling thread's processor time.
        queryCpuMs = std::max(queryCpuMs, (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu) * 1000.0);
        // rowsRead and bucketsRead keep the last run's counts, while the times keep the maximum.
        rowsRead = read.size();
        std::vector<SeriesBucket> buckets;
        start = Steady::now();
        cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        // 90 days over 1,000 columns gives 7,776,000 ms per bucket, about 8.6 reports each.
        store.ReadUplinkSeries(unit, UplinkField::Power, {kStart, periodEnd, kPlotColumns}, buckets,
                               error);
        plotMs = std::max(plotMs, MsSince(start));
        plotCpuMs = std::max(plotCpuMs, (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu) * 1000.0);
        bucketsRead = buckets.size();
    }

    // Live traffic into the full file, with a plot read every second as a window would.
    const auto steadyStart = Steady::now();
    // Live rows start one slot after the loaded period and are 1 ms apart, so they never overlap
    // the loaded rows.
    const HistoryTimeMs liveStart = periodEnd + kSlotMs;
    std::uint64_t live = 0;
    // Each 10 ms tick adds 20 rows with no pacing, so unlike AddPaced nothing waits for the queue.
    for (int tick = 1; tick <= kSteadySeconds * 100; ++tick) {
        for (int i = 0; i < kUplinksPerSecond / 100; ++i, ++live) {
            const auto unit = static_cast<std::uint32_t>(live % units);
            store.Add(Report(unit, liveStart + static_cast<HistoryTimeMs>(live), 0));
        }
        // Every hundredth tick (once a second), reads a power plot of the first unit over the
        // loaded 90 days.
        if (tick % 100 == 0) {
            std::vector<SeriesBucket> buckets;
            std::string error;
            store.ReadUplinkSeries(UnitId(1000), UplinkField::Power,
                                   {kStart, periodEnd, kPlotColumns}, buckets, error);
        }
        // Sleeping until a fixed deadline keeps a slow tick from delaying later ones; a tick that
        // overruns gets no sleep.
        std::this_thread::sleep_until(steadyStart + std::chrono::milliseconds(10 * tick));
    }
    store.Flush();
    // These counters belong to the reopened store and are read after the final Flush.
    const HistoryCounters counters = store.Counters();

    std::printf(
        "history: rows=%llu insert_per_s=%.0f query_ms=%.1f plot_ms=%.1f bytes_per_row=%.1f "
        "dropped=%llu\n",
        static_cast<unsigned long long>(rows), insertPerSecond, queryMs, plotMs, bytesPerRow,
        static_cast<unsigned long long>(counters.dropped));
    std::printf(
        "history-detail: units=%u rows_read=%zu buckets=%zu open_ms=%.0f file_mb=%.1f "
        "insert_per_cpu_s=%.0f query_cpu_ms=%.1f plot_cpu_ms=%.1f\n",
        units, rowsRead, bucketsRead, openMs,
        static_cast<double>(store.SizeBytes()) / (1024.0 * 1024.0), insertPerCpuSecond, queryCpuMs,
        plotCpuMs);
    opened.reset();
    if (ownFolder) {
        std::error_code ignored;
        // The error_code overload puts a failed removal into ignored instead of throwing.
        std::filesystem::remove_all(folder, ignored);
    }
    return 0;
}
