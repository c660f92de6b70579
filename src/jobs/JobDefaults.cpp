/*
 * Reads and stores the job settings of section TASK and each job's own limits, and builds the
 * dialog prompts for them. New-job limits are read with the dialog minimums applied, so a
 * hand-edited value below them still gives a usable job. Typed defaults are stored already raised
 * to their minimum. The largest block size is clamped and rounded when typed and again when read.
 * A typed per-job value below its floor is refused and the job is left as it was.
 */
#include "jobs/JobDefaults.h"

#include <algorithm>

#include "jobs/BusTask.h"
#include "storage/NumberText.h"
#include "storage/SettingsCatalogue.h"

namespace nocturna {

namespace {

constexpr std::int32_t kMinDefaultAttempts = 10;
constexpr std::int32_t kMinDefaultTimeout = 1000;
constexpr std::int32_t kMinControlTimeout = 3000;
constexpr std::int32_t kMinJobAttempts = 2;
constexpr std::int32_t kMinJobTimeout = 500;
constexpr std::uint32_t kBlockStep = 8;

constexpr std::string_view kAttemptsCaption = "Количество попыток";
constexpr std::string_view kAttemptsPrompt = "Введите количество попыток (10...)";
constexpr std::string_view kTimeoutCaption = "Таймаут попытки";
constexpr std::string_view kTimeoutPrompt = "Введите таймаут, мс (2000...)";
constexpr std::string_view kControlTimeoutPrompt = "Введите таймаут, мс (3000...)";
constexpr std::string_view kMaxSizeCaption = "Максимальный размер пакета";
constexpr std::string_view kMaxSizePrompt = "Введите максимальный размер пакета (32...224)";
constexpr std::string_view kJobAttemptsCaption = "Изменить попытки";
constexpr std::string_view kJobAttemptsPrompt = "Введите количество попыток задания...";
constexpr std::string_view kJobTimeoutCaption = "Изменить таймаут";
constexpr std::string_view kJobTimeoutPrompt = "Введите таймаут попытки, мс";
constexpr std::string_view kDeleteQuestionStart = "Удалить задание\n";
constexpr std::string_view kDeleteQuestionEnd = " ?";
constexpr std::string_view kAttentionCaption = "Внимание";

// A stored default below what the dialogs accept is read as that minimum: a hand-edited
// TASK/Timeout=-5 must not send a downlink on every timer tick.
std::uint32_t AtLeast(std::int32_t value, std::int32_t minimum) {
    // std::max runs on the signed value before the cast, so a negative stored number becomes the
    // minimum instead of wrapping to a huge unsigned one: -5 with minimum 1000 gives 1000.
    return static_cast<std::uint32_t>(std::max(value, minimum));
}

void StoreAtLeast(TFastIniFile& store, const IntSetting& setting, std::string_view entry,
                  std::int32_t minimum) {
    // The entry is read leniently, so text with no leading digits parses as 0 and is stored as the
    // minimum, for example 10 attempts.
    Write(store, setting, std::max(ParseLeadingInt(entry), minimum));
}

}  // namespace

JobLimits NewJobLimits(const TFastIniFile& store, JobKind kind) {
    // Control jobs read their own timeout setting and have a higher floor, 3000 ms instead of 1000
    // ms; attempts share one setting for every kind.
    const bool control = kind == JobKind::Control;
    const IntSetting& timeout = control ? settings::kTaskTimeoutCtrl : settings::kTaskTimeout;
    return JobLimits{
        AtLeast(Read(store, settings::kTaskAttempts), kMinDefaultAttempts),
        AtLeast(Read(store, timeout), control ? kMinControlTimeout : kMinDefaultTimeout)};
}

std::uint32_t EffectiveMaxBlockSize(std::int32_t size) {
    // Clamping first keeps the value inside the settings range before it is cast to unsigned and
    // rounded down to a multiple of 8: an in-range 100 gives 100 / 8 * 8 = 96.
    const std::int32_t clamped =
        std::clamp(size, settings::kTaskMaxSizeMin, settings::kTaskMaxSizeMax);
    return static_cast<std::uint32_t>(clamped) / kBlockStep * kBlockStep;
}

std::uint32_t MaxBlockSize(const TFastIniFile& store) {
    // A stored value goes through the same clamp and rounding, so a hand-edited size outside the
    // range still gives a block size the protocol accepts.
    return EffectiveMaxBlockSize(Read(store, settings::kTaskMaxSize));
}

TextPrompt DefaultAttemptsPrompt(const TFastIniFile& store) {
    return {kAttemptsCaption, kAttemptsPrompt,
            std::to_string(Read(store, settings::kTaskAttempts))};
}

void ApplyDefaultAttempts(TFastIniFile& store, std::string_view entry) {
    StoreAtLeast(store, settings::kTaskAttempts, entry, kMinDefaultAttempts);
}

TextPrompt DefaultTimeoutPrompt(const TFastIniFile& store) {
    // Unlike the other prompts, this one opens with a separate prompt default when nothing is
    // stored.
    return {
        kTimeoutCaption, kTimeoutPrompt,
        std::to_string(ReadOr(store, settings::kTaskTimeout, settings::kTaskTimeoutPromptDefault))};
}

void ApplyDefaultTimeout(TFastIniFile& store, std::string_view entry) {
    StoreAtLeast(store, settings::kTaskTimeout, entry, kMinDefaultTimeout);
}

TextPrompt ControlTimeoutPrompt(const TFastIniFile& store) {
    return {kTimeoutCaption, kControlTimeoutPrompt,
            std::to_string(Read(store, settings::kTaskTimeoutCtrl))};
}

void ApplyControlTimeout(TFastIniFile& store, std::string_view entry) {
    StoreAtLeast(store, settings::kTaskTimeoutCtrl, entry, kMinControlTimeout);
}

TextPrompt MaxBlockSizePrompt(const TFastIniFile& store) {
    return {kMaxSizeCaption, kMaxSizePrompt, std::to_string(MaxBlockSize(store))};
}

void ApplyMaxBlockSize(TFastIniFile& store, std::string_view entry) {
    // The effective size is what gets stored, so the prompt shows exactly the size used later: a
    // typed 100 is saved as 96.
    Write(store, settings::kTaskMaxSize,
          static_cast<std::int32_t>(EffectiveMaxBlockSize(ParseLeadingInt(entry))));
}

TextPrompt JobAttemptsPrompt(const BUS_TASK& job) {
    return {kJobAttemptsCaption, kJobAttemptsPrompt, std::to_string(job.attempts)};
}

bool ApplyJobAttempts(BUS_TASK& job, std::string_view entry) {
    const std::int32_t value = ParseLeadingInt(entry);
    // Too small is refused, not raised, and job.attempts keeps its old value. An empty entry
    // parses as 0 and is refused the same way.
    if (value < kMinJobAttempts) {
        return false;
    }
    job.attempts = static_cast<std::uint32_t>(value);
    return true;
}

TextPrompt JobTimeoutPrompt(const BUS_TASK& job) {
    return {kJobTimeoutCaption, kJobTimeoutPrompt, std::to_string(job.timeout)};
}

bool ApplyJobTimeout(BUS_TASK& job, std::string_view entry) {
    const std::int32_t value = ParseLeadingInt(entry);
    // The same rule with a 500 ms floor: "499" returns false and the job keeps its timeout.
    if (value < kMinJobTimeout) {
        return false;
    }
    job.timeout = static_cast<std::uint32_t>(value);
    return true;
}

JobMessage DeleteJobQuestion(const BUS_TASK& job) {
    // The job's header sits between the question and the trailing " ?", so the operator sees which
    // job would go.
    return {std::string(kDeleteQuestionStart) + job.Header() + std::string(kDeleteQuestionEnd),
            std::string(kAttentionCaption)};
}

}  // namespace nocturna
