/*
 * Tests check the MQTT task queue and the worker's queue rules. Jobs must come out first-in,
 * first-out, with their own copy of the payload. Lookups by kind must work, an add can be
 * conditional on the kind, and clearing empties the queue. One producer thread and the test thread
 * must pass jobs without loss or reordering. A worker that was never started must refuse a second
 * registration, and activity codes must map to texts.
 */
#include "transport/MqttTaskList.h"

#include <gtest/gtest.h>

#include <thread>

#include "transport/MqttWorker.h"

namespace nocturna {
namespace {

TEST(MqttTaskList, FifoWithDeepCopiesAndKinds) {
    MQTT_TASK_LIST list;
    MQTT_TASK publish{kTaskPublish, "a/b", {1, 2, 3}, {}};
    list.AddTask(publish);
    publish.data[0] = 9;  // the queued job has its own bytes
    list.AddTask(MQTT_TASK{kTaskSubscribe, "c", {}, {}});
    EXPECT_TRUE(list.HasKind(kTaskSubscribe));
    EXPECT_FALSE(list.HasKind(kTaskRegister));

    MQTT_TASK job;
    ASSERT_TRUE(list.PopTask(job));
    EXPECT_EQ(job.kind, kTaskPublish);
    EXPECT_EQ(job.data, (std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_TRUE(list.PopTask(job));
    EXPECT_EQ(job.topic, "c");
    EXPECT_FALSE(list.PopTask(job));

    // The conditional add queues only when no job of that kind is waiting. The second call sees
    // the first register job still queued, so it returns false.
    EXPECT_TRUE(list.AddTaskIfNoKind(MQTT_TASK{kTaskRegister, "", {}, {}}));
    EXPECT_FALSE(list.AddTaskIfNoKind(MQTT_TASK{kTaskRegister, "", {}, {}}));
    list.ClearTasks();
    EXPECT_FALSE(list.HasKind(kTaskRegister));
}

TEST(MqttTaskList, TwoThreadsLoseNothing) {
    MQTT_TASK_LIST list;
    constexpr int kJobs = 20000;
    std::thread producer([&] {
        for (int i = 0; i < kJobs; ++i) {
            list.AddTask(MQTT_TASK{kTaskPublish, std::to_string(i), {}, {}});
        }
    });
    int expected = 0;
    MQTT_TASK job;
    // PopTask returns false on an empty queue rather than blocking, so this loop spins. Matching
    // each topic to the counter proves order across threads.
    while (expected < kJobs) {
        if (list.PopTask(job)) {
            ASSERT_EQ(job.topic, std::to_string(expected));
            ++expected;
        }
    }
    producer.join();
    EXPECT_FALSE(list.PopTask(job));
}

TEST(MqttWorkerQueue, SecondRegistrationWhileOneIsQueuedIsRefused) {
    class Silent final : public WorkerListener {
        void OnWorkerLog(std::string_view) override {}
        void OnConnectionState(bool) override {}
        void OnRegistrationResult(bool) override {}
        void OnMessage(std::string_view, std::string_view) override {}
    } silent;
    // Without Start, nothing drains the queue, so the first registration is still queued when the
    // second arrives.
    TThreadMQTT worker("127.0.0.1", 1, silent);  // never started
    MQTT_REGISTRATION_PARAMS params;
    params.clientId = "a";
    EXPECT_TRUE(worker.Register(params));
    EXPECT_FALSE(worker.Register(params));
    EXPECT_TRUE(worker.Finished());
}

TEST(MqttWorkerQueue, ActivityTexts) {
    EXPECT_EQ(ActivityText(kActivityIdle), "Нет подключения");
    EXPECT_EQ(ActivityText(kActivityOpenFailed), "Ошибка открытия");
    EXPECT_EQ(ActivityText(kActivityPublishing), "Публикация");
    // Codes above and below the known range both give an empty text.
    EXPECT_EQ(ActivityText(9), "");
    EXPECT_EQ(ActivityText(-1), "");
}

}  // namespace
}  // namespace nocturna
