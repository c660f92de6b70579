#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/JobHooks.h"
#include "jobs/BusTask.h"
#include "jobs/FirmwareUpdate.h"
#include "jobs/JobPanel.h"
#include "storage/Clock.h"
#include "storage/IniFile.h"

namespace nocturna {

// What a control job asks of a unit; the fields a mode does not use are ignored.
struct ControlRequest {
    std::int32_t mode = 0;  // 0 schedule, 1 photosensor, 2 manual
    std::uint8_t dimming = 0;
    std::uint16_t durationSeconds = 0;
    std::uint8_t levelOn = 0;
    std::uint8_t levelOff = 0;
};

// Every command job of the program, in the order of processing and display. The main
// window's 100 ms timer calls Process; the device link completes jobs through JobHooks.
//
// Everything runs on the main thread. A job may still be deleted while the queue is being
// walked (a completion deletes finished jobs, and an answer may arrive while a request is
// being sent): such a job loses its panel at once and leaves the list when the outermost
// walk ends, so no walk ever sees a destroyed job.
class BUS_TASK_LIST final : public JobHooks {
  public:
    struct Context {
        BUS_LORA_LIST& registry;
        CommandSender& commands;
        Clock& clock;
        TFastIniFile& store;      // TASK defaults and SETUP/DeleteTask
        JobArea* area = nullptr;  // null: jobs have no panels
    };

    explicit BUS_TASK_LIST(Context context);
    ~BUS_TASK_LIST() override;
    BUS_TASK_LIST(const BUS_TASK_LIST&) = delete;
    BUS_TASK_LIST& operator=(const BUS_TASK_LIST&) = delete;

    // A waiting job with the TASK defaults and its panel, appended to the queue. The creator
    // fills the kind's fields and then calls Describe.
    BUS_TASK& AddJob(const DevEui& devEui, JobKind kind);
    BUS_TASK& AddJob(const DevEui& devEui, std::uint32_t kind);
    // Sets the header line from the job's fields.
    void Describe(BUS_TASK& job);
    // Control and query jobs as the map's unit commands make them, described.
    BUS_TASK& AddControlJob(const DevEui& devEui, const ControlRequest& request);
    BUS_TASK& AddQueryJob(const DevEui& devEui);

    // The timer step: starts waiting jobs and repeats requests whose timeout has passed.
    void Process();

    std::size_t Count() const;
    BUS_TASK* Item(std::size_t index);
    // The first firmware-update job of the unit.
    BUS_TASK* FindUpdateJob(const DevEui& devEui);
    // Why no command can reach the unit now (the network server cannot address it yet);
    // empty when commands can go.
    std::string Refusal(const DevEui& devEui) const;

    void OnModeReport(const DevEui& devEui, std::int32_t mode, std::int32_t dimming) override;
    void OnStateReport(const DevEui& devEui) override;
    void OnScheduleDay(const DevEui& devEui, std::uint16_t day, const DayRecord& record) override;
    void OnUpdateAck(const DevEui& devEui, std::uint16_t value, bool checksumPresent,
                     std::uint32_t checksum) override;
    void OnChecksumReply(const DevEui& devEui, std::uint16_t first, std::uint16_t last,
                         std::uint32_t checksum) override;

    // Deletion, from the end of the queue to its start.
    void DeleteFinished();  // done and failed
    void DeleteDone();
    void Clear();
    void Delete(BUS_TASK& job);

    // The panel's menu. "Остановить" is offered for waiting and running jobs, "Начать
    // выполнение" for waiting and stopped ones.
    static bool IsStopOffered(const BUS_TASK& job);
    static bool IsStartOffered(const BUS_TASK& job);
    // Puts the job aside, or returns a stopped job to what it was doing.
    void Stop(BUS_TASK& job);
    // A stopped job goes back to what it was doing; a waiting job starts at once.
    void StartNow(BUS_TASK& job);

    // Hears of every job's end from now on; null: none does.
    void SetEndSink(JobEndSink* sink) { endSink_ = sink; }

    // "Удалять выполненные задания" (SETUP/DeleteTask).
    bool DeletesDoneJobs() const { return deleteDone_; }
    void ToggleDeleteDone();

  private:
    class Walk;

    void Start(BUS_TASK& job);
    void Tick(BUS_TASK& job);
    void SendRequest(BUS_TASK& job);
    void SendReadDay(BUS_TASK& job);
    void SendWriteDay(BUS_TASK& job);
    void SendControl(BUS_TASK& job);
    void SendQuery(BUS_TASK& job);
    void MarkSend(BUS_TASK& job);
    void Complete(BUS_TASK& job);
    void CleanUpFinished();
    // Runs fn on every live job of the unit and kind, in queue order.
    void ForEachJob(const DevEui& devEui, JobKind kind, const std::function<void(BUS_TASK&)>& fn);
    void RemoveIf(const std::function<bool(const BUS_TASK&)>& doomed);
    void Sweep();
    std::uint32_t Now() const;

    Context context_;
    FirmwareUpdate firmware_;
    std::vector<std::unique_ptr<BUS_TASK>> jobs_;
    bool deleteDone_;
    int walkDepth_ = 0;
    bool sweepPending_ = false;
    JobEndSink* endSink_ = nullptr;
};

}  // namespace nocturna
