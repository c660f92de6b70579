/*
 * Connects the alarm book to its rule monitor and to the alarm file in the data folder.
 * Construction restores the saved alarms. If the file cannot be read, restored_ turns false and
 * saving stops, so an unread file is never overwritten. Tick evaluates the rules, forgets cleared
 * alarms older than kClearedKeptSeconds, saves at most every five seconds when the revision has
 * moved, and hands the raised count to the pacer for notices.
 */
#include "alarms/AlarmCentre.h"

#include "alarms/AlarmFile.h"
#include "storage/IniFile.h"

namespace nocturna {
namespace {

constexpr std::uint64_t kSaveSpacingMs = 5000;
constexpr std::int32_t kSummaryPeriodDefault = 1800;

AlarmSettings SettingsOf(const TFastIniFile* ini) {
    return ini != nullptr ? LoadAlarmSettings(*ini) : DefaultAlarmSettings(kSummaryPeriodDefault);
}

}  // namespace

AlarmCentre::AlarmCentre(Context context)
    : context_(std::move(context)),
      monitor_(AlarmMonitor::Sources{context_.units, context_.stations, context_.clock}, book_,
               SettingsOf(context_.settings)) {
    if (!context_.dataFolder.empty()) {
        if (const auto alarms = LoadAlarmFile(File())) {
            book_.Restore(*alarms);
        } else {
            restored_ = false;
        }
    }
    // Marks the restored state as saved, so it is not written straight back.
    savedRevision_ = book_.Revision();
    lastSaveMs_ = context_.clock.TickMs();
}

AlarmCentre::~AlarmCentre() {
    // Writes any changes made since the last save.
    Save();
}

std::filesystem::path AlarmCentre::File() const {
    return context_.dataFolder / kAlarmFileName;
}

void AlarmCentre::ReloadSettings() {
    monitor_.SetSettings(SettingsOf(context_.settings));
}

void AlarmCentre::Tick() {
    monitor_.Evaluate();
    book_.ForgetClearedBefore(PcLocalSeconds(context_.clock) - kClearedKeptSeconds);
    const std::uint64_t tick = context_.clock.TickMs();
    if (tick - lastSaveMs_ >= kSaveSpacingMs) {
        Save();
    }
    const std::string notice = pacer_.Tick(book_.RaisedCount(), tick);
    if (!notice.empty() && notifier_ != nullptr) {
        notifier_->Notify(kAlarmNoticeTitle, notice);
    }
}

bool AlarmCentre::Save() {
    if (context_.dataFolder.empty() || !restored_ || book_.Revision() == savedRevision_) {
        return true;
    }
    // Stamped before writing, so a failed write is retried only after the next spacing.
    lastSaveMs_ = context_.clock.TickMs();
    if (!SaveAlarmFile(File(), book_.All())) {
        return false;
    }
    savedRevision_ = book_.Revision();
    return true;
}

bool AlarmCentre::Acknowledge(std::uint64_t id, std::string_view who) {
    return book_.Acknowledge(id, who, PcLocalSeconds(context_.clock));
}

std::size_t AlarmCentre::AcknowledgeAll(std::string_view who) {
    return book_.AcknowledgeAll(who, PcLocalSeconds(context_.clock));
}

}  // namespace nocturna
