#pragma once

#include <string_view>

namespace nocturna {

// The four things the MQTT worker tells the main thread. The worker calls these from its
// own thread and expects them to have run on the main thread when the call returns
// (SyncBridge does that); a listener used directly runs them on the worker's thread.
class WorkerListener {
  public:
    virtual ~WorkerListener() = default;
    virtual void OnWorkerLog(std::string_view line) = 0;
    virtual void OnConnectionState(bool connected) = 0;
    virtual void OnRegistrationResult(bool registered) = 0;
    // The views last for the call; a zero byte follows the payload.
    virtual void OnMessage(std::string_view topic, std::string_view payload) = 0;
};

}  // namespace nocturna
