/*
 * Turns the store's faults and dropped-row count into one turn of debug lines and boxes, boxing
 * each fault code only the first time.
 */
#include "app/HistoryNotices.h"

namespace nocturna::app {

HistoryNotices::HistoryNotices(HistoryStore& store, const Clock& clock)
    : store_(store), clock_(clock) {}

HistoryNotices::Turn HistoryNotices::Poll() {
    Turn turn;
    while (const std::optional<HistoryFault> fault = store_.TakeFault()) {
        turn.lines.push_back("История: " + fault->text);
        if (boxed_.insert(fault->code).second) {
            turn.boxes.push_back(fault->text);
        }
    }
    droppedUntold_ += store_.TakeDroppedCount();
    const std::uint64_t now = clock_.TickMs();
    // Lost rows keep adding up between lines: after a line at tick 10000, rows lost at 30000 wait
    // until 70000.
    const bool due = !lastDroppedLineMs_ || now - *lastDroppedLineMs_ >= kDroppedLineEveryMs;
    if (droppedUntold_ > 0 && due) {
        turn.lines.push_back("История: потеряно записей: " + std::to_string(droppedUntold_) +
                             " (база не успевает их записать)");
        droppedUntold_ = 0;
        lastDroppedLineMs_ = now;
    }
    return turn;
}

}  // namespace nocturna::app
