// A full evaluation of every alarm rule over a large site, and one unit's rules per uplink.
// Prints "alarms: units=10000 evaluate_ms=N" (the median of several full evaluations).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "alarms/AlarmCentre.h"
#include "storage/ManualClock.h"

namespace nocturna {
namespace {

constexpr unsigned kUnits = 10000;
constexpr unsigned kStations = 100;
constexpr unsigned kMetersPerStation = 2;
// One unit in twenty has a fault, so the book holds active alarms as a bad night would.
constexpr unsigned kFaultEvery = 20;
constexpr int kRuns = 10;
constexpr std::int64_t kStart = 1'797'541'200;  // 17 December 2026, 21:00

using Steady = std::chrono::steady_clock;

double MillisecondsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

std::string Hex16(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

int Run() {
    ManualClock clock;
    clock.SetUtcSeconds(kStart);
    clock.SetLocal({2026, 12, 17, 21, 0, 0, 0});
    BUS_LORA_LIST units;
    LORA_BASE_STATION_LIST stations(LORA_BASE_STATION_LIST::Context{{}, nullptr, nullptr, clock});
    for (unsigned i = 0; i < kUnits; ++i) {
        BUS_LORA& unit = units.Add(DevEuiFromText(Hex16(0x0000000100000000ULL + i + 1)));
        unit.lastPacketTime = kStart;
        unit.pcTimeAtReport = kStart;
        unit.unitTime.Set(static_cast<std::uint32_t>(kStart));
        unit.mode.Set(0);
        unit.dimming.Set(100);
        unit.power.Set(i % kFaultEvery == 0 ? 60 : 800);
        unit.voltage.Set(i % kFaultEvery == 1 ? 180 : 230);
        unit.climate.Set({400, 10130, 8000});
    }
    for (unsigned s = 0; s < kStations; ++s) {
        const std::string prefix = "lbs/" + Hex16(0x0102030400000000ULL + s) + "/";
        stations.ParseMessage(prefix + "QLT", "1");
        for (unsigned m = 0; m < kMetersPerStation; ++m) {
            stations.ParseMessage(prefix + "em/SN-" + std::to_string(m) + "/QLT",
                                  m == 0 ? "1" : "0");
        }
    }
    AlarmCentre centre(AlarmCentre::Context{units, stations, clock, {}, nullptr});
    std::vector<double> runs;
    for (int run = 0; run < kRuns; ++run) {
        clock.SetUtcSeconds(kStart + run);
        const auto start = Steady::now();
        centre.Monitor().Evaluate();
        runs.push_back(MillisecondsSince(start));
    }
    // The median: the machine's other work shows in single runs, not in the middle one.
    std::sort(runs.begin(), runs.end());
    const double median = runs[runs.size() / 2];
    const double fastest = runs.front();
    const auto start = Steady::now();
    for (unsigned i = 0; i < kUnits; ++i) {
        centre.UnitReported(*units.Item(i));
    }
    const double perUplinkUs = MillisecondsSince(start) * 1000.0 / kUnits;
    std::printf("alarms: units=%u evaluate_ms=%.1f\n", kUnits, median);
    std::printf("alarms-runs: fastest_ms=%.1f slowest_ms=%.1f\n", fastest, runs.back());
    std::printf("alarms-uplink: per_uplink_us=%.2f active=%zu\n", perUplinkUs,
                centre.Book().ActiveCount());
    return centre.Book().ActiveCount() == 0 ? 1 : 0;
}

}  // namespace
}  // namespace nocturna

int main() {
    return nocturna::Run();
}
