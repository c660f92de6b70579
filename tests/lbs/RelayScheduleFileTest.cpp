/*
 * Checks the per-relay schedule file: where it lives, the INI text that saving writes and how
 * loading reads it back. Saving rewrites the whole file with one section per day from [0] to
 * [365], each with keys R0 to R4 holding HH:MM:SS-state or nothing for an empty point. Loading
 * fills every day of the passed schedule from the file, or returns false and leaves it untouched
 * when there is no file.
 */
#include "lbs/RelayScheduleFile.h"

#include <gtest/gtest.h>

#include "lbs/LbsTopics.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

const StationId kId = StationIdFromText("0102030405A6B7C8");

TEST(RelayScheduleFileTest, FileIsNamedByTheLowerCaseIdAndRelay) {
    // The ID's hex letters are lower-cased, the relay number follows an underscore, and the file
    // sits in a DataLbs folder under the given root.
    EXPECT_EQ(RelayScheduleFilePath("/data", kId, 1),
              std::filesystem::path("/data/DataLbs/0102030405a6b7c8_1.ini"));
    EXPECT_EQ(RelayScheduleFilePath("/data", kId, 3).filename(), "0102030405a6b7c8_3.ini");
}

TEST(RelayScheduleFileTest, MissingFileKeepsTheScheduleAndIsNotCreated) {
    TempDir dir;
    const auto path = RelayScheduleFilePath(dir.Path(), kId, 1);
    RelaySchedule schedule = DefaultRelaySchedule();
    // Loading only reads: with no file it returns false, keeps the caller's schedule and creates
    // nothing.
    EXPECT_FALSE(LoadRelaySchedule(path, schedule));
    EXPECT_EQ(schedule, DefaultRelaySchedule());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(RelayScheduleFileTest, SavedFileHoldsEveryKeyAndReadsBack) {
    TempDir dir;
    const auto path = RelayScheduleFilePath(dir.Path(), kId, 2);
    RelaySchedule schedule = DefaultRelaySchedule();
    // Default-constructed points are written as empty keys; {1, 1} becomes 00:00:01-1, and 86399
    // seconds becomes 23:59:59, the last second of a day.
    schedule[365].points = {LBS_SCHED_POINT{}, LBS_SCHED_POINT{1, 1}, LBS_SCHED_POINT{},
                            LBS_SCHED_POINT{}, LBS_SCHED_POINT{86399, 0}};
    ASSERT_TRUE(SaveRelaySchedule(path, schedule));

    const std::string text = ReadBytes(path);
    EXPECT_TRUE(
        text.starts_with("[0]\r\nR0=08:00:00-0\r\nR1=20:00:00-1\r\nR2=\r\nR3=\r\nR4=\r\n"
                         "[1]\r\n"));
    EXPECT_TRUE(text.ends_with("[365]\r\nR0=\r\nR1=00:00:01-1\r\nR2=\r\nR3=\r\nR4=23:59:59-0\r\n"));

    RelaySchedule read{};
    ASSERT_TRUE(LoadRelaySchedule(path, read));
    EXPECT_EQ(read, schedule);
}

TEST(RelayScheduleFileTest, SavingReplacesWhateverTheFileHeld) {
    TempDir dir;
    const auto path = RelayScheduleFilePath(dir.Path(), kId, 1);
    std::filesystem::create_directories(path.parent_path());
    // The old file has a foreign section and an R7 key. Saving does not merge with it, so neither
    // survives, and day 0's R0 becomes the empty point of RelaySchedule{}.
    WriteBytes(path, "[extra]\r\nKey=1\r\n[0]\r\nR0=01:00:00-1\r\nR7=x\r\n");
    ASSERT_TRUE(SaveRelaySchedule(path, RelaySchedule{}));
    const std::string text = ReadBytes(path);
    EXPECT_EQ(text.find("extra"), std::string::npos);
    EXPECT_EQ(text.find("R7"), std::string::npos);
    EXPECT_TRUE(text.starts_with("[0]\r\nR0=\r\n"));
}

TEST(RelayScheduleFileTest, MissingKeysAndUnreadableValuesGiveEmptyPoints) {
    TempDir dir;
    const auto path = RelayScheduleFilePath(dir.Path(), kId, 1);
    std::filesystem::create_directories(path.parent_path());
    // Seconds may be left out, so 06:30 gives 6*3600 + 30*60 = 23400. Spaces around a value are
    // skipped, so 22:15:30 gives 80130. Plain text, an hour of 25 and the absent R3 all give empty
    // points.
    WriteBytes(path,
               "[0]\r\nR0=06:30-1\r\nR1=garbage\r\nR2=25:00:00-1\r\nR4= 22:15:30 -0\r\n"
               "[7]\r\nR0=12:00:00-1\r\n");
    // Loading overwrites each day, so day 1, which the file lacks, ends up with no points instead
    // of keeping its default.
    RelaySchedule schedule = DefaultRelaySchedule();
    ASSERT_TRUE(LoadRelaySchedule(path, schedule));
    const LBS_SCHED_POINT empty{};
    EXPECT_EQ(schedule[0].points[0], (LBS_SCHED_POINT{23400, 1}));
    EXPECT_EQ(schedule[0].points[1], empty);
    EXPECT_EQ(schedule[0].points[2], empty);
    EXPECT_EQ(schedule[0].points[3], empty);
    EXPECT_EQ(schedule[0].points[4], (LBS_SCHED_POINT{80130, 0}));
    EXPECT_EQ(schedule[7].points[0], (LBS_SCHED_POINT{43200, 1}));
    EXPECT_EQ(schedule[1], DAY_RECORD_LBS{}) << "a missing section is a day without points";
}

}  // namespace
}  // namespace nocturna
