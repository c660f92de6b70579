#pragma once

#include <string_view>

#include "transport/MqttMessage.h"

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
    virtual void OnMessage(const MQTT_MESSAGE& message) = 0;
};

}  // namespace nocturna
