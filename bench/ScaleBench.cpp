// A city's registry: 100,000 units, each with its schedule file in Data/ as the console
// keeps them between runs. Prints the resident memory the records take beyond a fixed
// base, the time to make every record (what the console does when every unit is first
// heard, e.g. after a power cut), and the close with a few changed schedules.
//
//   bench_scale [units] [--load-all]
// --load-all adds a second run in which every unit's schedule is used before the close;
// its resident figure is the process's, as the first run's freed pages blur any growth.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "BenchScheduleFiles.h"
#include "device/BusLoraList.h"
#include "jobs/ScheduleFile.h"
#include "schedule/DefaultSchedule.h"

namespace {

using namespace nocturna;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultUnits = 100000;
// Schedules changed while the console runs, to be written at close.
constexpr int kChanged = 10;
constexpr std::size_t kChangedDay = 7;
constexpr double kBytesPerMb = 1024.0 * 1024.0;

DevEui Unit(int n) {
    return DevEui{1,
                  2,
                  3,
                  4,
                  static_cast<std::uint8_t>(n >> 24),
                  static_cast<std::uint8_t>(n >> 16),
                  static_cast<std::uint8_t>(n >> 8),
                  static_cast<std::uint8_t>(n)};
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

struct Figures {
    long growth = 0;
    long resident = 0;
    double startS = 0;
    double loadAllS = 0;
    double closeS = 0;
    std::size_t written = 0;
};

// One run of the console: every unit's record is made, optionally every schedule is used
// (as opening each unit's schedule would), a few schedules change, then the list is cleared.
Figures Run(const std::filesystem::path& folder, int units, bool loadAll, std::size_t changedDay) {
    Figures figures;
    BUS_LORA_LIST registry;
    const auto files = InstallScheduleFiles(registry, folder);
    const long base = ResidentBytes();
    const auto start = Clock::now();
    for (int n = 0; n < units; ++n) {
        registry.Add(Unit(n));
    }
    figures.startS = SecondsSince(start);
    if (loadAll) {
        const auto load = Clock::now();
        for (std::size_t i = 0; i < registry.Count(); ++i) {
            static_cast<void>(registry.Item(i)->Schedule().Day(0));
        }
        figures.loadAllS = SecondsSince(load);
    }
    figures.resident = ResidentBytes();
    figures.growth = figures.resident - base;
    for (int n = 0; n < kChanged; ++n) {
        BUS_LORA& unit = *registry.Item(static_cast<std::size_t>(n * (units / kChanged)));
        unit.EditSchedule().SetState(changedDay, DayState::WrittenToSend);
    }
    const auto close = Clock::now();
    registry.Clear();
    figures.closeS = SecondsSince(close);
    figures.written = files->FilesWritten();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int units = argc > 1 ? std::atoi(argv[1]) : kDefaultUnits;
    const bool loadAll = argc > 2 && std::string(argv[2]) == "--load-all";
    const auto folder = std::filesystem::temp_directory_path() /
                        ("nocturna-bench-scale-" + std::to_string(::getpid()));
    bench::WriteScheduleFiles(folder, units, Unit);
    const Figures plain = Run(folder, units, false, kChangedDay);
    // Another day, so the second close has changes of its own to write.
    const Figures loaded = loadAll ? Run(folder, units, true, kChangedDay + 1) : Figures{};
    std::filesystem::remove_all(folder);

    const auto perUnit = [units](long bytes) { return units > 0 ? bytes / units : 0L; };
    std::printf("scale: units=%d rss_mb=%.0f bytes_per_unit=%ld start_s=%.2f close_s=%.2f\n", units,
                static_cast<double>(plain.resident) / kBytesPerMb, perUnit(plain.growth),
                plain.startS, plain.closeS);
    std::printf(
        "scale detail: record_bytes=%zu schedule_bytes=%zu states_bytes=%zu changed=%d "
        "files_written=%zu\n",
        sizeof(BUS_LORA), sizeof(YearSchedule), sizeof(YearStates), kChanged, plain.written);
    if (loadAll) {
        std::printf(
            "scale all loaded: units=%d rss_mb=%.0f start_s=%.2f load_all_s=%.2f close_s=%.2f "
            "files_written=%zu\n",
            units, static_cast<double>(loaded.resident) / kBytesPerMb, loaded.startS,
            loaded.loadAllS, loaded.closeS, loaded.written);
    }
    return 0;
}
