// Closing the console (or clearing the unit list) with many units: every record's schedule
// goes to its file only when it changed or has no file yet. Prints the files written and
// the time against rewriting every file, as the close did before.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "device/BusLoraList.h"
#include "jobs/ScheduleFile.h"

namespace {

using namespace nocturna;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultUnits = 10000;
constexpr int kChanged = 10;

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

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// One run of the console: every unit's record is made (its file loaded), a few schedules
// change, then the list is cleared. Returns the files written.
std::size_t Run(const std::filesystem::path& folder, int units, int changed, double& closeMs) {
    BUS_LORA_LIST registry;
    const auto files = InstallScheduleFiles(registry, folder);
    for (int n = 0; n < units; ++n) {
        registry.Add(Unit(n));
    }
    for (int n = 0; n < changed; ++n) {
        registry.Item(static_cast<std::size_t>(n * (units / changed)))
            ->EditSchedule()
            .SetState(7, DayState::WrittenToSend);
    }
    const auto start = Clock::now();
    registry.Clear();
    closeMs = MsSince(start);
    return files->FilesWritten();
}

}  // namespace

int main(int argc, char** argv) {
    const int units = argc > 1 ? std::atoi(argv[1]) : kDefaultUnits;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("nocturna-bench-close-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    double firstMs = 0;
    const std::size_t created = Run(folder, units, 0, firstMs);  // no files yet: all written
    double closeMs = 0;
    const std::size_t written = Run(folder, units, kChanged, closeMs);

    // The former close: every file rewritten.
    BUS_LORA_LIST everyFile;
    for (int n = 0; n < units; ++n) {
        everyFile.Add(Unit(n));
    }
    const auto start = Clock::now();
    for (std::size_t i = 0; i < everyFile.Count(); ++i) {
        SaveSchedule(*everyFile.Item(i), folder);
    }
    const double allMs = MsSince(start);
    std::filesystem::remove_all(folder);

    std::printf(
        "schedule close: units=%d first_close_written=%zu first_close_ms=%.0f changed=%d "
        "written=%zu close_ms=%.0f rewrite_all_ms=%.0f peak_rss_mb=%ld\n",
        units, created, firstMs, kChanged, written, closeMs, allMs, PeakRssMb());
    return 0;
}
