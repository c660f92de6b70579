#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace nocturna {

enum MqttTaskKind : std::uint32_t {
    kTaskRegister = 1,
    kTaskDisconnect = 2,
    kTaskSubscribe = 3,
    kTaskUnsubscribe = 4,
    kTaskPublish = 5,
};

struct MQTT_REGISTRATION_PARAMS {
    std::string clientId;
    std::string login;
    std::string password;
    std::string willTopic;
    std::string willMessage;
    std::uint8_t willQos = 0;
    bool willRetain = false;
};

struct MQTT_TASK {
    std::uint32_t kind = 0;
    std::string topic;
    std::vector<std::uint8_t> data;  // the payload of a publish job
    // A register job carries its own copy, so the main thread never shares them.
    MQTT_REGISTRATION_PARAMS registration;
};

// The worker's job queue: the one structure both threads change, each operation under
// the queue's lock.
class MQTT_TASK_LIST {
  public:
    void AddTask(MQTT_TASK job);
    bool PopTask(MQTT_TASK& job);
    bool HasKind(std::uint32_t kind) const;
    void ClearTasks();
    // Appends unless a job of the same kind is queued; true when appended.
    bool AddTaskIfNoKind(MQTT_TASK job);

  private:
    mutable std::mutex mutex_;
    std::deque<MQTT_TASK> jobs_;
};

}  // namespace nocturna
