/*
 * Decides whether a notice of new alarms is due. It counts the alarms raised since the last
 * notice, sends the first notice at once and later ones at most once per kNoticeSpacingMs.
 */
#include "alarms/AlarmNotices.h"

namespace nocturna {

std::string AlarmNoticePacer::Tick(std::uint64_t raisedTotal, std::uint64_t tickMs) {
    if (raisedTotal <= noticed_) {
        return {};
    }
    if (sentAny_ && tickMs - lastSentMs_ < kNoticeSpacingMs) {
        return {};
    }
    const std::uint64_t fresh = raisedTotal - noticed_;
    noticed_ = raisedTotal;
    sentAny_ = true;
    lastSentMs_ = tickMs;
    return "Новых аварий: " + std::to_string(fresh);
}

}  // namespace nocturna
