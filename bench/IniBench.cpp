// Loads per-unit schedule files (366 day sections of six keys) and reads every key back,
// the way the console does when a unit's record is created.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage/IniFile.h"

namespace {

// Times how long the schedule store takes to open and fully read many identical schedule files.
// ScheduleFile builds one text, and main writes it as numbered .ini files in a temporary folder
// named after the process. Each file is then loaded with TFastIniFile and passed to ReadAll inside
// the timed loop. The folder is removed before the line is printed, and only loading and reading
// are timed, not writing.
constexpr int kDays = 366;
constexpr int kEntries = 5;
constexpr int kDefaultFiles = 500;

// Formats seconds of the day as HH:MM:SS followed by the level: 25260 with level 0 gives
// 07:01:00-0, and 86340 gives 23:59:00.
std::string EntryText(int seconds, int level) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d-%d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60, level);
    return buffer;
}

std::string ScheduleFile() {
    std::string text;
    for (int day = 0; day < kDays; ++day) {
        text += "[" + std::to_string(day) + "]\r\n";
        text += "R0=" + EntryText(7 * 3600 + day * 30, 0) + "\r\n";
        text += "R1=" + EntryText(17 * 3600 + day * 30, 255) + "\r\n";
        text += "R2=" + EntryText(86340, 0) + "\r\n";
        text += "R3=\r\nR4=\r\n";
        text += "T=" + std::to_string(day % 4) + "\r\n";
    }
    return text;
}

// Reads all keys; returns a checksum so the work cannot be optimised away.
std::size_t ReadAll(const nocturna::TFastIniFile& ini) {
    static const std::string kKeys[kEntries] = {"R0", "R1", "R2", "R3", "R4"};
    std::size_t sum = 0;
    for (int day = 0; day < kDays; ++day) {
        const std::string section = std::to_string(day);
        for (const std::string& key : kKeys) {
            // The values written are 10, 12 and 10 characters long, plus two empty ones, so a file
            // read back as written adds 32 per day here, and T adds day % 4.
            sum += ini.ReadString(section, key, "").size();
        }
        sum += static_cast<std::size_t>(ini.ReadInteger(section, "T", 0));
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : kDefaultFiles;
    const auto folder =
        std::filesystem::temp_directory_path() / ("nocturna-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string content = ScheduleFile();
    for (int i = 0; i < files; ++i) {
        // Binary mode keeps the \r\n line ends exactly as ScheduleFile built them.
        std::ofstream(folder / (std::to_string(i) + ".ini"), std::ios::binary) << content;
    }

    std::size_t checksum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < files; ++i) {
        const nocturna::TFastIniFile ini(folder / (std::to_string(i) + ".ini"));
        checksum += ReadAll(ini);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::filesystem::remove_all(folder);

    const double micros = std::chrono::duration<double, std::micro>(elapsed).count();
    std::printf("ini: files=%d us_per_file=%.1f bytes_per_file=%zu checksum=%zu\n", files,
                micros / files, content.size(), checksum);
    return 0;
}
