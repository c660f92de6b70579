#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "history/HistoryStore.h"
#include "storage/Clock.h"

namespace nocturna::app {

// What the operator is told of the history, gathered once a second: each fault as a line
// of the debug panel and, the first time its kind comes, as an "Ошибка" box; rows lost for
// a disk slower than the traffic as one line a minute at most.
class HistoryNotices {
  public:
    static constexpr std::uint64_t kDroppedLineEveryMs = 60000;

    struct Turn {
        std::vector<std::string> lines;
        std::vector<std::string> boxes;
    };

    HistoryNotices(HistoryStore& store, const Clock& clock);
    Turn Poll();

  private:
    HistoryStore& store_;
    const Clock& clock_;
    std::uint64_t droppedUntold_ = 0;
    std::optional<std::uint64_t> lastDroppedLineMs_;
    std::set<HistoryFaultCode> boxed_;
};

}  // namespace nocturna::app
