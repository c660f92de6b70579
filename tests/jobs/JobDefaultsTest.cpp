/*
 * Checks the helpers that turn the stored TASK settings into operator prompts, parse typed entries
 * back into the store, and derive the attempts and timeouts a job gets. Each test works on its own
 * ini file in a temporary folder, so every key is missing until a test writes it. Each test reads
 * the store or the job after applying an entry to see what was kept.
 */
#include "jobs/JobDefaults.h"

#include <gtest/gtest.h>

#include "jobs/BusTask.h"
#include "storage/SettingsCatalogue.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

class JobDefaultsTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
    // The file starts empty in its own temporary folder, so every prompt here first sees missing
    // keys.
    TFastIniFile store{dir / "Kandela.ini"};
};

TEST_F(JobDefaultsTest, PromptsShowTheStoredValueOrTheirOwnDefault) {
    const TextPrompt attempts = DefaultAttemptsPrompt(store);
    EXPECT_EQ(attempts.caption, "Количество попыток");
    EXPECT_EQ(attempts.prompt, "Введите количество попыток (10...)");
    EXPECT_EQ(attempts.initial, "50");
    const TextPrompt timeout = DefaultTimeoutPrompt(store);
    EXPECT_EQ(timeout.caption, "Таймаут попытки");
    EXPECT_EQ(timeout.prompt, "Введите таймаут, мс (2000...)");
    // The timeout prompt offers 3000 for a missing key, while NewJobLimits further down gives
    // 10000 for the same missing key; the two defaults are kept separately.
    EXPECT_EQ(timeout.initial, "3000") << "the dialog's own default while the key is missing";
    const TextPrompt control = ControlTimeoutPrompt(store);
    EXPECT_EQ(control.caption, "Таймаут попытки");
    EXPECT_EQ(control.prompt, "Введите таймаут, мс (3000...)");
    EXPECT_EQ(control.initial, "30000");
    const TextPrompt maxSize = MaxBlockSizePrompt(store);
    EXPECT_EQ(maxSize.caption, "Максимальный размер пакета");
    EXPECT_EQ(maxSize.prompt, "Введите максимальный размер пакета (32...224)");
    EXPECT_EQ(maxSize.initial, "224");

    // Once the key is written, the prompt offers the stored value instead of its own default.
    store.WriteInteger("TASK", "Timeout", 12000);
    EXPECT_EQ(DefaultTimeoutPrompt(store).initial, "12000");
}

// One typed entry is applied to all four settings, with the value each key must then hold.
struct EntryCase {
    const char* entry;
    std::int32_t attempts;
    std::int32_t timeout;
    std::int32_t controlTimeout;
    std::int32_t maxSize;
};

TEST_F(JobDefaultsTest, EntriesAreRaisedToTheirMinimumsAndStored) {
    // Every row reuses the same store and overwrites all four keys. Leading digits are taken, so
    // '12x' gives 12. Text, a sign or a value below the minimum gives the minimum: 10 attempts,
    // 1000 ms, 3000 ms for control, 32 bytes. The block size is also rounded down to a multiple of
    // 8 and capped at 224: 100 becomes 96, 39 becomes 32 and 40 stays 40.
    const EntryCase rows[] = {
        {"3", 10, 1000, 3000, 32},       {"12x", 12, 1000, 3000, 32},
        {"abc", 10, 1000, 3000, 32},     {"100", 100, 1000, 3000, 96},
        {"1500", 1500, 1500, 3000, 224}, {"5000", 5000, 5000, 5000, 224},
        {"-7", 10, 1000, 3000, 32},      {"39", 39, 1000, 3000, 32},
        {"40", 40, 1000, 3000, 40},
    };
    for (const EntryCase& row : rows) {
        ApplyDefaultAttempts(store, row.entry);
        ApplyDefaultTimeout(store, row.entry);
        ApplyControlTimeout(store, row.entry);
        ApplyMaxBlockSize(store, row.entry);
        EXPECT_EQ(store.ReadInteger("TASK", "Att", 0), row.attempts) << row.entry;
        EXPECT_EQ(store.ReadInteger("TASK", "Timeout", 0), row.timeout) << row.entry;
        EXPECT_EQ(store.ReadInteger("TASK", "TimeoutCtrl", 0), row.controlTimeout) << row.entry;
        EXPECT_EQ(store.ReadInteger("TASK", "MaxSize", 0), row.maxSize) << row.entry;
    }
}

TEST_F(JobDefaultsTest, StoredMaxSizeIsClampedWhenUsed) {
    // A value already in the file is bounded in the same way when used: 231 gives 224, 33 gives
    // 32, and both 20 and -5 give 32.
    const std::pair<std::int32_t, std::uint32_t> rows[] = {
        {224, 224}, {100, 96}, {20, 32}, {1000, 224}, {-5, 32}, {231, 224}, {33, 32}};
    for (const auto& [stored, used] : rows) {
        store.WriteInteger("TASK", "MaxSize", stored);
        EXPECT_EQ(MaxBlockSize(store), used) << stored;
    }
}

TEST_F(JobDefaultsTest, OneJobsLimitsTakeOnlySensibleEntries) {
    // The last two eui bytes make serial 12345, which the header repeats. The job starts with 50
    // attempts and 10000 ms.
    BUS_TASK job(DevEui{1, 2, 3, 4, 0, 0, 0x30, 0x39}, JobKind::Query, 50, 10000);
    job.SetHeader("12345: Запрос состояния");
    const TextPrompt attempts = JobAttemptsPrompt(job);
    EXPECT_EQ(attempts.caption, "Изменить попытки");
    EXPECT_EQ(attempts.prompt, "Введите количество попыток задания...");
    EXPECT_EQ(attempts.initial, "50");
    // A per-job entry that is unreadable or below its floor is refused with false and leaves the
    // job unchanged. The floor is 2 attempts here and 500 ms for the timeout below, both lower
    // than the store's minimums.
    EXPECT_FALSE(ApplyJobAttempts(job, "1"));
    EXPECT_FALSE(ApplyJobAttempts(job, "x"));
    EXPECT_EQ(job.attempts, 50u);
    EXPECT_TRUE(ApplyJobAttempts(job, "2"));
    EXPECT_EQ(job.attempts, 2u);

    const TextPrompt timeout = JobTimeoutPrompt(job);
    EXPECT_EQ(timeout.caption, "Изменить таймаут");
    EXPECT_EQ(timeout.prompt, "Введите таймаут попытки, мс");
    EXPECT_EQ(timeout.initial, "10000");
    EXPECT_FALSE(ApplyJobTimeout(job, "499"));
    EXPECT_EQ(job.timeout, 10000u);
    EXPECT_TRUE(ApplyJobTimeout(job, "500"));
    EXPECT_EQ(job.timeout, 500u);

    // The question puts the job's header on its own line after the prompt and ends it with a
    // spaced question mark.
    const JobMessage question = DeleteJobQuestion(job);
    EXPECT_EQ(question.text, "Удалить задание\n12345: Запрос состояния ?");
    EXPECT_EQ(question.caption, "Внимание");
}

TEST_F(JobDefaultsTest, NewJobLimitsByKind) {
    // Control jobs take TimeoutCtrl and every other kind, Unknown included, takes Timeout; Att
    // serves all kinds alike.
    store.WriteInteger("TASK", "Att", 17);
    store.WriteInteger("TASK", "Timeout", 2500);
    store.WriteInteger("TASK", "TimeoutCtrl", 45000);
    for (const JobKind kind : {JobKind::ReadSchedule, JobKind::WriteSchedule,
                               JobKind::FirmwareUpdate, JobKind::Query, JobKind::Unknown}) {
        EXPECT_EQ(NewJobLimits(store, kind).timeoutMs, 2500u);
        EXPECT_EQ(NewJobLimits(store, kind).attempts, 17u);
    }
    EXPECT_EQ(NewJobLimits(store, JobKind::Control).timeoutMs, 45000u);
}

TEST_F(JobDefaultsTest, StoredDefaultsBelowTheDialogMinimumsAreRaisedOnRead) {
    struct Case {
        const char* att;  // nullptr: the key is missing
        const char* timeout;
        const char* timeoutCtrl;
        std::uint32_t attempts;
        std::uint32_t timeoutMs;
        std::uint32_t controlTimeoutMs;
    };
    // Each row starts from an emptied TASK section. A missing key gives the full default of 50,
    // 10000 or 30000. A value that is present but unreadable, empty, zero or negative counts as
    // below the minimum and is raised to 10, 1000 or 3000. Values at or just above a minimum pass
    // unchanged.
    const Case rows[] = {
        {nullptr, nullptr, nullptr, 50, 10000, 30000},  // the defaults
        {"7", "999", "2999", 10, 1000, 3000},
        {"-5", "-5", "-5", 10, 1000, 3000},
        {"0", "0", "0", 10, 1000, 3000},
        {"abc", "", "x", 10, 1000, 3000},
        {"10", "1000", "3000", 10, 1000, 3000},
        {"11", "1001", "3001", 11, 1001, 3001},
    };
    for (const Case& row : rows) {
        store.DeleteSection("TASK");
        const std::pair<const char*, const char*> keys[] = {
            {"Att", row.att}, {"Timeout", row.timeout}, {"TimeoutCtrl", row.timeoutCtrl}};
        for (const auto& [key, value] : keys) {
            if (value != nullptr) {
                store.WriteString("TASK", key, value);
            }
        }
        // Both kinds share the attempts value, so only their timeouts differ.
        const JobLimits read = NewJobLimits(store, JobKind::ReadSchedule);
        const JobLimits control = NewJobLimits(store, JobKind::Control);
        EXPECT_EQ(read.attempts, row.attempts) << (row.att ? row.att : "missing");
        EXPECT_EQ(read.timeoutMs, row.timeoutMs) << (row.timeout ? row.timeout : "missing");
        EXPECT_EQ(control.attempts, row.attempts);
        EXPECT_EQ(control.timeoutMs, row.controlTimeoutMs)
            << (row.timeoutCtrl ? row.timeoutCtrl : "missing");
    }
}

}  // namespace
}  // namespace nocturna
