/*
 * Holds one relay's schedule for the window that edits it: the schedule record, the grid that
 * shows it, the state of its file and the reply topic being awaited. Open loads the file or the
 * default schedule and fills the grid. Take copies the grid back and marks the schedule modified
 * when a day changed. Close writes the file only when the schedule was modified and the file was
 * read or missing. Commands go to the station through the publisher, and HandleReply consumes the
 * awaited reply.
 */
#include "views/schedule/RelayScheduleSession.h"

#include <system_error>

#include "lbs/LbsTopics.h"
#include "lbs/ScheduleList.h"
#include "storage/FileReplace.h"
#include "views/schedule/RelayScheduleText.h"

namespace nocturna::views {
namespace {

// A topic that contains this part carries a mode reply, not a schedule.
constexpr std::string_view kModeLeaf = "/MOD";

}  // namespace

RelayScheduleSession::RelayScheduleSession(Context context)
    : context_(context), grid_(kStateHeader, context.year), schedule_(DefaultRelaySchedule()) {}

std::filesystem::path RelayScheduleSession::FilePath() const {
    return RelayScheduleFilePath(context_.dataFolder, context_.station.id, context_.relay);
}

void RelayScheduleSession::Open() {
    std::error_code error;
    // With the error_code overload, a folder that cannot be made raises no exception here.
    std::filesystem::create_directories(RelayScheduleFolder(context_.dataFolder), error);
    // Reset first, so that every Open reads into the default schedule.
    schedule_ = DefaultRelaySchedule();
    fileState_ = ReadRelayScheduleFile(FilePath(), schedule_);
    // Only a missing file is made when the window closes; one that is there but cannot be
    // read is left for the operator to look at.
    modified_ = fileState_ == RelayFileState::Missing;
    scheduleRead_ = fileState_ == RelayFileState::Read || fileState_ == RelayFileState::Missing;
    FillRelayGrid(grid_, schedule_);
}

std::string RelayScheduleSession::FileProblemText() const {
    const std::string problem = RelayFileProblemText(fileState_);
    if (problem.empty()) {
        return {};
    }
    return "Расписание реле не прочитано: " + FilePath().string() + ": " + problem +
           ". Показано расписание по умолчанию; файл не будет перезаписан";
}

std::optional<int> RelayScheduleSession::Take() {
    // Take only ever raises the flag; a later Take that finds no change leaves it set.
    const TakeResult taken = TakeRelayGrid(grid_, schedule_);
    if (taken.changed) {
        modified_ = true;
    }
    return taken.errorRow;
}

void RelayScheduleSession::LoadDefaultIntoGrid() {
    FillRelayGrid(grid_, DefaultRelaySchedule());
}

RelayScheduleSession::WriteResult RelayScheduleSession::WriteToStation() {
    WriteResult result;
    result.errorRow = Take();
    // The list is built from whatever was taken, even when a row stopped the taking.
    const std::string list = BuildScheduleList(schedule_);
    // Nothing is published unless sched.txt was written, so the file holds the list that was last
    // sent.
    if (!ReplaceFileContent(context_.dataFolder / kSentListFile, list)) {
        return result;
    }
    context_.publisher.Publish(ScheduleCommandTopic(context_.station.id, context_.relay), list);
    result.sent = true;
    return result;
}

void RelayScheduleSession::Await(std::string topic) {
    expected_ = std::move(topic);
    context_.subscriber.Subscribe(expected_);
}

void RelayScheduleSession::StopWaiting() {
    if (!expected_.empty()) {
        context_.subscriber.Unsubscribe(expected_);
        expected_.clear();
    }
}

void RelayScheduleSession::ReadSchedule() {
    // Subscribing before the query is published lets an immediate answer find the subscription in
    // place.
    Await(ScheduleReplyTopic(context_.station.id, context_.relay));
    context_.publisher.Publish(ScheduleCommandTopic(context_.station.id, context_.relay),
                               kScheduleQueryPayload);
}

void RelayScheduleSession::ReadMode() {
    Await(ModeReplyTopic(context_.station.id, context_.relay));
}

void RelayScheduleSession::SetMode(bool scheduleMode) {
    context_.publisher.Publish(ModeCommandTopic(context_.station.id, context_.relay),
                               scheduleMode ? kScheduleModePayload : kRemoteModePayload);
}

std::optional<RelayScheduleSession::Reply> RelayScheduleSession::HandleReply(
    std::string_view payload) {
    if (expected_.empty()) {
        return std::nullopt;
    }
    const bool mode = expected_.find(kModeLeaf) != std::string::npos;
    // Waiting stops before the payload is used, so a later message on the same topic is not
    // handled again.
    StopWaiting();
    Reply reply;
    if (mode) {
        reply.kind = Reply::Kind::Mode;
        reply.modeText = RelayModeText(context_.relay, payload);
        return reply;
    }
    reply.kind = Reply::Kind::Schedule;
    // The received text goes into insched.txt and into the schedule, and modified_ is left as it
    // was, so a schedule read from the station does not by itself cause a file write at close.
    ReplaceFileContent(context_.dataFolder / kReceivedListFile, payload);
    schedule_ = ReadScheduleList(payload);
    scheduleRead_ = true;
    FillRelayGrid(grid_, schedule_);
    return reply;
}

RelayScheduleSession::CloseResult RelayScheduleSession::Close() {
    CloseResult result;
    StopWaiting();
    result.errorRow = Take();
    // An unmodified schedule leaves the file untouched.
    if (!modified_) {
        return result;
    }
    // A file that exists but was not read is kept as it is, even after edits.
    if (!RelayFileProblemText(fileState_).empty()) {
        result.keptUnreadFile = true;
    } else if (!SaveRelaySchedule(FilePath(), schedule_)) {
        result.saveFailed = true;
    }
    return result;
}

}  // namespace nocturna::views
