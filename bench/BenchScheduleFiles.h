#pragma once

// A city's Data/ folder: every unit's schedule file as the console keeps them between runs.
// One unit's file is written by the console itself and copied for every unit: writing
// 100,000 files through the ini writer would take longer than the figures measured.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "device/BusLora.h"
#include "jobs/ScheduleFile.h"
#include "schedule/DefaultSchedule.h"

namespace nocturna::bench {

// Units whose files hold a schedule read back from the unit rather than the default.
inline constexpr int kReadBackEvery = 100;

inline std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of `units` units named by `unitOf(n)`, every kReadBackEvery-th read back.
template <typename UnitOf>
void WriteScheduleFiles(const std::filesystem::path& folder, int units, UnitOf&& unitOf) {
    const std::filesystem::path sample = folder / "sample";
    BUS_LORA unit;
    unit.devEui = unitOf(0);
    SaveSchedule(unit, sample);
    const std::string defaultText = FileText(ScheduleFilePath(sample, unit.devEui));
    unit.ResetSchedule();
    for (int day = 0; day < kDaysPerYear; ++day) {
        unit.EditSchedule().SetState(static_cast<std::size_t>(day), DayState::ReadFromUnit);
    }
    SaveSchedule(unit, sample);
    const std::string readBackText = FileText(ScheduleFilePath(sample, unit.devEui));
    std::filesystem::remove_all(sample);
    std::filesystem::create_directories(ScheduleFolder(folder));
    for (int n = 0; n < units; ++n) {
        std::ofstream out(ScheduleFilePath(folder, unitOf(n)), std::ios::binary);
        out << (n % kReadBackEvery == 0 ? readBackText : defaultText);
    }
}

}  // namespace nocturna::bench
