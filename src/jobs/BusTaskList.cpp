/*
 * Keeps the queue of command jobs and drives each one. Process starts Waiting jobs and either
 * re-sends or fails Running ones on timeout. The On* handlers match incoming reports to the unit's
 * jobs and then move them on, complete them or fail them. Firmware-update jobs pass their transfer
 * steps to firmware_; every other kind sends through context_.commands. Ending a job can delete
 * finished jobs while jobs_ is being walked, so every walk holds a Walk guard. During a walk,
 * removal only marks jobs removed_ and drops their panels; the outermost guard erases them when it
 * ends. Count, Item and the lookups skip marked jobs.
 */
#include "jobs/BusTaskList.h"

#include <algorithm>
#include <string>

#include "jobs/JobDefaults.h"
#include "storage/SettingsCatalogue.h"

namespace nocturna {

namespace {

constexpr std::string_view kAttempt = " Попытка ";
constexpr std::string_view kReadSent = "Послан запрос. День ";
constexpr std::string_view kWriteSent = "Послана запись. День ";
constexpr std::string_view kWriteDiffers = "Ошибка: БУС записал не то, что послано. День ";
constexpr std::string_view kControlSent = "Послано управление: ";
constexpr std::string_view kQuerySent = "Послан запрос:";
constexpr std::string_view kDimmingPart = "Dimm=";
constexpr std::string_view kAnswered = "УСПЕШНО !";

constexpr std::int32_t kPhotosensorMode = 1;
constexpr std::int32_t kManualMode = 2;
// What the router passes for a unit that never reported its dimming.
constexpr std::int32_t kNoDimming = -1;

std::string Number(std::uint64_t value) {
    return std::to_string(value);
}

bool IsScheduleJob(const BUS_TASK& job) {
    return job.kind == JobKind::ReadSchedule || job.kind == JobKind::WriteSchedule;
}

}  // namespace

// Keeps deleted jobs in the list, without panels, until the outermost walk of the queue
// has ended.
class BUS_TASK_LIST::Walk {
  public:
    // Guards may nest, for example a handler's walk inside another. Sweep runs only when the depth
    // drops back to zero and something was marked.
    explicit Walk(BUS_TASK_LIST& list) : list_(list) { ++list_.walkDepth_; }
    ~Walk() {
        if (--list_.walkDepth_ == 0 && list_.sweepPending_) {
            list_.Sweep();
        }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

  private:
    BUS_TASK_LIST& list_;
};

// deleteDone_ starts from the stored kDeleteTask setting.
BUS_TASK_LIST::BUS_TASK_LIST(Context context)
    : context_(context),
      firmware_(FirmwareUpdate::Context{context.registry, context.commands, context.clock,
                                        context.store}),
      deleteDone_(Read(context.store, settings::kDeleteTask)) {}

// With no walk open, Clear erases every job, and its panel with it, at once.
BUS_TASK_LIST::~BUS_TASK_LIST() {
    Clear();
}

BUS_TASK& BUS_TASK_LIST::AddJob(const DevEui& devEui, std::uint32_t kind) {
    return AddJob(devEui, JobKindFromNumber(kind));
}

// The kind is checked again, so a value cast from an unknown number becomes Unknown, which Start
// then fails. The attempts and timeout come from the stored defaults for that kind. The job takes
// the list's current endSink_.
BUS_TASK& BUS_TASK_LIST::AddJob(const DevEui& devEui, JobKind kind) {
    kind = JobKindFromNumber(static_cast<std::uint32_t>(kind));
    const JobLimits limits = NewJobLimits(context_.store, kind);
    auto created = std::make_unique<BUS_TASK>(devEui, kind, limits.attempts, limits.timeoutMs);
    BUS_TASK& job = *created;
    job.endSink_ = endSink_;
    jobs_.push_back(std::move(created));
    if (context_.area != nullptr) {
        // This runs only when there is a panel area. The new panel is shown as Waiting, and every
        // panel is restacked in queue order; removed jobs have no panel, so they drop out.
        job.panel_ = context_.area->CreatePanel(job);
        job.SetState(JobState::Waiting);
        std::vector<JobPanel*> panels;
        for (const auto& each : jobs_) {
            if (each->panel_) {
                panels.push_back(each->panel_.get());
            }
        }
        context_.area->Restack(panels);
    }
    return job;
}

// Called after the fields of each kind are set, because HeaderText reads them.
void BUS_TASK_LIST::Describe(BUS_TASK& job) {
    job.SetHeader(HeaderText(job));
}

BUS_TASK& BUS_TASK_LIST::AddControlJob(const DevEui& devEui, const ControlRequest& request) {
    BUS_TASK& job = AddJob(devEui, JobKind::Control);
    job.mode = request.mode;
    job.dimming = request.dimming;
    job.duration = request.durationSeconds;
    job.levelOn = request.levelOn;
    job.levelOff = request.levelOff;
    Describe(job);
    return job;
}

BUS_TASK& BUS_TASK_LIST::AddQueryJob(const DevEui& devEui) {
    BUS_TASK& job = AddJob(devEui, JobKind::Query);
    Describe(job);
    return job;
}

void BUS_TASK_LIST::Process() {
    Walk walk(*this);
    // By index: a job may be added while a request is out.
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        BUS_TASK& job = *jobs_[i];
        if (job.removed_) {
            continue;
        }
        // Waiting jobs start and Running ones are checked for timeout; Stopped, Done and Failed
        // jobs are left alone. The bound is read again on every pass, so jobs added during the
        // loop are visited too.
        if (job.State() == JobState::Waiting) {
            Start(job);
        } else if (job.State() == JobState::Running) {
            Tick(job);
        }
    }
}

// When no sweep is pending, the vector holds only live jobs. Otherwise marked jobs are left out of
// the count. Item numbers jobs the same way, so its indices match Count.
std::size_t BUS_TASK_LIST::Count() const {
    if (!sweepPending_) {
        return jobs_.size();
    }
    return static_cast<std::size_t>(
        std::count_if(jobs_.begin(), jobs_.end(), [](const auto& job) { return !job->removed_; }));
}

BUS_TASK* BUS_TASK_LIST::Item(std::size_t index) {
    if (!sweepPending_) {
        return index < jobs_.size() ? jobs_[index].get() : nullptr;
    }
    for (const auto& job : jobs_) {
        // `index` counts down only on live jobs. For example, with jobs live, removed, live, index
        // 1 returns the third.
        if (!job->removed_ && index-- == 0) {
            return job.get();
        }
    }
    return nullptr;
}

BUS_TASK* BUS_TASK_LIST::FindUpdateJob(const DevEui& devEui) {
    for (const auto& job : jobs_) {
        if (!job->removed_ && job->kind == JobKind::FirmwareUpdate && job->devEui == devEui) {
            return job.get();
        }
    }
    return nullptr;
}

// startTick records when the job began. An unknown kind fails at once, with no send.
void BUS_TASK_LIST::Start(BUS_TASK& job) {
    job.startTick = Now();
    switch (job.kind) {
        case JobKind::ReadSchedule:
        case JobKind::WriteSchedule:
        case JobKind::Control:
        case JobKind::Query:
            job.attempt = 1;
            // Running first, so a request that fails the job leaves it failed.
            job.SetState(JobState::Running);
            SendRequest(job);
            break;
        case JobKind::FirmwareUpdate:
            firmware_.Start(job);
            break;
        default:
            job.SetState(JobState::Failed);
            break;
    }
}

// Unsigned subtraction of the 32-bit ticks stays right across the counter wrapping. For example,
// with attempts = 3, sends 1, 2 and 3 go out; the next timeout raises attempt to 4, and the job
// fails without a fourth send.
void BUS_TASK_LIST::Tick(BUS_TASK& job) {
    if (Now() - job.lastSendTick < job.timeout) {
        return;
    }
    ++job.attempt;
    if (job.attempt > job.attempts) {
        job.SetState(JobState::Failed);
        return;
    }
    if (job.kind == JobKind::FirmwareUpdate) {
        firmware_.OnTimeout(job);
    } else {
        SendRequest(job);
    }
}

std::string BUS_TASK_LIST::Refusal(const DevEui& devEui) const {
    return context_.commands.Refusal(DevEuiText(devEui));
}

void BUS_TASK_LIST::SendRequest(BUS_TASK& job) {
    // A command that cannot reach the unit at all fails the job at once, saying why.
    if (std::string refusal = Refusal(job.devEui); !refusal.empty()) {
        job.SetState(JobState::Failed);
        job.SetStatus(std::move(refusal));
        return;
    }
    // Firmware-update jobs fall to the default case, because their sends go through firmware_.
    switch (job.kind) {
        case JobKind::ReadSchedule:
            SendReadDay(job);
            break;
        case JobKind::WriteSchedule:
            SendWriteDay(job);
            break;
        case JobKind::Control:
            SendControl(job);
            break;
        case JobKind::Query:
            SendQuery(job);
            break;
        default:
            break;
    }
}

// `day` is checked against kDaysPerYear before it reaches the command. The status shows day + 1,
// so day 0 shows as 1.
void BUS_TASK_LIST::SendReadDay(BUS_TASK& job) {
    if (job.day >= kDaysPerYear) {
        job.SetState(JobState::Failed);
        return;
    }
    // Marked before sending, so the timeout counts from this send.
    MarkSend(job);
    if (const BUS_LORA* unit = context_.registry.FindByDevEUI(job.devEui)) {
        context_.commands.SendScheduleRead(*unit, job.day);
    } else {
        // Reading needs nothing of the record but the unit's identity.
        BUS_LORA standIn;
        standIn.devEui = job.devEui;
        context_.commands.SendScheduleRead(standIn, job.day);
    }
    job.SetStatus(std::string(kReadSent) + Number(job.day + 1u) + std::string(kAttempt) +
                  Number(job.attempt));
}

// Unlike reading, writing needs the registry record, because the day's content comes from its
// schedule. An invalid stored day fails the job instead of being sent.
void BUS_TASK_LIST::SendWriteDay(BUS_TASK& job) {
    const BUS_LORA* unit = context_.registry.FindByDevEUI(job.devEui);
    if (unit == nullptr || job.day >= kDaysPerYear || !IsValidDay(unit->Schedule().Day(job.day))) {
        job.SetState(JobState::Failed);
        return;
    }
    MarkSend(job);
    // Kept so that OnScheduleDay can compare the unit's echo with exactly what went out.
    job.written = unit->Schedule().Day(job.day);
    context_.commands.SendScheduleWrite(*unit, job.day, job.written);
    job.SetStatus(std::string(kWriteSent) + Number(job.day + 1u) + std::string(kAttempt) +
                  Number(job.attempt));
}

// Unlike writing, control does not need the unit to be in the registry.
void BUS_TASK_LIST::SendControl(BUS_TASK& job) {
    MarkSend(job);
    const auto send = [&](const BUS_LORA& unit) {
        context_.commands.SendModeCommand(unit, job.mode, job.dimming, job.duration, job.levelOn,
                                          job.levelOff);
    };
    if (const BUS_LORA* unit = context_.registry.FindByDevEUI(job.devEui)) {
        send(*unit);
    } else {
        BUS_LORA standIn;
        standIn.devEui = job.devEui;
        send(standIn);
    }
    // Dimming appears in the status only in photosensor and manual modes.
    const bool showsDimming = job.mode == kPhotosensorMode || job.mode == kManualMode;
    job.SetStatus(std::string(kControlSent) +
                  (showsDimming ? std::string(kDimmingPart) + Number(job.dimming) : std::string()) +
                  std::string(kAttempt) + Number(job.attempt));
}

void BUS_TASK_LIST::SendQuery(BUS_TASK& job) {
    MarkSend(job);
    context_.commands.SendQuery(job.devEui);
    job.SetStatus(std::string(kQuerySent) + std::string(kAttempt) + Number(job.attempt));
}

// lastSendTick is where Tick measures the timeout from; kPhaseRequest marks that a request is out.
void BUS_TASK_LIST::MarkSend(BUS_TASK& job) {
    job.lastSendTick = Now();
    job.phase = kPhaseRequest;
}

// When deleteDone_ is on, this can delete the job it just completed; inside a walk, that only
// marks it.
void BUS_TASK_LIST::Complete(BUS_TASK& job) {
    job.SetState(JobState::Done);
    CleanUpFinished();
}

void BUS_TASK_LIST::CleanUpFinished() {
    if (deleteDone_) {
        DeleteDone();
    }
}

// Example: a write job with day 3 and endDay 6 gets a matching echo for day 3. Its day becomes 4,
// attempt resets to 1, and day 4 is requested. A report for day 4 while the job is still at 3
// returns with no change.
void BUS_TASK_LIST::OnScheduleDay(const DevEui& devEui, std::uint16_t day,
                                  const DayRecord& record) {
    Walk walk(*this);
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        BUS_TASK& job = *jobs_[i];
        if (job.removed_ || job.State() != JobState::Running || !IsScheduleJob(job) ||
            job.devEui != devEui) {
            continue;
        }
        // Only the unit's first running schedule job may move: days answer in order.
        if (job.day != day) {
            return;
        }
        // The unit echoes what it stored; anything else than what was sent is no success.
        if (job.kind == JobKind::WriteSchedule && record != job.written) {
            job.SetState(JobState::Failed);
            job.SetStatus(std::string(kWriteDiffers) + Number(day + 1u) + ": " + DayText(record));
            return;
        }
        ++job.day;
        if (job.day >= job.endDay) {
            Complete(job);
        } else {
            job.attempt = 1;
            SendRequest(job);
        }
        return;
    }
}

// Every matching Control job of the unit is completed, not only the first. Each job is checked
// against the reported mode.
void BUS_TASK_LIST::OnModeReport(const DevEui& devEui, std::int32_t mode, std::int32_t dimming) {
    Walk walk(*this);
    ForEachJob(devEui, JobKind::Control, [&](BUS_TASK& job) {
        if (job.mode != mode) {
            return;
        }
        // For a manual job with dimming 50, a report of 30 is ignored, while a report of 50 or
        // kNoDimming completes it.
        if (mode == kManualMode && dimming != kNoDimming && job.dimming != dimming) {
            return;
        }
        job.SetState(JobState::Done);
        job.SetStatus(std::string(kAnswered));
        CleanUpFinished();
    });
}

void BUS_TASK_LIST::OnStateReport(const DevEui& devEui) {
    Walk walk(*this);
    ForEachJob(devEui, JobKind::Query, [&](BUS_TASK& job) {
        job.SetState(JobState::Done);
        job.SetStatus(std::string(kAnswered));
        CleanUpFinished();
    });
}

// Only Running jobs take acknowledgements. When OnAck returns true, finished jobs are cleaned up
// as after any other completion.
void BUS_TASK_LIST::OnUpdateAck(const DevEui& devEui, std::uint16_t value, bool checksumPresent,
                                std::uint32_t checksum) {
    Walk walk(*this);
    ForEachJob(devEui, JobKind::FirmwareUpdate, [&](BUS_TASK& job) {
        if (job.State() == JobState::Running &&
            firmware_.OnAck(job, value, checksumPresent, checksum)) {
            CleanUpFinished();
        }
    });
}

void BUS_TASK_LIST::OnChecksumReply(const DevEui& devEui, std::uint16_t first, std::uint16_t last,
                                    std::uint32_t checksum) {
    Walk walk(*this);
    ForEachJob(devEui, JobKind::FirmwareUpdate, [&](BUS_TASK& job) {
        // A stopped job must not send; the reply is simply lost to it.
        if (job.State() == JobState::Running) {
            firmware_.OnChecksumReply(job, first, last, checksum);
        }
    });
}

// Goes by index and checks removed_ on each job, so fn may end, delete or add jobs. Every caller
// holds a Walk, so a deleted job stays in place and is skipped.
void BUS_TASK_LIST::ForEachJob(const DevEui& devEui, JobKind kind,
                               const std::function<void(BUS_TASK&)>& fn) {
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        BUS_TASK& job = *jobs_[i];
        if (!job.removed_ && job.kind == kind && job.devEui == devEui) {
            fn(job);
        }
    }
}

// Removes both Done and Failed jobs; DeleteDone, used for automatic cleanup, removes only Done
// ones.
void BUS_TASK_LIST::DeleteFinished() {
    RemoveIf([](const BUS_TASK& job) {
        return job.State() == JobState::Done || job.State() == JobState::Failed;
    });
}

void BUS_TASK_LIST::DeleteDone() {
    RemoveIf([](const BUS_TASK& job) { return job.State() == JobState::Done; });
}

void BUS_TASK_LIST::Clear() {
    RemoveIf([](const BUS_TASK&) { return true; });
}

// A job deleted before it finishes is reported to the sink as Failed, with the flag true. A job
// that is already marked removed is not reported again.
void BUS_TASK_LIST::Delete(BUS_TASK& job) {
    const bool unfinished = job.State() != JobState::Done && job.State() != JobState::Failed;
    if (unfinished && !job.removed_ && endSink_ != nullptr) {
        endSink_->JobEnded(job, JobState::Failed, true);
    }
    RemoveIf([&job](const BUS_TASK& each) { return &each == &job; });
}

// Walks backwards, so erasing index i leaves the indices still to visit unchanged. Inside a walk
// it only marks the job, frees its panel at once and asks for a sweep.
void BUS_TASK_LIST::RemoveIf(const std::function<bool(const BUS_TASK&)>& doomed) {
    for (std::size_t i = jobs_.size(); i-- > 0;) {
        BUS_TASK& job = *jobs_[i];
        if (job.removed_ || !doomed(job)) {
            continue;
        }
        if (walkDepth_ > 0) {
            job.removed_ = true;
            job.panel_.reset();
            sweepPending_ = true;
        } else {
            jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// Goes backwards for the same reason as RemoveIf, and clears the flag first.
void BUS_TASK_LIST::Sweep() {
    sweepPending_ = false;
    for (std::size_t i = jobs_.size(); i-- > 0;) {
        if (jobs_[i]->removed_) {
            jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

bool BUS_TASK_LIST::IsStopOffered(const BUS_TASK& job) {
    return job.State() == JobState::Waiting || job.State() == JobState::Running;
}

bool BUS_TASK_LIST::IsStartOffered(const BUS_TASK& job) {
    return job.State() == JobState::Waiting || job.State() == JobState::Stopped;
}

// Stop works as a toggle: a stopped job goes back to the state it was stopped from. A job resumed
// as Running keeps its old lastSendTick, so after a long stop the next Process counts a timeout
// and sends again.
void BUS_TASK_LIST::Stop(BUS_TASK& job) {
    if (job.State() == JobState::Stopped) {
        job.SetState(job.stoppedFrom_);
        return;
    }
    if (!IsStopOffered(job)) {
        return;
    }
    job.stoppedFrom_ = job.State();
    job.SetState(JobState::Stopped);
}

// A stopped job resumes instead of restarting. A Waiting job starts at once under its own Walk,
// because Start can end jobs and set off deletion. Running, Done and Failed jobs are left as they
// are.
void BUS_TASK_LIST::StartNow(BUS_TASK& job) {
    if (job.State() == JobState::Stopped) {
        job.SetState(job.stoppedFrom_);
    } else if (job.State() == JobState::Waiting) {
        Walk walk(*this);
        Start(job);
    }
}

// The setting is saved, and turning it on also removes jobs that are already done.
void BUS_TASK_LIST::ToggleDeleteDone() {
    deleteDone_ = !deleteDone_;
    Write(context_.store, settings::kDeleteTask, deleteDone_);
    if (deleteDone_) {
        DeleteDone();
    }
}

// Truncated to 32 bits, the width Tick's unsigned difference works in.
std::uint32_t BUS_TASK_LIST::Now() const {
    return static_cast<std::uint32_t>(context_.clock.TickMs());
}

}  // namespace nocturna
