/*
 * Loads the data folder's alarm file and writes it as CSV to out, using the clock for the current
 * time. It then returns an exit code. If loading fails, it prints the path to err and returns 2
 * without writing to out. Otherwise it returns 1 if any alarm is active and 0 if none is, which
 * includes an empty file.
 */
#include "app/ListAlarms.h"

#include <algorithm>

#include "alarms/AlarmFile.h"

namespace nocturna::app {

int ListAlarms(const std::filesystem::path& dataFolder, const Clock& clock, std::FILE* out,
               std::FILE* err) {
    const std::filesystem::path file = dataFolder / kAlarmFileName;
    const auto alarms = LoadAlarmFile(file);
    if (!alarms) {
        std::fprintf(err, "nocturna: cannot read %s\n", file.c_str());
        return 2;
    }
    const std::string csv = AlarmListCsv(*alarms, PcLocalSeconds(clock));
    std::fwrite(csv.data(), 1, csv.size(), out);
    std::fflush(out);
    const bool active =
        std::any_of(alarms->begin(), alarms->end(), [](const Alarm& a) { return a.IsActive(); });
    return active ? 1 : 0;
}

}  // namespace nocturna::app
