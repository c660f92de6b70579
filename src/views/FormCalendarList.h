#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include <QPointer>

#include "device/BusLoraList.h"
#include "jobs/ScheduleStorage.h"

namespace nocturna::views {

class TFormCalendar;

// The open schedule editor windows, at most one per unit: the main window opens them through
// it, the schedule storage reaches them through it (as its ScheduleEditors), and deleting or
// clearing units closes theirs. It must outlive no window: destroying it closes them all.
class FORM_CALENDAR_LIST final : public ScheduleEditors {
  public:
    struct Context {
        BUS_LORA_LIST& registry;
        ScheduleStorage& storage;
        std::filesystem::path dataFolder;
    };

    explicit FORM_CALENDAR_LIST(Context context);
    ~FORM_CALENDAR_LIST() override;

    FORM_CALENDAR_LIST(const FORM_CALENDAR_LIST&) = delete;
    FORM_CALENDAR_LIST& operator=(const FORM_CALENDAR_LIST&) = delete;

    // The unit's window, made and registered when there is none, shown and brought to the
    // front. An open window keeps what the operator typed.
    TFormCalendar* OpenEditor(const BUS_LORA& unit);
    // The open window of the unit, or null.
    TFormCalendar* FindEditor(const BUS_LORA& unit) const;
    // Before a unit leaves the registry.
    void CloseEditor(const BUS_LORA& unit);
    // Before the registry is cleared, and when the console closes.
    void CloseAll();
    std::size_t Count() const { return windows_.size(); }

    // A day the unit sent back: that row again from the stored schedule.
    void RefreshRow(const BUS_LORA& unit, int day) override;
    // Days were asked for: the rows show their marks again. The texts the operator typed and
    // has not written stay, in these rows as in every other.
    void RefreshAll(const BUS_LORA& unit) override;

  private:
    void Forget(const TFormCalendar& window);

    Context context_;
    std::vector<QPointer<TFormCalendar>> windows_;
};

}  // namespace nocturna::views
