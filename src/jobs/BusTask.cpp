/*
 * Holds a queued command job: its unit and kind, its request counters and the parameters of each
 * kind. It also turns the kind, state and parameters into the texts its panel shows. Each setter
 * stores its text first and passes it to the panel only when one exists, so a job without a panel
 * still keeps its header, status and hint. SetState also tells the end sink when a job first
 * reaches Done or Failed.
 */
#include "jobs/BusTask.h"

#include <array>

namespace nocturna {

namespace {

// Indexed by JobKind's numeric value, so the order must follow the enum. The table's size sets the
// bound JobKindFromNumber accepts.
constexpr std::array<std::string_view, 6> kKindNames = {
    "Неизвестно...", "Чтение расписания", "Запись расписания",
    "Обновление ПО", "Управление",        "Запрос состояния",
};

// Indexed by JobState. Running's entry is empty, so SetState leaves the last request's status in
// place.
constexpr std::array<std::string_view, 5> kStateTexts = {
    "Ожидание", "", "Остановлено...", "Успешно выполнено!", "Ошибка выполнения!",
};

constexpr std::int32_t kScheduleMode = 0;
constexpr std::int32_t kPhotosensorMode = 1;
constexpr std::int32_t kManualMode = 2;

std::string Number(std::uint64_t value) {
    return std::to_string(value);
}

// `day` counts from 0 and endDay is one past the last day, which makes endDay the last day counted
// from 1. For example, day 4 with endDay 5 shows one day, 5; day 0 with endDay 7 shows 1...7.
// Because `day` moves forward as the job runs, a header made later shows only the days left.
std::string ScheduleRangeText(const BUS_TASK& job) {
    const unsigned firstShown = job.day + 1u;
    if (job.endDay == firstShown) {
        return " (День " + Number(firstShown) + ")";
    }
    return " (Дни " + Number(firstShown) + "..." + Number(job.endDay) + ")";
}

std::string ControlText(const BUS_TASK& job) {
    switch (job.mode) {
        case kScheduleMode:
            return " (Расписание)";
        case kPhotosensorMode:
            return " (Фотодатчик " + Number(job.levelOn) + "/" + Number(job.levelOff) + ")";
        case kManualMode:
            // Any nonzero dimming is shown as switching on.
            return job.dimming != 0 ? " (Включение)" : " (Выключение)";
        default:
            return {};
    }
}

std::string CoverageText(const BUS_TASK& job) {
    switch (job.kind) {
        case JobKind::ReadSchedule:
        case JobKind::WriteSchedule:
            return ScheduleRangeText(job);
        case JobKind::FirmwareUpdate:
            // This is the size of the padded image held in memory.
            return " (Всего байтов: " + Number(job.firmware.image.Size()) + ")";
        case JobKind::Control:
            return ControlText(job);
        default:
            return {};
    }
}

}  // namespace

// For example, 7 maps to Unknown, because the table has 6 names.
JobKind JobKindFromNumber(std::uint32_t number) {
    return number < kKindNames.size() ? static_cast<JobKind>(number) : JobKind::Unknown;
}

// The kind passes through JobKindFromNumber first, so even a number cast into JobKind outside the
// enum indexes within the table.
std::string_view KindName(JobKind kind) {
    return kKindNames[static_cast<std::size_t>(
        JobKindFromNumber(static_cast<std::uint32_t>(kind)))];
}

std::string_view StateText(JobState state) {
    const auto index = static_cast<std::size_t>(state);
    // A state with no entry returns an empty text, so SetState keeps the current status.
    return index < kStateTexts.size() ? kStateTexts[index] : std::string_view{};
}

BUS_TASK::BUS_TASK(const DevEui& unit, JobKind jobKind, std::uint32_t maxAttempts,
                   std::uint32_t timeoutMs)
    : devEui(unit), kind(jobKind), attempts(maxAttempts), timeout(timeoutMs) {}

void BUS_TASK::SetState(JobState state) {
    // Worked out before state_ changes, so setting Done on a job that is already Done does not
    // report a second end.
    const bool ends = state != state_ && (state == JobState::Done || state == JobState::Failed);
    state_ = state;
    if (ends && endSink_ != nullptr) {
        endSink_->JobEnded(*this, state, false);
    }
    if (panel_) {
        panel_->SetIcon(state);
    }
    const std::string_view text = StateText(state);
    if (!text.empty()) {
        SetStatus(std::string(text));
    }
}

void BUS_TASK::SetStatus(std::string text) {
    status_ = std::move(text);
    if (panel_) {
        panel_->SetStatus(status_);
    }
}

void BUS_TASK::SetHint(std::string text) {
    hint_ = std::move(text);
    if (panel_) {
        panel_->SetHint(hint_);
    }
}

void BUS_TASK::SetHeader(std::string text) {
    header_ = std::move(text);
    if (panel_) {
        panel_->SetHeader(header_);
    }
}

// For example, serial 1234 on a ReadSchedule job with day 0 and endDay 1 gives "1234: ", then the
// kind name, then " (День 1)".
std::string HeaderText(const BUS_TASK& job) {
    return Number(SerialNumber(job.devEui)) + ": " + std::string(KindName(job.kind)) +
           CoverageText(job);
}

}  // namespace nocturna
