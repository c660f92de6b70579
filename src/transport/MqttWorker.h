#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "storage/Clock.h"
#include "transport/MqttClient.h"
#include "transport/MqttTaskList.h"
#include "transport/ReconnectBackoff.h"
#include "transport/WakeSignal.h"
#include "transport/WorkerListener.h"

namespace nocturna {

// What the worker is doing, as the status bar shows it.
enum WorkerActivity : std::int32_t {
    kActivityIdle = 0,
    kActivityInitialising = 1,
    kActivityOpenFailed = 2,
    kActivityConnected = 3,
    kActivityRegistering = 4,
    kActivityDisconnecting = 5,
    kActivitySubscribing = 6,
    kActivityUnsubscribing = 7,
    kActivityPublishing = 8,
};

// "Нет подключения", "Инициализация", ...; empty for an unknown code.
std::string_view ActivityText(std::int32_t activity);

// Told once when sessions keep ending soon after the login, which is what a broker does to
// the older of two clients with the same client ID.
inline constexpr std::string_view kTakenOverText =
    "Сервер MQTT разрывает соединение вскоре после регистрации: вероятно, подключён другой "
    "клиент с тем же идентификатором (ClientID)";
// A session that lasted this long after its login counts as healthy: the next reconnect
// is made at once and the waits between attempts start from the beginning.
inline constexpr std::uint32_t kStableSessionMs = 60000;

// The one background thread that owns the broker connection: connects and reconnects
// without end, runs the jobs the main thread queues, polls the client and hands every
// result to the listener.
class TThreadMQTT {
  public:
    TThreadMQTT(std::string host, std::uint16_t port, WorkerListener& listener,
                Clock& clock = DefaultClock());
    // Requests termination and waits for the thread.
    ~TThreadMQTT();

    TThreadMQTT(const TThreadMQTT&) = delete;
    TThreadMQTT& operator=(const TThreadMQTT&) = delete;

    // The thread is created suspended so the protocol log can be switched on first.
    void Start();
    void RequestTermination() {
        terminate_.store(true);
        wake_.Notify();
    }
    bool TerminationRequested() const { return terminate_.load(); }
    // True once the thread body has ended (or was never started).
    bool Finished() const { return finished_.load(); }
    // Waits for the thread body to end; the listener's calls must keep being served
    // meanwhile (SyncBridge::WaitForWorker does both).
    void Join();

    // Main-thread side: these only queue jobs. Register refuses while one is queued.
    bool Register(const MQTT_REGISTRATION_PARAMS& params);
    void SubscribeTopic(std::string_view topic);
    void UnsubscribeTopic(std::string_view topic);
    void PublishText(std::string_view topic, std::string_view text);
    void PublishData(std::string_view topic, std::span<const std::uint8_t> data);

    MQTTClient& Client() { return client_; }
    const MQTTClient& Client() const { return client_; }

    std::int32_t Activity() const { return activity_.load(std::memory_order_relaxed); }
    std::int32_t MessagesReceived() const { return messagesReceived_.load(); }
    std::int32_t Connections() const { return connections_.load(); }
    std::int32_t Published() const { return published_.load(); }
    std::int32_t PublishErrors() const { return publishErrors_.load(); }
    // TCP connections started, whether they completed or not.
    std::int32_t ConnectAttempts() const { return connectAttempts_.load(); }
    // Sessions keep ending soon after the login (kTakenOverText); cleared by one that holds.
    bool ConnectionTakenOver() const { return takenOver_.load(); }
    // Before Start: TLS below MQTT.
    void SetTls(const TlsSettings& settings) { client_.SetTls(settings); }
    // Why the last TLS connection failed ("сертификат сервера просрочен", ...); empty once
    // one succeeds. Safe from any thread.
    std::string TlsFailure() const;
    // Registered with the broker (the client's state 4), as device commands ask.
    bool IsLoggedIn() const { return client_.State() == kMqttConnected; }

  private:
    void Run();
    bool OpenConnection();
    void PollUntilClosed();
    // After a session or a failed attempt: decides the wait before the next attempt and
    // notices sessions taken over by another client.
    void AfterSession(bool connected);
    void WaitBeforeReconnect(std::uint32_t delayMs);
    void ReportDroppedPacket();
    void ReportTlsFailure();
    void RunJobs();
    void RunJob(const MQTT_TASK& job);
    void Log(std::string line);

    Clock& clock_;
    WorkerListener& listener_;
    MQTTClient client_;
    MQTT_TASK_LIST jobs_;
    // Ends the worker's wait on the socket when a job is queued or a stop is asked.
    WakeSignal wake_;
    MQTT_MESSAGE message_;
    bool awaitingRegistration_ = false;
    ReconnectBackoff backoff_;
    std::uint64_t registeredAt_ = 0;  // tick of the session's login; 0: not logged in
    bool wasRegistered_ = false;
    int shortSessions_ = 0;  // sessions in a row that the broker ended soon after the login
    std::int32_t droppedSeen_ = 0;
    std::atomic<bool> terminate_{false};
    std::atomic<bool> finished_{true};
    std::atomic<std::int32_t> activity_{kActivityIdle};
    std::atomic<std::int32_t> messagesReceived_{0};
    std::atomic<std::int32_t> connections_{0};
    std::atomic<std::int32_t> published_{0};
    std::atomic<std::int32_t> publishErrors_{0};
    std::atomic<std::int32_t> connectAttempts_{0};
    std::atomic<bool> takenOver_{false};
    mutable std::mutex tlsFailureMutex_;
    std::string tlsFailure_;
    std::thread thread_;
};

// The rest of the program reaches the broker only through these; they queue jobs on the
// current worker and do nothing while there is none.
void SetCurrentMqttWorker(TThreadMQTT* worker);
TThreadMQTT* CurrentMqttWorker();
void MqttPublish(std::string_view topic, std::string_view text);
void MqttSubscribe(std::string_view topic);
void MqttUnsubscribe(std::string_view topic);

}  // namespace nocturna
