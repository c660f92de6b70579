#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "alarms/Alarm.h"

namespace nocturna {

// Every alarm the console knows: the active ones and those cleared lately. One alarm per
// condition: while it is active, the same condition raises nothing new.
class AlarmBook {
  public:
    // A condition of one object (and part) as a rule sees it now. True: it is raised once it
    // has held for delaySeconds (0: at once). False: any pending start is forgotten and the
    // active alarm, if any, is cleared.
    void Report(AlarmKind kind, std::string_view object, std::string_view part, bool holds,
                const std::string& text, AlarmSeconds now, std::int32_t delaySeconds);
    // The same for a unit's kind, keyed by its serial number without any text: the rules of
    // ten thousand healthy units cost a few integer lookups.
    void ReportUnit(AlarmKind kind, std::uint32_t serial, bool holds, const std::string& text,
                    AlarmSeconds now, std::int32_t delaySeconds);

    // Marks one alarm (active or cleared) as seen; false when there is no such alarm or it
    // was acknowledged already.
    bool Acknowledge(std::uint64_t id, std::string_view who, AlarmSeconds now);
    // Every alarm not yet acknowledged; returns how many.
    std::size_t AcknowledgeAll(std::string_view who, AlarmSeconds now);

    // Forgets cleared alarms that ended before `before`.
    void ForgetClearedBefore(AlarmSeconds before);
    // Puts alarms read back at start in; ids go on after the highest one read.
    void Restore(const std::vector<Alarm>& alarms);

    const Alarm* Find(std::uint64_t id) const;
    const Alarm* FindActive(AlarmKind kind, std::string_view object, std::string_view part) const;
    // In the order they were raised.
    std::vector<Alarm> All() const;
    std::size_t Size() const { return alarms_.size(); }
    std::size_t ActiveCount() const { return active_.size() + unitActive_.size(); }
    std::size_t ActiveUnacknowledgedCount() const;

    // Grows with every change, so a window repaints only when it moved.
    std::uint64_t Revision() const { return revision_; }
    // Grows with every alarm raised (restored ones do not count), for the notices.
    std::uint64_t RaisedCount() const { return raised_; }

  private:
    static std::string Key(AlarmKind kind, std::string_view object, std::string_view part);
    static std::uint64_t UnitKey(AlarmKind kind, std::uint32_t serial);
    // The unit key of an alarm of a unit's kind whose object is a serial number.
    static std::optional<std::uint64_t> UnitKeyOf(AlarmKind kind, std::string_view object,
                                                  std::string_view part);
    // Raises a new alarm; returns its id.
    std::uint64_t Raise(AlarmKind kind, std::string_view object, std::string_view part,
                        const std::string& text, AlarmSeconds now);
    // Holds for long enough since it was first seen (now, when it was not pending).
    template <typename Pending, typename PendingKey>
    static bool Due(Pending& pending, const PendingKey& key, AlarmSeconds now, std::int32_t delay);

    std::map<std::uint64_t, Alarm> alarms_;
    std::unordered_map<std::string, std::uint64_t> active_;
    std::unordered_map<std::string, AlarmSeconds> pending_;
    std::unordered_map<std::uint64_t, std::uint64_t> unitActive_;
    std::unordered_map<std::uint64_t, AlarmSeconds> unitPending_;
    std::uint64_t nextId_ = 1;
    std::uint64_t revision_ = 0;
    std::uint64_t raised_ = 0;
};

}  // namespace nocturna
