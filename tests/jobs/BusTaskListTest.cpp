/*
 * Checks the bus job queue BUS_TASK_LIST through JobFixture. Jobs are added through tasks, time is
 * moved by Process or ProcessAt, and downlinks are recorded by publisher. Uplinks and reports from
 * a unit complete jobs, and each job's panel is logged in area in creation order. The tests cover
 * attempts and timeouts, which mode reports complete which control jobs, the order in which
 * schedule days are taken, stop and start, deleting finished jobs, status and header texts, and
 * defaults read from the settings store. Most tests use one known unit and one other unit.
 */
#include "jobs/BusTaskList.h"

#include <gtest/gtest.h>

#include "JobFixture.h"
#include "schedule/DefaultSchedule.h"
#include "storage/SettingsCatalogue.h"

namespace nocturna {
namespace {

using testing::JobFixture;

class JobQueueTest : public JobFixture {
  protected:
    // The unit is known to the console but nothing answers for it.
    JobQueueTest() { Uplink(kUnitText, std::vector<std::uint8_t>{0x06, 0x07, 0x01}); }

    // Panels are indexed by the order their jobs were created, and stay in the log after a
    // deletion so tests can check alive.
    const testing::RecordingJobArea::PanelLog& PanelOf(std::size_t creation) const {
        return area.panels.at(creation);
    }
    // Counts every message published since the fixture began, not only those of the job under
    // test.
    std::size_t Sent() const { return publisher.published.size(); }
};

// One job kind, the statuses expected after its first and third attempts, and the first payload
// byte every attempt must carry.
struct RetryCase {
    const char* name;
    JobKind kind;
    const char* firstStatus;
    const char* thirdStatus;
    std::uint8_t command;
};

class AttemptsTest : public JobQueueTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(AttemptsTest, ThreeAttemptsOfTenSecondsFailAtThirtySeconds) {
    const RetryCase& row = GetParam();
    // Day 9 shows as 10 in the status, which names day + 1, as the header cases below do.
    BUS_TASK& job = tasks.AddJob(Eui(kUnitText), row.kind);
    job.day = 9;
    job.endDay = 10;
    job.mode = 2;
    job.dimming = 200;
    job.attempts = 3;
    job.timeout = 10000;
    const std::size_t before = Sent();

    const std::uint64_t start = 100000;
    // Attempts go out at start, start + 10000 and start + 20000. The job fails only once the third
    // attempt has waited its full 10000 ms, at start + 30000, and not a millisecond earlier.
    ProcessAt(start);
    EXPECT_EQ(job.Status(), row.firstStatus);
    ProcessAt(start + 9999);
    EXPECT_EQ(Sent() - before, 1u) << "nothing before the timeout";
    ProcessAt(start + 10000);
    ProcessAt(start + 20000);
    EXPECT_EQ(job.Status(), row.thirdStatus);
    EXPECT_EQ(job.State(), JobState::Running);
    ProcessAt(start + 29999);
    EXPECT_EQ(job.State(), JobState::Running);
    ProcessAt(start + 30000);
    EXPECT_EQ(job.State(), JobState::Failed);
    EXPECT_EQ(job.Status(), "Ошибка выполнения!");
    EXPECT_EQ(PanelOf(0).icons.back(), JobState::Failed);

    const auto downlinks = Downlinks();
    // The first byte of every attempt is the kind's command.
    ASSERT_EQ(downlinks.size() - before, 3u) << "sent at 0 s, 10 s and 20 s only";
    for (std::size_t i = before; i < downlinks.size(); ++i) {
        EXPECT_EQ(downlinks[i].payload.at(0), row.command);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AttemptsTest,
    ::testing::Values(RetryCase{"read", JobKind::ReadSchedule, "Послан запрос. День 10 Попытка 1",
                                "Послан запрос. День 10 Попытка 3", 'F'},
                      RetryCase{"write", JobKind::WriteSchedule,
                                "Послана запись. День 10 Попытка 1",
                                "Послана запись. День 10 Попытка 3", 'G'},
                      RetryCase{"control", JobKind::Control,
                                "Послано управление: Dimm=200 Попытка 1",
                                "Послано управление: Dimm=200 Попытка 3", 'B'},
                      RetryCase{"query", JobKind::Query, "Послан запрос: Попытка 1",
                                "Послан запрос: Попытка 3", 'E'}),
    [](const auto& row) { return std::string(row.param.name); });

// Mode 0 has no dimming in its status, leaving two spaces, and its downlink is a single byte. Mode
// 1 shows Dimm=100, and its downlink carries 100, 10 and 40 from the control values.
TEST_F(JobQueueTest, ControlStatusNamesTheDimmingOnlyWhereTheModeHasOne) {
    BUS_TASK& schedule = tasks.AddControlJob(Eui(kUnitText), {0, 255, 0, 0, 0});
    BUS_TASK& photosensor = tasks.AddControlJob(Eui(kUnitText), {1, 100, 0, 10, 40});
    tasks.Process();
    EXPECT_EQ(schedule.Status(), "Послано управление:  Попытка 1");
    EXPECT_EQ(photosensor.Status(), "Послано управление: Dimm=100 Попытка 1");
    const auto downlinks = Downlinks();
    EXPECT_EQ(downlinks.at(0).payload, (std::vector<std::uint8_t>{'A'}));
    EXPECT_EQ(downlinks.at(1).payload, (std::vector<std::uint8_t>{'D', 100, 10, 40, 0, 0}));
}

// A control job's mode and dimming, a reported mode and dimming (-1 for a dimming not reported),
// and whether the report completes the job.
struct ModeReportCase {
    const char* name;
    std::int32_t jobMode;
    std::uint8_t jobDimming;
    std::int32_t reportedMode;
    std::int32_t reportedDimming;
    bool completes;
};

class ModeMatchTest : public JobQueueTest, public ::testing::WithParamInterface<ModeReportCase> {};

TEST_P(ModeMatchTest, ReportCompletesOnlyAMatchingControlJob) {
    const ModeReportCase& row = GetParam();
    BUS_TASK& job = tasks.AddControlJob(Eui(kUnitText), {row.jobMode, row.jobDimming, 0, 0, 0});
    // A report from the other unit must leave this unit's job untouched.
    tasks.OnModeReport(Eui(kOtherUnitText), row.reportedMode, row.reportedDimming);
    ASSERT_EQ(tasks.Count(), 1u) << "another unit's report";
    tasks.OnModeReport(Eui(kUnitText), row.reportedMode, row.reportedDimming);
    // Completion deletes the job at once, since deleting done jobs is on by default, and its panel
    // ends with the success text and a Done icon.
    if (row.completes) {
        EXPECT_EQ(tasks.Count(), 0u) << "done and deleted";
        EXPECT_EQ(PanelOf(0).Status(), "УСПЕШНО !");
        EXPECT_EQ(PanelOf(0).icons.back(), JobState::Done);
        EXPECT_FALSE(PanelOf(0).alive);
    } else {
        ASSERT_EQ(tasks.Count(), 1u);
        EXPECT_EQ(job.State(), JobState::Waiting);
    }
}

// The mode must always match. In mode 2 the dimming must match too when it is known, so manual 128
// stays waiting on 255 but completes on -1 or 128. Modes 0 and 1 complete whatever dimming is
// reported.
INSTANTIATE_TEST_SUITE_P(
    Reports, ModeMatchTest,
    ::testing::Values(ModeReportCase{"manual128_by_255", 2, 128, 2, 255, false},
                      ModeReportCase{"manual128_by_unknown_dimming", 2, 128, 2, -1, true},
                      ModeReportCase{"manual128_by_128", 2, 128, 2, 128, true},
                      ModeReportCase{"manual_by_photosensor", 2, 128, 1, -1, false},
                      ModeReportCase{"photosensor_any_dimming", 1, 100, 1, 7, true},
                      ModeReportCase{"schedule_by_schedule", 0, 0, 0, 255, true},
                      ModeReportCase{"schedule_by_manual", 0, 0, 2, 0, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(JobQueueTest, ReportsThroughTheRouterCarryTheUnitsDimming) {
    BUS_TASK& dimmed = tasks.AddControlJob(Eui(kUnitText), {2, 128, 60, 0, 0});
    Uplink(kUnitText, std::vector<std::uint8_t>{0x01, 0x02, 0x02, 0xFF});
    EXPECT_EQ(dimmed.State(), JobState::Waiting) << "mode 2 at 255 is not mode 2 at 128";

    // A unit whose dimming was never received completes on its mode alone.
    tasks.AddControlJob(Eui(kOtherUnitText), {2, 128, 60, 0, 0});
    Uplink(kOtherUnitText, std::vector<std::uint8_t>{0x01, 0x02});
    EXPECT_EQ(tasks.Count(), 1u);
    EXPECT_EQ(tasks.Item(0), &dimmed);
}

TEST_F(JobQueueTest, QueryJobsCompleteOnAnyModeReportInAnyState) {
    // With a single attempt, one timeout after the send turns the job Failed.
    BUS_TASK& failed = tasks.AddQueryJob(Eui(kUnitText));
    failed.attempts = 1;
    tasks.Process();
    ProcessAt(clock.TickMs() + failed.timeout);
    ASSERT_EQ(failed.State(), JobState::Failed);
    tasks.AddQueryJob(Eui(kUnitText));
    tasks.AddQueryJob(Eui(kOtherUnitText));
    Uplink(kUnitText, std::vector<std::uint8_t>{0x08, 0x20});
    EXPECT_EQ(tasks.Count(), 3u) << "an uplink without a mode item answers nothing";
    // A mode report completes both query jobs of this unit, the failed one too, and deletes them;
    // only the other unit's job remains.
    Uplink(kUnitText, std::vector<std::uint8_t>{0x01, 0x00});
    ASSERT_EQ(tasks.Count(), 1u);
    EXPECT_EQ(tasks.Item(0)->devEui, Eui(kOtherUnitText));
}

TEST_F(JobQueueTest, ScheduleScanStopsAtTheFirstRunningJobOfTheUnit) {
    AddUnit(kUnitText);
    units.clear();  // the unit stays silent; the test delivers its days by hand
    BUS_TASK* range = schedules.ReadDays(Record(), 10, 12);
    BUS_TASK* later = schedules.ReadDays(Record(), 11, 11);
    ASSERT_NE(range, nullptr);
    ASSERT_NE(later, nullptr);
    tasks.Process();
    const std::size_t before = Sent();

    const auto dayItem = [](std::uint16_t day) {
        std::vector<std::uint8_t> item{0x07, static_cast<std::uint8_t>(day), 0x00};
        const auto bytes = DefaultDay(day).ToBytes();
        item.insert(item.end(), bytes.begin(), bytes.end());
        return item;
    };
    // Day 11 arrives while the first job is on day 10. No job moves and nothing is sent, but the
    // day is still stored in the record.
    Uplink(kUnitText, dayItem(11));
    EXPECT_EQ(range->day, 10) << "the first job waits for day 10";
    EXPECT_EQ(later->day, 11) << "and no later job of the unit is looked at";
    EXPECT_EQ(Sent(), before);
    EXPECT_EQ(Record().Schedule().State(11), DayState::ReadFromUnit) << "the day is still kept";

    // Day 10 moves the range on to day 11 with a fresh attempt count; the status names day + 1,
    // hence 12.
    Uplink(kUnitText, dayItem(10));
    EXPECT_EQ(range->day, 11);
    EXPECT_EQ(range->attempt, 1u);
    EXPECT_EQ(range->Status(), "Послан запрос. День 12 Попытка 1");
    Uplink(kUnitText, dayItem(11));
    Uplink(kUnitText, dayItem(12));
    ASSERT_EQ(tasks.Count(), 1u) << "the range is done and deleted";
    EXPECT_EQ(tasks.Item(0), later);
    // Only now does the later job, waiting on day 11, get its day and finish.
    Uplink(kUnitText, dayItem(11));
    EXPECT_EQ(tasks.Count(), 0u);
}

TEST_F(JobQueueTest, StoppedJobResendsAtOnceWithTheNextAttempt) {
    BUS_TASK& job = tasks.AddQueryJob(Eui(kUnitText));
    // A new job offers both stop and start; once it has sent, start is no longer offered.
    EXPECT_TRUE(BUS_TASK_LIST::IsStopOffered(job));
    EXPECT_TRUE(BUS_TASK_LIST::IsStartOffered(job));
    ProcessAt(10000);
    ASSERT_EQ(Sent(), 1u);
    EXPECT_FALSE(BUS_TASK_LIST::IsStartOffered(job));

    tasks.Stop(job);
    EXPECT_EQ(job.State(), JobState::Stopped);
    EXPECT_EQ(job.Status(), "Остановлено...");
    EXPECT_FALSE(BUS_TASK_LIST::IsStopOffered(job));
    // Three timeouts pass while the job is stopped, and nothing is sent.
    ProcessAt(10000 + 3 * job.timeout);
    EXPECT_EQ(Sent(), 1u) << "a stopped job sends nothing";

    tasks.StartNow(job);
    EXPECT_EQ(job.State(), JobState::Running);
    EXPECT_EQ(Sent(), 1u);
    // StartNow only sets the job Running. The next Process resends at once because the timeout ran
    // out meanwhile, and the attempt count goes on from 1 to 2.
    tasks.Process();
    EXPECT_EQ(Sent(), 2u) << "the timeout passed while stopped";
    EXPECT_EQ(job.Status(), "Послан запрос: Попытка 2");
}

TEST_F(JobQueueTest, StopToggledTwiceAndStartOnAWaitingJob) {
    BUS_TASK& waiting = tasks.AddQueryJob(Eui(kUnitText));
    // Stop holds a waiting job back from Process; a second Stop toggles it back to Waiting.
    tasks.Stop(waiting);
    tasks.Process();
    EXPECT_EQ(Sent(), 0u);
    tasks.Stop(waiting);
    EXPECT_EQ(waiting.State(), JobState::Waiting);
    EXPECT_EQ(waiting.Status(), "Ожидание");
    // StartNow sends at once, and the unit's state report then completes and deletes the job.
    tasks.StartNow(waiting);
    EXPECT_EQ(waiting.State(), JobState::Running) << "started at once, not at the next tick";
    EXPECT_EQ(Sent(), 1u);
    tasks.OnStateReport(Eui(kUnitText));
    EXPECT_EQ(tasks.Count(), 0u);
}

TEST_F(JobQueueTest, FinishedJobsCleanUpByTheOption) {
    EXPECT_TRUE(tasks.DeletesDoneJobs()) << "on by default";
    BUS_TASK& failing = tasks.AddQueryJob(Eui(kOtherUnitText));
    // The other unit's job has one attempt and fails after one timeout; the state report completes
    // only this unit's job.
    failing.attempts = 1;
    tasks.AddQueryJob(Eui(kUnitText));
    tasks.Process();
    ProcessAt(clock.TickMs() + failing.timeout);
    ASSERT_EQ(failing.State(), JobState::Failed);
    tasks.OnStateReport(Eui(kUnitText));
    ASSERT_EQ(tasks.Count(), 1u) << "the done job went at once, the failed one stays";
    EXPECT_EQ(tasks.Item(0), &failing);

    // Toggling also writes the option to the settings store.
    tasks.ToggleDeleteDone();
    EXPECT_FALSE(Read(store, settings::kDeleteTask));
    tasks.AddQueryJob(Eui(kUnitText));
    tasks.OnStateReport(Eui(kUnitText));
    EXPECT_EQ(tasks.Count(), 2u) << "kept while the option is off";
    // Turning the option back on removes done jobs immediately; failed ones stay until
    // DeleteFinished.
    tasks.ToggleDeleteDone();
    EXPECT_TRUE(Read(store, settings::kDeleteTask));
    EXPECT_EQ(tasks.Count(), 1u) << "switching it on deletes the done jobs at once";
    tasks.DeleteFinished();
    EXPECT_EQ(tasks.Count(), 0u);
}

TEST_F(JobQueueTest, DeletionCommandsAndPanels) {
    // Automatic deletion is switched off here, so the done job stays until DeleteDone.
    tasks.ToggleDeleteDone();
    BUS_TASK& first = tasks.AddQueryJob(Eui(kUnitText));
    BUS_TASK& second = tasks.AddQueryJob(Eui(kOtherUnitText));
    tasks.AddControlJob(Eui(kUnitText), {0, 0, 0, 0, 0});
    // Each new job restacks the panels in queue order.
    EXPECT_EQ(area.restacks.back(), (std::vector<std::size_t>{0, 1, 2}));
    tasks.OnStateReport(Eui(kUnitText));
    EXPECT_EQ(first.State(), JobState::Done);
    tasks.DeleteDone();
    EXPECT_FALSE(area.panels[0].alive);
    EXPECT_TRUE(area.panels[1].alive);
    tasks.Delete(second);
    EXPECT_FALSE(area.panels[1].alive);
    ASSERT_EQ(tasks.Count(), 1u);
    tasks.Clear();
    EXPECT_EQ(tasks.Count(), 0u);
    EXPECT_FALSE(area.panels[2].alive);
}

TEST_F(JobQueueTest, AnswersArrivingWhileTheQueueIsWalkedAreSafe) {
    AddUnit(kUnitText);
    AddUnit(kOtherUnitText);
    // The publisher hands every downlink straight to Exchange, so answers arrive while Process is
    // still walking the queue and delete jobs in the middle of the walk.
    publisher.loopback = [this] { Exchange(); };
    tasks.AddQueryJob(Eui(kUnitText));
    tasks.AddQueryJob(Eui(kOtherUnitText));
    EXPECT_EQ(tasks.Count(), 2u);
    tasks.Process();
    EXPECT_EQ(tasks.Count(), 0u) << "both answered and deleted within one walk";
    EXPECT_EQ(Sent(), 2u);
    EXPECT_FALSE(area.panels[0].alive);
    EXPECT_FALSE(area.panels[1].alive);
}

TEST_F(JobQueueTest, WriteFailsForAnInvalidDayOrAMissingUnit) {
    // An empty DayRecord on day 3 cannot be written. The second job targets a unit that has no
    // uplink in the fixture.
    Record().EditSchedule().SetDay(3, DayRecord{});
    BUS_TASK* invalid = schedules.WriteDays(Record(), 3, 3);
    BUS_TASK& unknownUnit = tasks.AddJob(Eui(kOtherUnitText), JobKind::WriteSchedule);
    unknownUnit.endDay = 1;
    tasks.Process();
    EXPECT_EQ(invalid->State(), JobState::Failed);
    EXPECT_EQ(unknownUnit.State(), JobState::Failed);
    EXPECT_EQ(Sent(), 0u);

    // A range whose second day is invalid fails when it gets there.
    Record().EditSchedule().SetDay(6, DayRecord{});
    // Day 5 is sent. Once the unit confirms it, day 6 is found invalid and the job fails without
    // sending that day.
    BUS_TASK* range = schedules.WriteDays(Record(), 5, 6);
    tasks.Process();
    ASSERT_EQ(Sent(), 1u);
    tasks.OnScheduleDay(Eui(kUnitText), 5, Record().Schedule().Day(5));
    EXPECT_EQ(range->State(), JobState::Failed);
    EXPECT_EQ(Sent(), 1u);
}

TEST_F(JobQueueTest, UnknownKindFailsWhenStarted) {
    // A kind value outside the known ones becomes JobKind::Unknown.
    BUS_TASK& job = tasks.AddJob(Eui(kUnitText), 9u);
    EXPECT_EQ(job.kind, JobKind::Unknown);
    tasks.Describe(job);
    EXPECT_EQ(job.Header(), "12345: Неизвестно...");
    tasks.Process();
    EXPECT_EQ(job.State(), JobState::Failed);
    EXPECT_EQ(Sent(), 0u);
}

TEST_F(JobQueueTest, NewJobsTakeTheTaskDefaults) {
    // The defaults are 50 attempts, 10000 ms for a query and 30000 ms for a control job.
    EXPECT_EQ(tasks.AddQueryJob(Eui(kUnitText)).attempts, 50u);
    EXPECT_EQ(tasks.AddQueryJob(Eui(kUnitText)).timeout, 10000u);
    EXPECT_EQ(tasks.AddControlJob(Eui(kUnitText), {}).timeout, 30000u);
    // Changing TASK Att, Timeout and TimeoutCtrl in the settings store affects only jobs added
    // afterwards.
    store.WriteInteger("TASK", "Att", 12);
    store.WriteInteger("TASK", "Timeout", 4000);
    store.WriteInteger("TASK", "TimeoutCtrl", 8000);
    const BUS_TASK& query = tasks.AddQueryJob(Eui(kUnitText));
    EXPECT_EQ(query.attempts, 12u);
    EXPECT_EQ(query.timeout, 4000u);
    EXPECT_EQ(tasks.AddControlJob(Eui(kUnitText), {}).timeout, 8000u);
    EXPECT_EQ(tasks.Item(0)->attempts, 50u) << "existing jobs keep theirs";
}

TEST_F(JobQueueTest, NewJobShowsItsWaitingStateAndHeader) {
    tasks.AddQueryJob(Eui(kUnitText));
    EXPECT_EQ(PanelOf(0).header, "12345: Запрос состояния");
    EXPECT_EQ(PanelOf(0).Status(), "Ожидание");
    EXPECT_EQ(PanelOf(0).icons, std::vector<JobState>{JobState::Waiting});
}

struct HeaderCase {
    const char* name;
    JobKind kind;
    std::uint16_t day;
    std::uint16_t endDay;
    std::int32_t mode;
    std::uint8_t dimming;
    const char* header;
};

class HeaderTest : public JobQueueTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTest, DescribeNamesTheUnitKindAndCoverage) {
    const HeaderCase& row = GetParam();
    BUS_TASK& job = tasks.AddJob(Eui(kUnitText), row.kind);
    job.day = row.day;
    job.endDay = row.endDay;
    job.mode = row.mode;
    job.dimming = row.dimming;
    // levelOn and levelOff appear only in the photosensor header. In mode 2, dimming 1 reads as on
    // and 0 as off. A day range runs from day + 1 to endDay, so 9 and 12 show as 10...12.
    job.levelOn = 10;
    job.levelOff = 40;
    tasks.Describe(job);
    EXPECT_EQ(job.Header(), row.header);
    EXPECT_EQ(PanelOf(0).header, row.header);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HeaderTest,
    ::testing::Values(
        HeaderCase{"one_day", JobKind::ReadSchedule, 0, 1, 0, 0,
                   "12345: Чтение расписания (День 1)"},
        HeaderCase{"days", JobKind::WriteSchedule, 9, 12, 0, 0,
                   "12345: Запись расписания (Дни 10...12)"},
        HeaderCase{"update", JobKind::FirmwareUpdate, 0, 0, 0, 0,
                   "12345: Обновление ПО (Всего байтов: 0)"},
        HeaderCase{"schedule", JobKind::Control, 0, 0, 0, 0, "12345: Управление (Расписание)"},
        HeaderCase{"photosensor", JobKind::Control, 0, 0, 1, 0,
                   "12345: Управление (Фотодатчик 10/40)"},
        HeaderCase{"on", JobKind::Control, 0, 0, 2, 1, "12345: Управление (Включение)"},
        HeaderCase{"off", JobKind::Control, 0, 0, 2, 0, "12345: Управление (Выключение)"},
        HeaderCase{"query", JobKind::Query, 0, 0, 0, 0, "12345: Запрос состояния"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace nocturna
