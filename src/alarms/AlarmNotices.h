#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nocturna {

// Where the notices of new alarms go: the desktop's notification area on the Qt side; tests
// put their own in to see them.
class AlarmNotifier {
  public:
    virtual ~AlarmNotifier() = default;
    virtual void Notify(std::string_view title, std::string_view text) = 0;
};

inline constexpr std::uint64_t kNoticeSpacingMs = 60000;

// At most one notice a minute, summing up what was raised since the last one, so a site that
// loses a hundred units at once pops up one notice, not a hundred.
class AlarmNoticePacer {
  public:
    // `raisedTotal` is the book's count of alarms raised since the start (alarms restored
    // from the last run are not new). Returns the notice text when one is due now.
    std::string Tick(std::uint64_t raisedTotal, std::uint64_t tickMs);

  private:
    std::uint64_t noticed_ = 0;
    bool sentAny_ = false;
    std::uint64_t lastSentMs_ = 0;
};

}  // namespace nocturna
