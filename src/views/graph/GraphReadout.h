#pragma once

#include <string>

#include "storage/Clock.h"
#include "views/graph/GraphSamples.h"

namespace nocturna::views {

// The moment of a local date and time as the strip chart keeps it.
GraphStamp StampOf(const LocalDateTime& time);

// The time of the sample under the mouse: "12 час 5 мин 7 cек" (the "c" of "cек" is Latin,
// as operators know it). Empty beyond the strip and for a column without a sample.
std::string TimeReadout(const GraphSamples& samples, int column);

// The time between two clicked columns. The first click only remembers its column's time;
// each later click tells the whole seconds since the remembered time ("42 cек") and is
// remembered in turn.
class DistanceMeter {
  public:
    std::string Click(const GraphSamples& samples, int column);
    bool HasReference() const { return reference_ != 0; }

  private:
    GraphStamp reference_ = 0;  // 0: nothing remembered
};

}  // namespace nocturna::views
