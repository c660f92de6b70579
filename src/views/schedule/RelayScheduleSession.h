#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lbs/LbsSchedule.h"
#include "lbs/LoraBaseStation.h"
#include "lbs/RelayScheduleFile.h"
#include "lbs/StationPublisher.h"
#include "lbs/StationSubscriber.h"
#include "views/schedule/ScheduleGrid.h"

namespace nocturna::views {

// What the relay schedule window does, without the window: one relay's schedule of one
// station in a grid, kept in the relay's schedule file, written to the station and read
// back from it, and the relay's mode. The station is a record of the station registry,
// which never frees its records.
class RelayScheduleSession {
  public:
    struct Context {
        LORA_BASE_STATION& station;
        int relay = 1;  // 1 to 3
        std::filesystem::path dataFolder;
        StationPublisher& publisher;
        StationSubscriber& subscriber;
        int year = 2000;  // the dates of the grid
    };

    // The last schedule list sent to a station and the last one received, in the data
    // folder.
    static constexpr std::string_view kSentListFile = "sched.txt";
    static constexpr std::string_view kReceivedListFile = "insched.txt";

    explicit RelayScheduleSession(Context context);

    // The relay's file into the schedule (the default schedule when there is none, which
    // marks the schedule modified so that closing writes the file), and the grid from it.
    // A file that is there but cannot be read leaves the default schedule in the grid and is
    // never overwritten by this session.
    void Open();

    RelayFileState FileState() const { return fileState_; }
    // What the operator is told when the file was there but not read; empty otherwise.
    std::string FileProblemText() const;
    // Whether the schedule in the grid came from somewhere: the file, the default for a
    // relay without one, or the station's answer. Not so while an unread file's place is
    // held by the default schedule.
    bool ScheduleRead() const { return scheduleRead_; }

    ScheduleGrid& Grid() { return grid_; }
    const ScheduleGrid& Grid() const { return grid_; }
    const RelaySchedule& Schedule() const { return schedule_; }
    bool Modified() const { return modified_; }
    int Relay() const { return context_.relay; }
    const LORA_BASE_STATION& Station() const { return context_.station; }
    std::filesystem::path FilePath() const;
    // The topic whose message is awaited; empty while none is.
    const std::string& ExpectedTopic() const { return expected_; }

    // The grid into the schedule; the row that stopped the taking, if one did.
    std::optional<int> Take();
    // The grid refilled from the default schedule (the schedule changes when taken).
    void LoadDefaultIntoGrid();

    struct WriteResult {
        std::optional<int> errorRow;  // the taking stopped there; the rest is sent as it was
        bool sent = false;            // false when "sched.txt" could not be written
    };
    // Takes the grid, keeps the schedule list in "sched.txt" and publishes it on CHD.
    WriteResult WriteToStation();
    // Asks the station for its stored schedule: the answer is awaited on SHD.
    void ReadSchedule();
    // Awaits the relay's mode on MOD; the station's current value comes with the
    // subscription, so nothing is published.
    void ReadMode();
    // Schedule mode (true) or remote control.
    void SetMode(bool scheduleMode);

    struct Reply {
        enum class Kind { Mode, Schedule } kind = Kind::Schedule;
        std::string modeText;  // for a mode: the message for the operator
    };
    // The message on the expected topic. A schedule replaces every day's points (the grid is
    // refilled, the modified flag stays); its text is kept in "insched.txt". None while
    // nothing is awaited.
    std::optional<Reply> HandleReply(std::string_view payload);

    struct CloseResult {
        std::optional<int> errorRow;
        bool saveFailed = false;
        // The schedule was modified but the file, not read at the opening, was kept.
        bool keptUnreadFile = false;
    };
    // Stops waiting, takes the grid and, when the schedule was modified, writes the file
    // (unless it was there and could not be read).
    CloseResult Close();

  private:
    void Await(std::string topic);
    void StopWaiting();

    Context context_;
    ScheduleGrid grid_;
    RelaySchedule schedule_;
    bool modified_ = false;
    RelayFileState fileState_ = RelayFileState::Missing;
    bool scheduleRead_ = true;
    std::string expected_;
};

}  // namespace nocturna::views
