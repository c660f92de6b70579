#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace nocturna {

class BUS_TASK;
enum class JobState : std::uint32_t;

// One job's small panel in the main window's job area. The core only tells it what to
// show; how it is drawn and how its menu reaches the job queue is the window's business.
class JobPanel {
  public:
    virtual ~JobPanel() = default;
    virtual void SetHeader(std::string_view text) = 0;
    virtual void SetStatus(std::string_view text) = 0;
    // The icon of the state's number.
    virtual void SetIcon(JobState state) = 0;
    // Also switches the panel's hints on.
    virtual void SetHint(std::string_view text) = 0;
};

// Hears of every job that ends: done, failed, or deleted by the operator before its end.
class JobEndSink {
  public:
    virtual ~JobEndSink() = default;
    // `state` is Done or Failed; `cancelled` when the operator deleted it unfinished.
    virtual void JobEnded(const BUS_TASK& job, JobState state, bool cancelled) = 0;
};

// The job area that holds the panels. A panel lives exactly as long as its job.
class JobArea {
  public:
    virtual ~JobArea() = default;
    // The panel of a new job; the job is passed so the panel's menu can name it.
    virtual std::unique_ptr<JobPanel> CreatePanel(BUS_TASK& job) = 0;
    // Lays the panels out in this order, the order of the queue.
    virtual void Restack(std::span<JobPanel* const> panels) = 0;
};

}  // namespace nocturna
