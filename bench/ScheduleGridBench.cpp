// The schedule windows' grid work without a screen, on a full year: opening a unit's editor
// (every row from the stored schedule), writing every row, the CSV file out and in, the C
// export, shifting all ten columns, and a relay's grid filled, taken and exported. Prints
// the time of each per run.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "device/BusLoraList.h"
#include "device/JobHooks.h"
#include "jobs/ScheduleStorage.h"
#include "lbs/LbsSchedule.h"
#include "views/schedule/ColumnTools.h"
#include "views/schedule/RelayScheduleText.h"
#include "views/schedule/ScheduleCsv.h"
#include "views/schedule/UnitScheduleEditing.h"
#include "views/schedule/UnitScheduleText.h"

namespace {

using namespace nocturna;
using namespace nocturna::views;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultRuns = 200;
constexpr int kYear = 2024;
const DevEui kUnit{1, 2, 3, 4, 0, 0, 0x30, 0x39};

// Jobs are not the subject here: the answers go nowhere.
class NoJobs final : public JobHooks {
  public:
    void OnModeReport(const DevEui&, std::int32_t, std::int32_t) override {}
    void OnStateReport(const DevEui&) override {}
    void OnScheduleDay(const DevEui&, std::uint16_t, const DayRecord&) override {}
    void OnUpdateAck(const DevEui&, std::uint16_t, bool, std::uint32_t) override {}
    void OnChecksumReply(const DevEui&, std::uint16_t, std::uint16_t, std::uint32_t) override {}
};

// Microseconds per run of the work; `sink` keeps the results from being optimised away.
double MicrosecondsPerRun(int runs, const std::function<std::size_t()>& work, std::size_t& sink) {
    const auto start = Clock::now();
    for (int run = 0; run < runs; ++run) {
        sink += work();
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    BUS_LORA_LIST registry;
    registry.Add(kUnit);
    NoJobs jobs;
    ScheduleStorage storage(jobs);
    UnitScheduleEditing editing(registry, storage, kUnit, kYear);
    editing.RefreshAll();
    const std::string csv = ScheduleCsvText(editing.Grid());
    std::size_t sink = 0;

    const double open = MicrosecondsPerRun(
        runs,
        [&] {
            UnitScheduleEditing opened(registry, storage, kUnit, kYear);
            opened.RefreshAll();
            return opened.Grid().Cell(kLastDayRow, kFirstEntryColumn).size();
        },
        sink);
    const double write = MicrosecondsPerRun(
        runs,
        [&] {
            return editing.StoreRows({kFirstDayRow, kLastDayRow}).size() + 1;
        },
        sink);
    const double csvOutIn = MicrosecondsPerRun(
        runs,
        [&] {
            const std::string text = ScheduleCsvText(editing.Grid());
            ReadUnitCsv(editing.Grid(), csv);
            return text.size();
        },
        sink);
    const double cExport = MicrosecondsPerRun(
        runs, [&] { return ExportC(editing.Grid().DayRows()).size(); }, sink);
    const double shift = MicrosecondsPerRun(
        runs,
        [&] {
            std::size_t changed = 0;
            for (int column = kFirstEntryColumn; column <= kLastEntryColumn; column += 2) {
                changed += static_cast<std::size_t>(ShiftTimeColumn(editing.Grid(), column, 60));
                changed += ShiftValueColumn(editing.Grid(), column + 1, 1) ? 1 : 0;
            }
            return changed;
        },
        sink);
    ScheduleGrid relayGrid(kStateHeader, kYear);
    RelaySchedule relay = DefaultRelaySchedule();
    const double relayWork = MicrosecondsPerRun(
        runs,
        [&] {
            FillRelayGrid(relayGrid, relay);
            relayGrid.SetCell(kFirstDayRow, kFirstEntryColumn, "07:00:00");  // one day changes
            const TakeResult taken = TakeRelayGrid(relayGrid, relay);
            return RelayCText(relayGrid).size() + (taken.changed ? 1 : 0);
        },
        sink);

    std::printf(
        "schedule grid, 366 days, %d runs: open editor %.0f us, write all rows %.0f us, CSV "
        "out+in %.0f us, C export %.0f us, shift 10 columns %.0f us, relay fill+take+C %.0f us "
        "(check %zu)\n",
        runs, open, write, csvOutIn, cExport, shift, relayWork, sink);
    return 0;
}
