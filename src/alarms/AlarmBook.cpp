/*
 * Stores every alarm by id, in raising order, with two indexes of active conditions. One is keyed
 * by text for any object; the other uses 64-bit keys for unit alarms named by serial. Report and
 * ReportUnit receive a condition's state on each evaluation, and a pending map remembers when it
 * first held so Due can wait out the rule's delay. Clearing stamps the time and drops the index
 * entry, while the alarm itself stays until ForgetClearedBefore. Every change bumps the revision.
 */
#include "alarms/AlarmBook.h"

#include <algorithm>
#include <charconv>

namespace nocturna {

std::string AlarmBook::Key(AlarmKind kind, std::string_view object, std::string_view part) {
    // Short enough for a unit's key to stay within the string's own buffer.
    std::string key;
    key.reserve(2 + object.size() + (part.empty() ? 0 : part.size() + 1));
    // A one-letter kind prefix keeps the same object under different kinds apart. A kind of value
    // 2 with object "17" gives "C17".
    key += static_cast<char>('A' + static_cast<int>(kind));
    key += object;
    if (!part.empty()) {
        key += '/';
        key += part;
    }
    return key;
}

std::uint64_t AlarmBook::UnitKey(AlarmKind kind, std::uint32_t serial) {
    // Kind in the high 32 bits and serial in the low 32, so each pair gets its own key.
    return static_cast<std::uint64_t>(kind) << 32 | serial;
}

std::optional<std::uint64_t> AlarmBook::UnitKeyOf(AlarmKind kind, std::string_view object,
                                                  std::string_view part) {
    std::uint32_t serial = 0;
    // Only a unit kind, with no part and an object that is entirely a decimal serial fitting 32
    // bits, maps to a unit key. This is how ReportUnit stores them, so Restore and FindActive find
    // the same entry.
    const auto [end, error] = std::from_chars(object.data(), object.data() + object.size(), serial);
    if (!IsUnitAlarm(kind) || !part.empty() || error != std::errc{} ||
        end != object.data() + object.size()) {
        return std::nullopt;
    }
    return UnitKey(kind, serial);
}

template <typename Pending, typename PendingKey>
bool AlarmBook::Due(Pending& pending, const PendingKey& key, AlarmSeconds now, std::int32_t delay) {
    // try_emplace keeps the first-seen time when the condition is already pending. A negative
    // delay counts as 0. First seen at 100 with delay 60: not due at 130, due at 160.
    const auto [since, inserted] = pending.try_emplace(key, now);
    if (now - since->second < std::max<std::int32_t>(delay, 0)) {
        return false;
    }
    // Dropped once due, so the pending map holds only conditions still waiting.
    pending.erase(since);
    return true;
}

std::uint64_t AlarmBook::Raise(AlarmKind kind, std::string_view object, std::string_view part,
                               const std::string& text, AlarmSeconds now) {
    Alarm alarm;
    alarm.id = nextId_++;
    alarm.kind = kind;
    alarm.object = std::string(object);
    alarm.part = std::string(part);
    alarm.text = text;
    alarm.began = now;
    const std::uint64_t id = alarm.id;
    alarms_.emplace(id, std::move(alarm));
    ++revision_;
    ++raised_;
    return id;
}

void AlarmBook::Report(AlarmKind kind, std::string_view object, std::string_view part, bool holds,
                       const std::string& text, AlarmSeconds now, std::int32_t delaySeconds) {
    // With nothing active or pending, a false report can change nothing.
    if (!holds && active_.empty() && pending_.empty()) {
        return;  // the common case of a healthy site costs no key
    }
    const std::string key = Key(kind, object, part);
    const auto active = active_.find(key);
    if (!holds) {
        pending_.erase(key);
        if (active != active_.end()) {
            alarms_[active->second].cleared = now;
            active_.erase(active);
            ++revision_;
        }
        return;
    }
    // A second alarm is never raised while one is active. After clearing, the delay starts over.
    if (active == active_.end() && Due(pending_, key, now, delaySeconds)) {
        active_.emplace(key, Raise(kind, object, part, text, now));
    }
}

void AlarmBook::ReportUnit(AlarmKind kind, std::uint32_t serial, bool holds,
                           const std::string& text, AlarmSeconds now, std::int32_t delaySeconds) {
    if (!holds && unitActive_.empty() && unitPending_.empty()) {
        return;
    }
    const std::uint64_t key = UnitKey(kind, serial);
    const auto active = unitActive_.find(key);
    if (!holds) {
        unitPending_.erase(key);
        if (active != unitActive_.end()) {
            alarms_[active->second].cleared = now;
            unitActive_.erase(active);
            ++revision_;
        }
        return;
    }
    if (active == unitActive_.end() && Due(unitPending_, key, now, delaySeconds)) {
        // The object is the serial in decimal, so UnitKeyOf maps it back after Restore.
        unitActive_.emplace(key, Raise(kind, std::to_string(serial), {}, text, now));
    }
}

bool AlarmBook::Acknowledge(std::uint64_t id, std::string_view who, AlarmSeconds now) {
    const auto found = alarms_.find(id);
    // Cleared alarms can be acknowledged too. A second acknowledgement keeps the first one's name
    // and time.
    if (found == alarms_.end() || found->second.IsAcknowledged()) {
        return false;
    }
    found->second.acknowledgedBy = std::string(who);
    found->second.acknowledgedAt = now;
    ++revision_;
    return true;
}

std::size_t AlarmBook::AcknowledgeAll(std::string_view who, AlarmSeconds now) {
    std::size_t count = 0;
    for (auto& [id, alarm] : alarms_) {
        if (!alarm.IsAcknowledged()) {
            alarm.acknowledgedBy = std::string(who);
            alarm.acknowledgedAt = now;
            ++count;
        }
    }
    if (count > 0) {
        ++revision_;
    }
    return count;
}

void AlarmBook::ForgetClearedBefore(AlarmSeconds before) {
    // Active alarms are never removed, so the index entries always point at stored alarms.
    const auto erased = std::erase_if(alarms_, [before](const auto& entry) {
        return !entry.second.IsActive() && entry.second.cleared < before;
    });
    if (erased > 0) {
        ++revision_;
    }
}

void AlarmBook::Restore(const std::vector<Alarm>& alarms) {
    for (const Alarm& alarm : alarms) {
        // Skips id 0 and repeated ids; the first copy read wins.
        if (alarm.id == 0 || alarms_.contains(alarm.id)) {
            continue;
        }
        // One active alarm per condition, even from a damaged file.
        if (alarm.IsActive()) {
            if (const auto unitKey = UnitKeyOf(alarm.kind, alarm.object, alarm.part)) {
                if (!unitActive_.emplace(*unitKey, alarm.id).second) {
                    continue;
                }
            } else if (!active_.emplace(Key(alarm.kind, alarm.object, alarm.part), alarm.id)
                            .second) {
                continue;
            }
        }
        alarms_.emplace(alarm.id, alarm);
        // New ids continue after the highest one read, so they never collide with restored ones.
        nextId_ = std::max(nextId_, alarm.id + 1);
    }
    ++revision_;
}

const Alarm* AlarmBook::Find(std::uint64_t id) const {
    const auto found = alarms_.find(id);
    return found == alarms_.end() ? nullptr : &found->second;
}

const Alarm* AlarmBook::FindActive(AlarmKind kind, std::string_view object,
                                   std::string_view part) const {
    if (const auto unitKey = UnitKeyOf(kind, object, part)) {
        const auto found = unitActive_.find(*unitKey);
        return found == unitActive_.end() ? nullptr : Find(found->second);
    }
    const auto found = active_.find(Key(kind, object, part));
    return found == active_.end() ? nullptr : Find(found->second);
}

std::vector<Alarm> AlarmBook::All() const {
    std::vector<Alarm> all;
    all.reserve(alarms_.size());
    for (const auto& entry : alarms_) {
        all.push_back(entry.second);
    }
    return all;
}

std::size_t AlarmBook::ActiveUnacknowledgedCount() const {
    const auto unseen = [this](const auto& entry) {
        // at() cannot miss, because active alarms are never forgotten.
        return !alarms_.at(entry.second).IsAcknowledged();
    };
    return static_cast<std::size_t>(std::count_if(active_.begin(), active_.end(), unseen) +
                                    std::count_if(unitActive_.begin(), unitActive_.end(), unseen));
}

}  // namespace nocturna
