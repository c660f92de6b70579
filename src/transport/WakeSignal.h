#pragma once

namespace nocturna {

// Lets one thread end another's wait on its socket at once: the waiting thread polls
// Handle() beside the socket, any thread calls Notify(). A quiet worker can then sleep long
// and still take a queued job without delay. Where the system has no such descriptor
// Handle() is -1 and the waiter keeps its own timeout.
class WakeSignal {
  public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Safe from any thread; several notices before a Drain wake the waiter once.
    void Notify();
    // Called by the waiter after its wait: later notices wake it again.
    void Drain();
    int Handle() const { return readEnd_; }

  private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
};

}  // namespace nocturna
