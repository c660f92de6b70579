#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "device/DevEui.h"
#include "jobs/FirmwareImage.h"
#include "jobs/JobPanel.h"
#include "schedule/DayRecord.h"

namespace nocturna {

enum class JobKind : std::uint32_t {
    Unknown = 0,
    ReadSchedule = 1,
    WriteSchedule = 2,
    FirmwareUpdate = 3,
    Control = 4,
    Query = 5,
};

enum class JobState : std::uint32_t {
    Waiting = 0,
    Running = 1,
    Stopped = 2,
    Done = 3,
    Failed = 4,
};

// Kinds outside the known range are kept as Unknown, which fails when started.
JobKind JobKindFromNumber(std::uint32_t number);

// The name in the header: "Чтение расписания", "Обновление ПО", ...
std::string_view KindName(JobKind kind);
// The status a state sets; empty for Running, which keeps the last request's status.
std::string_view StateText(JobState state);

// `phase` values: a request is out; the firmware update is synchronising.
inline constexpr std::int32_t kPhaseRequest = 1;
inline constexpr std::int32_t kPhaseSync = 2;

// The two generations of unit firmware take their blocks on different grids.
enum class UpdateProtocol { Old, New };

// What a firmware-update job knows of its transfer.
struct FirmwareTransfer {
    std::uint32_t sent = 0;  // bytes the unit has confirmed; the next block starts here
    std::string fileName;    // full path
    FirmwareImage image;     // padded
    std::uint32_t blockSize = 0;
    bool checkMode = false;  // searching for the resume point by checksums
    std::int32_t good = -1;  // bisection bounds in blocks, -1 until known
    std::int32_t bad = -1;
    std::uint16_t checkFirst = 0;  // block range of the checksum query in flight
    std::uint16_t checkLast = 0;
    std::uint32_t runBytes = 0;  // confirmed since this run of writing began
    // The largest block a repeat at this offset may carry: an acknowledgement names only the
    // block number, so it must cover every size ever sent from there.
    std::uint32_t repeatOffset = UINT32_MAX;
    std::uint32_t repeatLimit = 0;
    // Fixed when the job starts: the unit's record, the version it reported (0 when none)
    // and the protocol that follows from it. `sent` lies on that protocol's grid, so a later
    // change of either ends the job instead of switching grids in mid-transfer.
    UpdateProtocol protocol = UpdateProtocol::Old;
    std::uint64_t unitRecord = 0;
    std::uint16_t unitVersion = 0;
};

// One command job: it sends its request, waits for the answering uplink and sends again
// until the answer comes or its attempts are spent. The queue (BUS_TASK_LIST) drives it.
class BUS_TASK {
  public:
    BUS_TASK(const DevEui& unit, JobKind jobKind, std::uint32_t maxAttempts,
             std::uint32_t timeoutMs);
    BUS_TASK(const BUS_TASK&) = delete;
    BUS_TASK& operator=(const BUS_TASK&) = delete;

    JobState State() const { return state_; }
    // Stores the state; the panel shows its icon, and every state but Running replaces the
    // status line with its own text.
    void SetState(JobState state);
    void SetStatus(std::string text);
    void SetHint(std::string text);
    void SetHeader(std::string text);

    const std::string& Header() const { return header_; }
    const std::string& Status() const { return status_; }
    const std::string& Hint() const { return hint_; }
    JobPanel* Panel() const { return panel_.get(); }

    const DevEui devEui;
    const JobKind kind;
    std::uint32_t attempts;  // sends of one request at most
    std::uint32_t timeout;   // ms to wait for an answer before sending again
    std::uint32_t startTick = 0;
    std::int32_t phase = 0;
    std::uint32_t attempt = 0;  // the current send of the current request, from 1
    std::uint32_t lastSendTick = 0;

    // Schedule jobs: the current day and one past the last.
    std::uint16_t day = 0;
    std::uint16_t endDay = 0;
    // Write jobs: the record the last request sent, which the unit's echo must match.
    DayRecord written;

    FirmwareTransfer firmware;

    // Control jobs: 0 schedule, 1 photosensor, 2 manual.
    std::int32_t mode = 0;
    std::uint8_t dimming = 0;
    std::uint16_t duration = 0;  // s
    std::uint8_t levelOn = 0;
    std::uint8_t levelOff = 0;

  private:
    friend class BUS_TASK_LIST;

    JobState state_ = JobState::Waiting;
    // "Остановить" puts the job aside; this is what it returns to.
    JobState stoppedFrom_ = JobState::Waiting;
    // Deleted while the queue was being walked; removed when the walk ends.
    bool removed_ = false;
    std::string header_;
    std::string status_;
    std::string hint_;
    std::unique_ptr<JobPanel> panel_;
    JobEndSink* endSink_ = nullptr;
};

// The header line: serial + ": " + kind name + what the job covers.
std::string HeaderText(const BUS_TASK& job);

}  // namespace nocturna
