#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "alarms/AlarmBook.h"
#include "alarms/AlarmMonitor.h"
#include "alarms/AlarmNotices.h"
#include "device/LinkSinks.h"
#include "lbs/StationSinks.h"

namespace nocturna {

class TFastIniFile;

// The console's alarms: the book restored from the data folder at start, the rules run on
// each report and once a second, the file rewritten when the book changed (at most every
// few seconds, and at the end), and the notices of new alarms paced.
class AlarmCentre final : public UnitReportSink, public StationReportSink {
  public:
    struct Context {
        const BUS_LORA_LIST& units;
        const LORA_BASE_STATION_LIST& stations;
        const Clock& clock;
        // Holds the alarm file; empty: nothing is read or written.
        std::filesystem::path dataFolder;
        // The section "Alarms"; null: the defaults.
        const TFastIniFile* settings = nullptr;
    };

    explicit AlarmCentre(Context context);
    // Writes the file one last time when the book changed.
    ~AlarmCentre() override;

    AlarmCentre(const AlarmCentre&) = delete;
    AlarmCentre& operator=(const AlarmCentre&) = delete;

    // Whether the file could be read at start (an absent file counts as read). When not, it
    // is never overwritten, so the alarms it holds are not lost to a passing fault.
    bool Restored() const { return restored_; }
    void ReloadSettings();

    void UnitReported(const BUS_LORA& unit) override { monitor_.UnitReported(unit); }
    void StationReported(const LORA_BASE_STATION& station) override {
        monitor_.StationReported(station);
    }
    void SetBrokerUp(bool up) { monitor_.SetBrokerUp(up); }
    // The one-second tick: every rule, old cleared alarms forgotten, the file, the notice.
    void Tick();
    // Writes the file now when the book changed since the last write.
    bool Save();

    bool Acknowledge(std::uint64_t id, std::string_view who);
    std::size_t AcknowledgeAll(std::string_view who);

    const AlarmBook& Book() const { return book_; }
    AlarmMonitor& Monitor() { return monitor_; }
    void SetNotifier(AlarmNotifier* notifier) { notifier_ = notifier; }

  private:
    std::filesystem::path File() const;

    Context context_;
    AlarmBook book_;
    AlarmMonitor monitor_;
    AlarmNoticePacer pacer_;
    AlarmNotifier* notifier_ = nullptr;
    bool restored_ = true;
    std::uint64_t savedRevision_ = 0;
    std::uint64_t lastSaveMs_ = 0;
};

// The notice's title.
inline constexpr std::string_view kAlarmNoticeTitle = "Аварии";

}  // namespace nocturna
