#pragma once

#include <string_view>

namespace nocturna {

struct LORA_BASE_STATION;

// The windows that follow base-station messages. The core defines them; the Qt side
// implements them. A null sink means that window is not open.

// The base-station window: a message touched this station (it may be new).
class StationWindowSink {
  public:
    virtual ~StationWindowSink() = default;
    virtual void StationChanged(LORA_BASE_STATION& station) = 0;
};

// The relay schedule window while it waits for one station's answer.
class ScheduleReplySink {
  public:
    virtual ~ScheduleReplySink() = default;
    // The topic awaited, compared exactly; empty while nothing is awaited.
    virtual std::string_view ExpectedTopic() const = 0;
    virtual void HandleReply(std::string_view payload) = 0;
};

// The map window: a station's availability, keyed by its upper-case ID text.
class StationMapSink {
  public:
    virtual ~StationMapSink() = default;
    virtual void StationState(std::string_view upperIdText, bool onLine) = 0;
};

// The core's own watchers of every station message (the alarm rules).
class StationReportSink {
  public:
    virtual ~StationReportSink() = default;
    virtual void StationReported(const LORA_BASE_STATION& station) = 0;
};

// The history: a message touched this station; what changed is found by the history.
class StationHistorySink {
  public:
    virtual ~StationHistorySink() = default;
    virtual void StationHeard(const LORA_BASE_STATION& station) = 0;
};

struct StationSinks {
    StationWindowSink* window = nullptr;
    ScheduleReplySink* scheduleReply = nullptr;
    StationMapSink* map = nullptr;
    StationReportSink* reports = nullptr;
    StationHistorySink* history = nullptr;
};

}  // namespace nocturna
