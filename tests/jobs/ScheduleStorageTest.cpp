/*
 * Exercises schedule transfer between the console and a unit, and the schedule files kept for each
 * unit between runs. ScheduleTransferTest drives the real job queue, router and decoder through
 * JobFixture with one simulated unit: ScheduleStorage queues read and write jobs, timer steps send
 * the downlinks, and uplinked day items update the unit's record and the editors. ScheduleFileTest
 * and ScheduleRestartTest work on the files. InstallScheduleFiles hooks a registry so that a
 * record's file is read when its schedule is first used and written when the record is deleted or
 * cleared, if it changed or is missing.
 */
#include "jobs/ScheduleStorage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "JobFixture.h"
#include "jobs/ScheduleFile.h"
#include "schedule/DefaultSchedule.h"
#include "schedule/UnitSchedule.h"

namespace nocturna {
namespace {

using testing::JobFixture;

// 18:00 full on, 22:30 half, 23:59 off: a record the default schedule never holds.
DayRecord EveningRecord(std::uint8_t halfLevel) {
    // Times count 1800 per hour, so 22*1800+900 is 22:30 and 23*1800+59*30 is 23:59; the later
    // entries stay empty.
    DayRecord record;
    record.entries[0] = {18 * 1800, 255};
    record.entries[1] = {22 * 1800 + 900, halfLevel};
    record.entries[2] = {23 * 1800 + 59 * 30, 0};
    return record;
}

// Builds an uplink day item: a leading 0x07 byte, then the day number low byte first (365 gives
// 0x6D, 0x01), then the record's bytes.
std::vector<std::uint8_t> DayItem(std::uint16_t day, const DayRecord& record) {
    std::vector<std::uint8_t> item{0x07, static_cast<std::uint8_t>(day & 0xFF),
                                   static_cast<std::uint8_t>(day >> 8)};
    const auto bytes = record.ToBytes();
    item.insert(item.end(), bytes.begin(), bytes.end());
    return item;
}

class ScheduleTransferTest : public JobFixture {
  protected:
    // AddUnit sends the unit's report as its first uplink, so Record() finds a registered record
    // in every test.
    ScheduleTransferTest() : unit(AddUnit(kUnitText)) {}

    SimulatedUnit& unit;
};

struct RangeCase {
    int first;
    int last;
    // The days are zero-based and inclusive, while the header shows them one-based.
    const char* header;  // null: refused
};

TEST_F(ScheduleTransferTest, ReadAndWriteTakeOnlyRangesInsideTheYear) {
    // The refused rows are a reversed range, a negative first day, and any day past 365, the last
    // of the 366.
    const RangeCase rows[] = {
        {0, 365, "12345: Чтение расписания (Дни 1...366)"},
        {365, 365, "12345: Чтение расписания (День 366)"},
        {5, 4, nullptr},
        {-1, 3, nullptr},
        {0, 366, nullptr},
        {366, 366, nullptr},
    };
    for (const RangeCase& row : rows) {
        // Each row starts with no jobs and an unmarked schedule, so its counts and day states are
        // its own.
        tasks.Clear();
        Record().ResetSchedule();
        BUS_TASK* read = schedules.ReadDays(Record(), row.first, row.last);
        BUS_TASK* write = schedules.WriteDays(Record(), row.first, row.last);
        if (row.header == nullptr) {
            EXPECT_EQ(read, nullptr) << row.first << ".." << row.last;
            EXPECT_EQ(write, nullptr);
            EXPECT_EQ(tasks.Count(), 0u);
            for (const DayState state : Record().Schedule().States()) {
                ASSERT_EQ(state, DayState::Default) << "a refused read marks nothing";
            }
            continue;
        }
        ASSERT_NE(read, nullptr);
        ASSERT_NE(write, nullptr);
        EXPECT_EQ(tasks.Count(), 2u) << "one job per range";
        EXPECT_EQ(read->day, row.first);
        // endDay is one past the last day: the range 0..365 gives 366.
        EXPECT_EQ(read->endDay, row.last + 1);
        EXPECT_EQ(read->Header(), row.header);
        EXPECT_EQ(write->kind, JobKind::WriteSchedule);
        EXPECT_EQ(write->endDay, row.last + 1);
        // Only the requested days are ReadRequested, even after the write job for the same range
        // was also made.
        for (int day = 0; day < kDaysPerYear; ++day) {
            const bool requested = day >= row.first && day <= row.last;
            ASSERT_EQ(Record().Schedule().State(static_cast<std::size_t>(day)),
                      requested ? DayState::ReadRequested : DayState::Default)
                << day;
        }
    }
    // Only the first two rows are accepted, so the count is two.
    EXPECT_EQ(editors.whole.size(), 2u) << "the editor is refreshed for each accepted read";
}

TEST_F(ScheduleTransferTest, ReadingCopiesTheUnitsDaysInOrder) {
    // Each day gets its own number as the half level, so a day stored in the wrong place would
    // show.
    for (int day = 40; day <= 44; ++day) {
        unit.SetDay(day, EveningRecord(static_cast<std::uint8_t>(day)));
    }
    schedules.ReadDays(Record(), 40, 44);
    // The queue empties once every day has been read back; the limit is 60 s of simulated timer
    // steps.
    ASSERT_TRUE(RunUntil([this] { return tasks.Count() == 0; }, 60000));
    for (int day = 40; day <= 44; ++day) {
        EXPECT_EQ(Record().Schedule().Day(static_cast<std::size_t>(day)),
                  EveningRecord(static_cast<std::uint8_t>(day)));
        EXPECT_EQ(Record().Schedule().State(static_cast<std::size_t>(day)), DayState::ReadFromUnit);
    }
    EXPECT_EQ(Record().Schedule().State(45), DayState::Default);
    // There is one row refresh per day, in day order, all for serial 12345.
    const std::vector<std::pair<std::uint32_t, int>> refreshed = {
        {12345, 40}, {12345, 41}, {12345, 42}, {12345, 43}, {12345, 44}};
    EXPECT_EQ(editors.rows, refreshed);
    EXPECT_EQ(area.panels.at(0).Status(), "Успешно выполнено!");
}

TEST_F(ScheduleTransferTest, ReadingSurvivesLostMessages) {
    // Replaces the unit with one that loses 30% of messages each way. The fixed seed makes the
    // losses repeat from run to run, and the record stays registered from the first unit's report.
    units[kUnitText] = std::make_unique<SimulatedUnit>(
        SimulatedUnitSettings{.downlinkLossPercent = 30, .uplinkLossPercent = 30, .seed = 7});
    SimulatedUnit& lossy = *units[kUnitText];
    lossy.SetDay(100, EveningRecord(1));
    lossy.SetDay(101, EveningRecord(2));
    schedules.ReadDays(Record(), 100, 101);
    // The limit is ten times longer to leave room for the retries the losses cause.
    ASSERT_TRUE(RunUntil([this] { return tasks.Count() == 0; }, 600000));
    EXPECT_EQ(Record().Schedule().Day(100), EveningRecord(1));
    EXPECT_EQ(Record().Schedule().Day(101), EveningRecord(2));
    // Checks that some messages really were lost, so the retry path was exercised.
    EXPECT_GT(lossy.LostDownlinks() + lossy.LostUplinks(), 0u);
}

TEST_F(ScheduleTransferTest, WritingSendsTheStoredDaysAndKeepsTheConfirmation) {
    // Days 20 and 21 are edited and marked for sending before the write job is made.
    for (int day = 20; day <= 21; ++day) {
        Record().EditSchedule().SetDay(static_cast<std::size_t>(day), EveningRecord(90));
        Record().EditSchedule().SetState(static_cast<std::size_t>(day), DayState::WrittenToSend);
    }
    BUS_TASK* job = schedules.WriteDays(Record(), 20, 21);
    // The header shows the days one-based, as 21 and 22.
    EXPECT_EQ(job->Header(), "12345: Запись расписания (Дни 21...22)");
    ASSERT_TRUE(RunUntil([this] { return tasks.Count() == 0; }, 60000));
    EXPECT_EQ(unit.Day(20), EveningRecord(90));
    EXPECT_EQ(unit.Day(21), EveningRecord(90));
    // Day 22 is outside the range and keeps the unit's default.
    EXPECT_EQ(unit.Day(22), DefaultDay(22));
    // The unit's echo of a written day is stored as read from it, which replaces WrittenToSend.
    EXPECT_EQ(Record().Schedule().State(20), DayState::ReadFromUnit);
    const auto downlinks = Downlinks();
    // One downlink goes out per day of the range.
    ASSERT_EQ(downlinks.size(), 2u);
    EXPECT_EQ(downlinks[0].payload.size(), 18u);
    EXPECT_EQ(downlinks[0].reference, "Запись расписания");
}

TEST_F(ScheduleTransferTest, AnEchoThatDiffersFromWhatWasSentFailsTheWrite) {
    for (int day = 20; day <= 21; ++day) {
        Record().EditSchedule().SetDay(static_cast<std::size_t>(day), EveningRecord(90));
        Record().EditSchedule().SetState(static_cast<std::size_t>(day), DayState::WrittenToSend);
    }
    BUS_TASK* job = schedules.WriteDays(Record(), 20, 21);
    // One timer step sends only the first day's downlink. DropNext then discards it, so the
    // simulated unit never stores it and the uplink below is the only answer.
    tasks.Process();
    ASSERT_EQ(Downlinks().size(), 1u);
    DropNext();
    // The unit answers for the right day, but with a record it holds instead of the one sent.
    Uplink(kUnitText, DayItem(20, EveningRecord(91)));
    // The mismatch fails the job inside the uplink call itself, without waiting for a timer step.
    EXPECT_EQ(job->State(), JobState::Failed);
    // The status names the day one-based and lists each entry as time-level, with empty entries as
    // blanks.
    EXPECT_EQ(area.panels.at(0).Status(),
              "Ошибка: БУС записал не то, что послано. День 21: "
              "18:00:00-255, 22:30:00-91, 23:59:00-0, , ");
    EXPECT_EQ(area.panels.at(0).icons.back(), JobState::Failed);
    EXPECT_EQ(tasks.Count(), 1u) << "a failed job stays for the operator";
    EXPECT_EQ(Downlinks().size(), 1u) << "day 22 is not written";
    // The copy shows what the unit really holds.
    EXPECT_EQ(Record().Schedule().Day(20), EveningRecord(91));
    EXPECT_EQ(Record().Schedule().State(20), DayState::ReadFromUnit);
    // Even a full timeout later, the failed job sends nothing more.
    ProcessAt(clock.TickMs() + job->timeout);
    EXPECT_EQ(Downlinks().size(), 1u);
}

TEST_F(ScheduleTransferTest, DaysBeyondTheYearChangeNothing) {
    // Days 366 and 400 are past the last index, 365, and are dropped without touching the days or
    // the editors.
    const auto before = Record().Schedule().Days();
    Uplink(kUnitText, DayItem(400, EveningRecord(5)));
    Uplink(kUnitText, DayItem(366, EveningRecord(5)));
    EXPECT_EQ(Record().Schedule().Days(), before);
    EXPECT_TRUE(editors.rows.empty());

    // Day 365, the last of the year, is accepted and refreshes exactly one row.
    Uplink(kUnitText, DayItem(365, EveningRecord(5)));
    EXPECT_EQ(Record().Schedule().Day(365), EveningRecord(5));
    EXPECT_EQ(Record().Schedule().State(365), DayState::ReadFromUnit);
    EXPECT_EQ(editors.rows, (std::vector<std::pair<std::uint32_t, int>>{{12345, 365}}));
}

TEST_F(ScheduleTransferTest, ResetRestoresTheDefaultUnmarked) {
    Record().EditSchedule().SetDay(3, EveningRecord(1));
    Record().EditSchedule().SetState(3, DayState::WrittenToSend);
    // ResetSchedule is static and acts on the record passed in, restoring both the day and its
    // state.
    ScheduleStorage::ResetSchedule(Record());
    EXPECT_EQ(Record().Schedule().Day(3), DefaultDay(3));
    EXPECT_EQ(Record().Schedule().State(3), DayState::Default);
}

class ScheduleFileTest : public ::testing::Test {
  protected:
    // This is serial 12345 as in JobFixture; the tests vary the last byte to make more units.
    static constexpr char kUnitText[] = "0102030400003039";
    static DevEui Unit() { return DevEuiFromText(kUnitText); }
    // The path depends only on the folder and the eui, so tests can check a file without a
    // registry.
    std::filesystem::path FilePath() const { return ScheduleFilePath(dir.Path(), Unit()); }

    testing::TempDir dir;
};

class ScheduleRestartTest : public JobFixture {};

TEST_F(ScheduleRestartTest, DayStatesSurviveARestartInTheUnitsFile) {
    // The path is worked out before any record exists, to check when the file appears.
    const std::filesystem::path path = ScheduleFilePath(dir.Path(), Eui(kUnitText));
    {
        BUS_LORA_LIST previousRun;
        // Hooks this registry so its records load and save their schedule files in the temporary
        // folder.
        InstallScheduleFiles(previousRun, dir.Path());
        BUS_LORA& unit = previousRun.Add(Eui(kUnitText));
        unit.EditSchedule().SetDay(10, EveningRecord(128));
        unit.EditSchedule().SetState(10, DayState::WrittenToSend);
        unit.EditSchedule().SetState(11, DayState::ReadFromUnit);
        EXPECT_FALSE(std::filesystem::exists(path)) << "written when the record goes";
    }  // program end
    ASSERT_TRUE(std::filesystem::exists(path));
    // The file sits in a Data folder and is named by the eui's hex text.
    EXPECT_EQ(path.parent_path().filename(), "Data");
    EXPECT_EQ(path.filename(), "0102030400003039.ini");

    const TFastIniFile file(path);
    // Every day is written as its own section, 366 in all, named by its zero-based day.
    EXPECT_EQ(file.SectionCount(), 366u);
    EXPECT_EQ(file.ReadString("10", "R0", "?"), "18:00:00-255");
    EXPECT_EQ(file.ReadString("10", "R1", "?"), "22:30:00-128");
    EXPECT_EQ(file.ReadString("10", "R2", "?"), "23:59:00-0");
    EXPECT_EQ(file.ReadString("10", "R3", "?"), "");
    // T holds the state as a number: WrittenToSend is written as 2 and an untouched day as 0.
    EXPECT_EQ(file.ReadString("10", "T", "?"), "2");
    // Days never edited are written too, with the default schedule's entries.
    EXPECT_EQ(file.ReadString("0", "R0", "?"), "07:45:00-0");
    EXPECT_EQ(file.ReadString("365", "T", "?"), "0");

    // This run: the unit's first uplink makes its record, which finds the file.
    InstallScheduleFiles(registry, dir.Path());
    // Any uplink creates the record, and its schedule comes from the file on first use.
    Uplink(kUnitText, std::vector<std::uint8_t>{0x08, 0x10});
    EXPECT_EQ(Record().Schedule().Day(10), EveningRecord(128));
    EXPECT_EQ(Record().Schedule().State(10), DayState::WrittenToSend);
    EXPECT_EQ(Record().Schedule().State(11), DayState::ReadFromUnit);
    // Day 12 was never marked and reads back as Default.
    EXPECT_EQ(Record().Schedule().State(12), DayState::Default);
    EXPECT_EQ(Record().Schedule().Day(200), DefaultDay(200));
}

// Units whose files hold the same schedule keep one copy of it; a day one unit sends back
// changes that unit's copy only, and a schedule read back equal to the default shares the
// default again.
TEST_F(ScheduleRestartTest, EqualSchedulesAreSharedUntilAUnitSendsADay) {
    constexpr char kOtherText[] = "0102030400003040";
    {
        BUS_LORA_LIST previousRun;
        InstallScheduleFiles(previousRun, dir.Path());
        for (const char* text : {kUnitText, kOtherText}) {
            UnitSchedule& schedule = previousRun.Add(Eui(text)).EditSchedule();
            schedule.SetDay(10, EveningRecord(128));
            schedule.SetState(10, DayState::ReadFromUnit);
        }
    }
    // Both files hold the same text, so the two records share one copy of the days and one of the
    // states.
    InstallScheduleFiles(registry, dir.Path());
    BUS_LORA& first = registry.Add(Eui(kUnitText));
    BUS_LORA& second = registry.Add(Eui(kOtherText));
    // This record has no file and no edits; the test compares against its copy of the default.
    const BUS_LORA fresh;
    ASSERT_EQ(first.Schedule().Day(10), EveningRecord(128));
    EXPECT_TRUE(first.Schedule().SharesDaysWith(second.Schedule()));
    EXPECT_TRUE(first.Schedule().SharesStatesWith(second.Schedule()));

    // StoreDay copies this unit's days before changing them, so the other unit's record is
    // untouched.
    schedules.StoreDay(first, 10, EveningRecord(64));
    EXPECT_EQ(first.Schedule().Day(10), EveningRecord(64));
    EXPECT_EQ(second.Schedule().Day(10), EveningRecord(128)) << "the other unit's copy stays";
    EXPECT_FALSE(first.Schedule().SharesDaysWith(second.Schedule()));

    // Storing the default day makes every day of this record default again, so it rejoins the
    // shared default copy.
    schedules.StoreDay(first, 10, DefaultDay(10));
    EXPECT_TRUE(first.Schedule().SharesDaysWith(fresh.Schedule()))
        << "read back equal to the default: shared again";
    EXPECT_EQ(second.Schedule().Day(10), EveningRecord(128));
}

// Making a record reads no file: a city's first uplinks after a power cut would otherwise
// wait on 100,000 files. The file is read when the schedule is first used, a change before
// that keeps the file's other days, and a record never used leaves its file as it was.
TEST_F(ScheduleFileTest, AFileIsReadOnTheSchedulesFirstUseAndKeptWhenNeverUsed) {
    // Units 0 to 2 differ only in the last eui byte.
    const auto unitEui = [](int n) {
        DevEui eui = Unit();
        eui[7] = static_cast<std::uint8_t>(n);
        return eui;
    };
    // Writes a unit's file directly, with day 10's half level set to the given value.
    const auto writeFile = [&](int n, std::uint8_t halfLevel) {
        BUS_LORA unit;
        unit.devEui = unitEui(n);
        unit.EditSchedule().SetDay(10, EveningRecord(halfLevel));
        unit.EditSchedule().SetState(10, DayState::ReadFromUnit);
        ASSERT_TRUE(SaveSchedule(unit, dir.Path()));
    };
    for (int n = 0; n < 3; ++n) {
        writeFile(n, 128);
    }
    const auto neverUsedPath = ScheduleFilePath(dir.Path(), unitEui(2));
    // Unit 2's inode before the run; the same inode at the end shows its file was not rewritten.
    struct stat before {};
    ::stat(neverUsedPath.c_str(), &before);

    BUS_LORA_LIST registry;
    // Keeps the hook's handle so FilesWritten can be read after the records are gone.
    const auto files = InstallScheduleFiles(registry, dir.Path());
    for (int n = 0; n < 3; ++n) {
        // Adding records reads no file, which is why the later rewrite of unit 0's file is still
        // seen.
        registry.Add(unitEui(n));
    }
    writeFile(0, 64);  // changed after the record was made, before its first use
    EXPECT_EQ(registry.Item(0)->Schedule().Day(10), EveningRecord(64)) << "read on first use";

    DayRecord sent = DefaultDay(20);
    sent.entries[0].level = 9;
    // Unit 1's first use is an edit. The file is read before the change, so day 10 keeps its
    // stored value.
    registry.Item(1)->EditSchedule().SetDay(20, sent);  // first use is a change
    EXPECT_EQ(registry.Item(1)->Schedule().Day(10), EveningRecord(128)) << "the file's days stay";

    // Clearing saves the records. Unit 0 was read but not changed and unit 2 was never used, so
    // only unit 1's file is written.
    registry.Clear();
    EXPECT_EQ(files->FilesWritten(), 1u) << "only the changed unit";
    BUS_LORA reread;
    reread.devEui = unitEui(1);
    ASSERT_EQ(LoadSchedule(reread, dir.Path()), ScheduleLoad::Loaded);
    EXPECT_EQ(reread.Schedule().Day(20), sent);
    EXPECT_EQ(reread.Schedule().Day(10), EveningRecord(128));
    struct stat after {};
    ::stat(neverUsedPath.c_str(), &after);
    // Unit 2's file still has its old inode, so it was left as it was.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// A city's files nearly all hold one text, so a text read before is not read again: its
// schedule is shared. A file differing in one byte (same length) is still read itself, and
// a unit's change made after its file was read does not reach the next unit of that text.
TEST_F(ScheduleFileTest, FilesOfOneTextShareTheirScheduleAndEachChangeStaysItsOwn) {
    const auto unitEui = [](int n) {
        DevEui eui = Unit();
        eui[7] = static_cast<std::uint8_t>(n);
        return eui;
    };
    // Units 0, 1 and 3 write the same text; unit 2 differs in one level.
    const std::uint8_t halfLevels[] = {128, 128, 127, 128};
    for (int n = 0; n < 4; ++n) {
        BUS_LORA unit;
        unit.devEui = unitEui(n);
        unit.EditSchedule().SetDay(10, EveningRecord(halfLevels[n]));
        ASSERT_TRUE(SaveSchedule(unit, dir.Path()));
    }
    // The equal sizes show that the reader tells texts apart by content, not by length.
    ASSERT_EQ(std::filesystem::file_size(ScheduleFilePath(dir.Path(), unitEui(1))),
              std::filesystem::file_size(ScheduleFilePath(dir.Path(), unitEui(2))));

    BUS_LORA_LIST registry;
    InstallScheduleFiles(registry, dir.Path());
    for (int n = 0; n < 4; ++n) {
        registry.Add(unitEui(n));
    }
    ASSERT_EQ(registry.Item(0)->Schedule().Day(10), EveningRecord(128));
    // Unit 0's change after its file was read must not reach units 1 and 3, which share that text.
    registry.Item(0)->EditSchedule().SetDay(10, EveningRecord(64));

    EXPECT_EQ(registry.Item(1)->Schedule().Day(10), EveningRecord(128));
    EXPECT_EQ(registry.Item(2)->Schedule().Day(10), EveningRecord(127));
    EXPECT_EQ(registry.Item(3)->Schedule().Day(10), EveningRecord(128));
    EXPECT_TRUE(registry.Item(1)->Schedule().SharesDaysWith(registry.Item(3)->Schedule()));
    EXPECT_EQ(registry.Item(0)->Schedule().Day(10), EveningRecord(64));
}

TEST_F(ScheduleFileTest, DeletingOrClearingSavesAndAnUnknownUnitKeepsTheDefault) {
    BUS_LORA_LIST registry;
    InstallScheduleFiles(registry, dir.Path());
    // No file exists yet, so the record gets the default schedule.
    BUS_LORA& unit = registry.Add(Unit());
    EXPECT_EQ(unit.Schedule().Days(), DefaultSchedule()) << "no file yet";
    EXPECT_FALSE(std::filesystem::exists(FilePath())) << "loading never creates a file";
    unit.EditSchedule().SetState(0, DayState::ReadRequested);
    // Deleting the record saves its file, including the ReadRequested mark.
    registry.Delete(0);
    ASSERT_TRUE(std::filesystem::exists(FilePath()));
    // Adding the same unit again reads that file back.
    registry.Add(Unit());
    EXPECT_EQ(registry.Item(0)->Schedule().State(0), DayState::ReadRequested);
    registry.Item(0)->EditSchedule().SetState(0, DayState::Default);
    registry.Clear();
    BUS_LORA loaded;
    loaded.devEui = Unit();
    // A state set before loading is replaced by the file's value, so loading overwrites rather
    // than merges.
    loaded.EditSchedule().SetState(0, DayState::WrittenToSend);
    ASSERT_EQ(LoadSchedule(loaded, dir.Path()), ScheduleLoad::Loaded);
    EXPECT_EQ(loaded.Schedule().State(0), DayState::Default);
}

TEST_F(ScheduleFileTest, MissingKeysReadAsEmptyAndStaleSectionsGoOnSave) {
    std::filesystem::create_directories(ScheduleFolder(dir.Path()));
    // Day 5's first time has no seconds and is still accepted; the extra section is not a day.
    testing::WriteBytes(FilePath(),
                        "[5]\r\nR0=06:00-0\r\nR1=20:00:00-255\r\nT=1\r\n[extra]\r\nx=1\r\n");
    BUS_LORA unit;
    unit.devEui = Unit();
    ASSERT_EQ(LoadSchedule(unit, dir.Path()), ScheduleLoad::Loaded);
    EXPECT_EQ(EntryText(unit.Schedule().Day(5).entries[0]), "06:00:00-0");
    EXPECT_EQ(EntryText(unit.Schedule().Day(5).entries[1]), "20:00:00-255");
    EXPECT_TRUE(unit.Schedule().Day(5).entries[2].IsEmpty());
    EXPECT_EQ(unit.Schedule().State(5), DayState::ReadFromUnit);
    EXPECT_EQ(unit.Schedule().Day(6), DayRecord{}) << "a day missing from the file reads empty";
    EXPECT_EQ(unit.Schedule().State(6), DayState::Default);

    // Saving rewrites the whole file: the unknown section is dropped, every day is written, and
    // times are written with seconds.
    ASSERT_TRUE(SaveSchedule(unit, dir.Path()));
    const TFastIniFile file(FilePath());
    EXPECT_FALSE(file.SectionExists("extra"));
    EXPECT_EQ(file.SectionCount(), 366u);
    EXPECT_EQ(file.ReadString("5", "R0", "?"), "06:00:00-0");
}

TEST_F(ScheduleFileTest, UnknownDayStatesAndLevelsAboveAByteAreNotTakenFromTheFile) {
    std::filesystem::create_directories(ScheduleFolder(dir.Path()));
    // T=77 and T=-1 name no state, T=3 is ReadRequested, and level 300 does not fit a byte.
    testing::WriteBytes(FilePath(),
                        "[5]\r\nR0=06:00-0\r\nR1=20:00:00-300\r\nT=77\r\n"
                        "[6]\r\nR0=06:00-7\r\nT=-1\r\n[7]\r\nT=3\r\n");
    BUS_LORA unit;
    unit.devEui = Unit();
    ASSERT_EQ(LoadSchedule(unit, dir.Path()), ScheduleLoad::Loaded);
    EXPECT_EQ(unit.Schedule().State(5), DayState::Default) << "T=77 names no state";
    EXPECT_EQ(unit.Schedule().State(6), DayState::Default);
    EXPECT_EQ(unit.Schedule().State(7), DayState::ReadRequested);
    EXPECT_EQ(EntryText(unit.Schedule().Day(5).entries[0]), "06:00:00-0");
    EXPECT_TRUE(unit.Schedule().Day(5).entries[1].IsEmpty()) << "level 300 would wrap to 44";

    // Saving writes only what was taken, so the refused state becomes 0 and the refused entry is
    // empty.
    ASSERT_TRUE(SaveSchedule(unit, dir.Path()));
    const TFastIniFile file(FilePath());
    EXPECT_EQ(file.ReadString("5", "T", "?"), "0");
    EXPECT_EQ(file.ReadString("5", "R1", "?"), "");
}

TEST_F(ScheduleFileTest, AnEmptyOrDaylessFileGivesTheDefaultScheduleAndIsReportedOnce) {
    std::filesystem::create_directories(ScheduleFolder(dir.Path()));
    // An empty file, a file of blank lines, or a file holding only a section that is not a day:
    // each is Unusable and leaves the default.
    for (const std::string& content :
         {std::string(), std::string("\r\n\r\n"), std::string("[extra]\r\nx=1\r\n")}) {
        testing::WriteBytes(FilePath(), content);
        BUS_LORA unit;
        unit.devEui = Unit();
        EXPECT_EQ(LoadSchedule(unit, dir.Path()), ScheduleLoad::Unusable);
        EXPECT_EQ(unit.Schedule().Days(), DefaultSchedule());
    }

    // Through the registry: the unit keeps the default, one line says so, and the file is
    // written back whole when the record goes, so the next start finds the schedule.
    testing::WriteBytes(FilePath(), "");
    std::vector<std::string> lines;
    BUS_LORA_LIST registry;
    // The callback collects the lines the hook logs about files.
    InstallScheduleFiles(registry, dir.Path(),
                         [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(registry.Add(Unit()).Schedule().Days(), DefaultSchedule());
    registry.Delete(0);
    // The file is emptied again after Delete saved it, so the next Add meets an unusable file once
    // more, yet no second line is logged.
    testing::WriteBytes(FilePath(), "");
    registry.Add(Unit());
    EXPECT_EQ(lines, std::vector<std::string>{"Файл расписания 0102030400003039.ini пуст или не "
                                              "читается: взято расписание по умолчанию"})
        << "once per file";
    // Clear writes the default schedule back in full, so the file now holds all 366 days.
    registry.Clear();
    const TFastIniFile file(FilePath());
    EXPECT_EQ(file.SectionCount(), 366u);
    EXPECT_EQ(file.ReadString("0", "R0", "?"), "07:45:00-0");
}

TEST_F(ScheduleFileTest, AFileThatCannotBeReadIsNeitherTakenNorOverwritten) {
    // A folder in the file's place cannot be read as a file by anyone, root included.
    std::filesystem::create_directories(FilePath());
    std::vector<std::string> lines;
    BUS_LORA_LIST registry;
    InstallScheduleFiles(registry, dir.Path(),
                         [&](std::string_view line) { lines.emplace_back(line); });
    // The folder cannot be read as a file, so the record gets the default and one line is logged.
    EXPECT_EQ(registry.Add(Unit()).Schedule().Days(), DefaultSchedule());
    EXPECT_EQ(lines.size(), 1u);
    registry.Clear();
    // The folder is still there after Clear, so the unread file was not replaced.
    EXPECT_TRUE(std::filesystem::is_directory(FilePath()));
}

TEST_F(ScheduleFileTest, LoadingNeverCreatesAFileOrItsFolder) {
    BUS_LORA unit;
    unit.devEui = Unit();
    // With no file the result is Missing, the schedule is the default, and not even the folder is
    // made.
    EXPECT_EQ(LoadSchedule(unit, dir.Path()), ScheduleLoad::Missing);
    EXPECT_FALSE(std::filesystem::exists(ScheduleFolder(dir.Path())));
    EXPECT_EQ(unit.Schedule().Days(), DefaultSchedule());
}

TEST_F(ScheduleFileTest, ClosingWritesOnlyChangedOrMissingFiles) {
    // Forty units, each with its own file text, since unit n marks its own day n.
    constexpr int kUnits = 40;
    const auto unitEui = [](int n) {
        DevEui eui = Unit();
        eui[7] = static_cast<std::uint8_t>(n);
        return eui;
    };
    // A previous run left a file for every unit.
    {
        BUS_LORA_LIST previousRun;
        InstallScheduleFiles(previousRun, dir.Path());
        for (int n = 0; n < kUnits; ++n) {
            previousRun.Add(unitEui(n))
                .EditSchedule()
                .SetState(static_cast<std::size_t>(n), DayState::ReadFromUnit);
        }
    }
    std::map<int, std::uintmax_t> inodes;
    // Reads the inode of a unit's file; the test counts a unit as rewritten when its inode
    // changes.
    const auto inodeOf = [&](int n) {
        struct stat info {};
        ::stat(ScheduleFilePath(dir.Path(), unitEui(n)).c_str(), &info);
        return static_cast<std::uintmax_t>(info.st_ino);
    };
    for (int n = 0; n < kUnits; ++n) {
        inodes[n] = inodeOf(n);
    }

    BUS_LORA_LIST registry;
    const auto files = InstallScheduleFiles(registry, dir.Path());
    for (int n = 0; n < kUnits; ++n) {
        registry.Add(unitEui(n));
    }
    registry.Add(unitEui(kUnits));  // new: no file yet
    DayRecord changed = DefaultDay(100);
    changed.entries[0].level = 7;
    registry.FindByDevEUI(unitEui(3))->EditSchedule().SetDay(100, changed);
    registry.FindByDevEUI(unitEui(5))->EditSchedule().SetState(200, DayState::WrittenToSend);
    // Changed and changed back: the file still holds it.
    registry.FindByDevEUI(unitEui(6))->EditSchedule().SetState(6, DayState::Default);
    registry.FindByDevEUI(unitEui(6))->EditSchedule().SetState(6, DayState::ReadFromUnit);
    std::filesystem::remove(ScheduleFilePath(dir.Path(), unitEui(9)));  // gone meanwhile
    registry.Clear();

    // Unit 6 ends equal to its file and is skipped, so four files are written for the three
    // changed or missing ones plus the new unit.
    EXPECT_EQ(files->FilesWritten(), 4u) << "units 3, 5, 9 and the new one";
    std::vector<int> rewritten;
    for (int n = 0; n < kUnits; ++n) {
        if (inodeOf(n) != inodes[n]) {
            rewritten.push_back(n);
        }
    }
    EXPECT_EQ(rewritten, (std::vector<int>{3, 5, 9}));
    EXPECT_TRUE(std::filesystem::exists(ScheduleFilePath(dir.Path(), unitEui(kUnits))));
    // Reading unit 3 back shows the new level and also the state kept from the previous run.
    BUS_LORA reread;
    reread.devEui = unitEui(3);
    ASSERT_EQ(LoadSchedule(reread, dir.Path()), ScheduleLoad::Loaded);
    EXPECT_EQ(reread.Schedule().Day(100).entries[0].level, 7);
    EXPECT_EQ(reread.Schedule().State(3), DayState::ReadFromUnit);
}

}  // namespace
}  // namespace nocturna
