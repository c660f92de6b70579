/*
 * Checks whether a firmware update may start for a unit, and starts it by reading the image file
 * into a new job. Refusals that need no job come first: an update already running, the queue's own
 * reason, a file that will not open, and a bad length. Once the job exists, a failed read leaves
 * it in the queue marked failed and named.
 */
#include "jobs/UpdateStart.h"

#include "storage/File.h"

namespace nocturna {

namespace {

constexpr std::string_view kErrorCaption = "Ошибка";
constexpr std::string_view kUnitCaptionPrefix = "БУС ";
constexpr std::string_view kAlreadyRunning = "Программирование уже выполняется ...";
constexpr std::string_view kCannotReach = "Программирование невозможно:\n";
constexpr std::string_view kCannotOpen = "Не удалось открыть файл:\n";
constexpr std::string_view kBadLength = "Ошибка длины файла:\n";
constexpr std::string_view kNoMemory = "Не удалось получить память для файла:\n";
constexpr std::string_view kCannotRead = "Не удалось прочитать файл:\n";

UpdateStart Refusal(std::string_view text, const std::filesystem::path& file,
                    BUS_TASK* job = nullptr) {
    return UpdateStart{job,
                       JobMessage{std::string(text) + file.string(), std::string(kErrorCaption)}};
}

// The job stays in the queue, failed and named, so the operator sees what was tried.
UpdateStart Fail(BUS_TASK_LIST& jobs, BUS_TASK& job, std::string_view text,
                 const std::filesystem::path& file) {
    job.SetState(JobState::Failed);
    jobs.Describe(job);
    return Refusal(text, file, &job);
}

}  // namespace

std::optional<JobMessage> CheckNoUpdateRunning(BUS_TASK_LIST& jobs, const BUS_LORA& unit) {
    if (jobs.FindUpdateJob(unit.devEui) == nullptr) {
        return std::nullopt;
    }
    return JobMessage{std::string(kAlreadyRunning),
                      std::string(kUnitCaptionPrefix) + unit.DevEUIText()};
}

std::optional<JobMessage> CheckUpdateCanStart(BUS_TASK_LIST& jobs, const BUS_LORA& unit) {
    // A running update is reported before the queue's general reason, so the operator gets the
    // more specific message.
    if (auto refusal = CheckNoUpdateRunning(jobs, unit)) {
        return refusal;
    }
    // An empty reason from the queue means the unit can be reached.
    const std::string reason = jobs.Refusal(unit.devEui);
    if (reason.empty()) {
        return std::nullopt;
    }
    return JobMessage{std::string(kCannotReach) + reason,
                      std::string(kUnitCaptionPrefix) + unit.DevEUIText()};
}

UpdateStart StartUpdate(BUS_TASK_LIST& jobs, const BUS_LORA& unit,
                        const std::filesystem::path& file, bool resume) {
    if (auto refusal = CheckUpdateCanStart(jobs, unit)) {
        return UpdateStart{nullptr, std::move(refusal)};
    }
    TFile input;
    if (!input.Open(file, FileAccess::Read)) {
        return Refusal(kCannotOpen, file);
    }
    const std::int64_t length = input.Size();
    // The length is checked before any job is made, so a bad file leaves the queue unchanged.
    if (!IsValidFirmwareLength(length)) {
        return Refusal(kBadLength, file);
    }
    // The job is added before reading, so the image is read straight into the job's own firmware
    // buffer.
    BUS_TASK& job = jobs.AddJob(unit.devEui, JobKind::FirmwareUpdate);
    // The length is cast to unsigned only after it has passed the length check.
    switch (FirmwareImage::Read(input, static_cast<std::uint64_t>(length), job.firmware.image)) {
        case FirmwareImage::ReadError::NoMemory:
            return Fail(jobs, job, kNoMemory, file);
        case FirmwareImage::ReadError::ReadFailed:
            return Fail(jobs, job, kCannotRead, file);
        case FirmwareImage::ReadError::None:
            break;
    }
    // The resume choice is kept as checkMode. The sent count and lastSendTick are reset before
    // Describe, so the first description shows a fresh transfer.
    job.firmware.checkMode = resume;
    job.firmware.fileName = file.string();
    job.firmware.sent = 0;
    job.lastSendTick = 0;
    jobs.Describe(job);
    return UpdateStart{&job, std::nullopt};
}

}  // namespace nocturna
