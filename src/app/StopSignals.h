#pragma once

#include <functional>
#include <memory>

#include <QObject>

class QSocketNotifier;

namespace nocturna::app {

// Turns SIGTERM and SIGINT into a call on the main thread: the handler only writes a byte
// into a pipe, and a socket notifier on the other end runs the callback from the event
// loop, where closing windows and writing files is safe. One instance per process.
class StopSignals final : public QObject {
  public:
    explicit StopSignals(std::function<void(int signalNumber)> onSignal, QObject* parent = nullptr);
    ~StopSignals() override;

    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the pipe or the handlers could not be set up.
    bool Installed() const { return installed_; }

  private:
    void Drain();

    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
};

}  // namespace nocturna::app
