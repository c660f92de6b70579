/*
 * A mutex-guarded FIFO of worker jobs: each method holds the lock for its whole body, so the
 * adding thread and the popping worker never see a half-changed queue.
 */
#include "transport/MqttTaskList.h"

#include <algorithm>

namespace nocturna {

void MQTT_TASK_LIST::AddTask(MQTT_TASK job) {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

bool MQTT_TASK_LIST::PopTask(MQTT_TASK& job) {
    const std::lock_guard lock(mutex_);
    if (jobs_.empty()) {
        return false;
    }
    // Jobs leave in the order they were added; false on an empty queue leaves job untouched.
    job = std::move(jobs_.front());
    jobs_.pop_front();
    return true;
}

bool MQTT_TASK_LIST::HasKind(std::uint32_t kind) const {
    const std::lock_guard lock(mutex_);
    return std::any_of(jobs_.begin(), jobs_.end(),
                       [kind](const MQTT_TASK& job) { return job.kind == kind; });
}

void MQTT_TASK_LIST::ClearTasks() {
    const std::lock_guard lock(mutex_);
    jobs_.clear();
}

bool MQTT_TASK_LIST::AddTaskIfNoKind(MQTT_TASK job) {
    const std::lock_guard lock(mutex_);
    // Check and append happen under one lock, so two callers cannot both queue the same kind; a
    // refused job is discarded.
    const bool queued = std::any_of(jobs_.begin(), jobs_.end(), [&job](const MQTT_TASK& other) {
        return other.kind == job.kind;
    });
    if (queued) {
        return false;
    }
    jobs_.push_back(std::move(job));
    return true;
}

}  // namespace nocturna
