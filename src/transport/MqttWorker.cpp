#include "transport/MqttWorker.h"

#ifdef __linux__
#include <pthread.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>

namespace nocturna {
namespace {

// A TCP connection that has not completed after this many waits of 1 ms is started anew.
constexpr int kMaxOpenWaits = 2001;
constexpr unsigned kOpenWaitMs = 1;
// While nothing arrives the worker sleeps on the socket: a message or a queued job (publish,
// subscribe, stop) wakes it at once; the keep-alive is looked at least this often.
constexpr unsigned kIdleWaitMs = 250;
// A wait between attempts is slept in slices so that a stop request ends it promptly.
constexpr std::uint32_t kWaitSliceMs = 20;
// The broker ending this many short sessions in a row is taken as another client with our ID.
constexpr int kShortSessionsForTakeover = 2;

constexpr std::array<std::string_view, 9> kActivityTexts = {
    "Нет подключения", "Инициализация", "Ошибка открытия", "Подключён",  "Подключение",
    "Отключение",      "Подписка",      "Отписка",         "Публикация",
};

std::atomic<TThreadMQTT*> currentWorker{nullptr};

}  // namespace

std::string_view ActivityText(std::int32_t activity) {
    if (activity < 0 || static_cast<std::size_t>(activity) >= kActivityTexts.size()) {
        return {};
    }
    return kActivityTexts[static_cast<std::size_t>(activity)];
}

TThreadMQTT::TThreadMQTT(std::string host, std::uint16_t port, WorkerListener& listener,
                         Clock& clock)
    : clock_(clock), listener_(listener), client_(clock), backoff_(clock.TickMs()) {
    client_.SetServer(host, port);
    client_.SetStopRequest(&terminate_);
}

TThreadMQTT::~TThreadMQTT() {
    RequestTermination();
    Join();
    jobs_.ClearTasks();
}

void TThreadMQTT::Start() {
    if (thread_.joinable()) {
        return;
    }
    finished_.store(false);
    thread_ = std::thread([this] {
#ifdef __linux__
        // Named for top -H and the benchmarks' thread lines.
        pthread_setname_np(pthread_self(), "nocturna-mqtt");
#endif
        Run();
    });
}

void TThreadMQTT::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool TThreadMQTT::Register(const MQTT_REGISTRATION_PARAMS& params) {
    MQTT_TASK job;
    job.kind = kTaskRegister;
    job.registration = params;
    const bool added = jobs_.AddTaskIfNoKind(std::move(job));
    wake_.Notify();
    return added;
}

void TThreadMQTT::SubscribeTopic(std::string_view topic) {
    jobs_.AddTask(MQTT_TASK{kTaskSubscribe, std::string(topic), {}, {}});
    wake_.Notify();
}

void TThreadMQTT::UnsubscribeTopic(std::string_view topic) {
    jobs_.AddTask(MQTT_TASK{kTaskUnsubscribe, std::string(topic), {}, {}});
    wake_.Notify();
}

void TThreadMQTT::PublishText(std::string_view topic, std::string_view text) {
    PublishData(topic, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void TThreadMQTT::PublishData(std::string_view topic, std::span<const std::uint8_t> data) {
    jobs_.AddTask(MQTT_TASK{kTaskPublish, std::string(topic), {data.begin(), data.end()}, {}});
    wake_.Notify();
}

void TThreadMQTT::Run() {
    while (!TerminationRequested()) {
        const bool connected = OpenConnection();
        if (connected) {
            connections_.fetch_add(1);
            activity_.store(kActivityConnected);
            PollUntilClosed();
        }
        AfterSession(connected);
    }
    if (client_.State() == kMqttConnected) {
        client_.Disconnect();
    }
    client_.Close();
    activity_.store(kActivityIdle);
    listener_.OnConnectionState(false);
    finished_.store(true);
}

bool TThreadMQTT::OpenConnection() {
    activity_.store(kActivityInitialising);
    registeredAt_ = 0;
    wasRegistered_ = false;
    connectAttempts_.fetch_add(1);
    if (!client_.Open()) {
        // Nothing to retry against (the host does not resolve, no socket): the worker ends.
        activity_.store(kActivityOpenFailed);
        listener_.OnConnectionState(false);
        RequestTermination();
        return false;
    }
    for (int waits = 0; !TerminationRequested(); ++waits) {
        const std::uint64_t start = clock_.TickMs();
        if (client_.WaitOpen(kOpenWaitMs)) {
            if (client_.UsesTls()) {
                const std::lock_guard lock(tlsFailureMutex_);
                tlsFailure_.clear();
            }
            listener_.OnConnectionState(true);
            return true;
        }
        if (client_.ErrorCode() == kMqttTlsFailed) {
            // Not verified: closed before a byte of MQTT (the password) went out.
            ReportTlsFailure();
            return false;
        }
        if (waits + 1 >= kMaxOpenWaits) {
            client_.Close();
            return false;
        }
        // A refused attempt can fail at once; each wait still counts as a millisecond so the
        // retries keep their pace.
        if (clock_.TickMs() == start) {
            clock_.SleepMs(kOpenWaitMs);
        }
    }
    return false;
}

void TThreadMQTT::PollUntilClosed() {
    while (!TerminationRequested()) {
        RunJobs();
        activity_.store(kActivityConnected);
        if (!client_.Process(message_)) {
            if (awaitingRegistration_) {
                awaitingRegistration_ = false;
                listener_.OnRegistrationResult(false);
            }
            client_.Close();
            listener_.OnConnectionState(false);
            return;
        }
        if (awaitingRegistration_) {
            if (client_.State() == kMqttConnected) {
                awaitingRegistration_ = false;
                wasRegistered_ = true;
                registeredAt_ = clock_.TickMs();
                listener_.OnRegistrationResult(true);
            } else if (client_.State() == kMqttClosed) {
                listener_.OnRegistrationResult(false);
                awaitingRegistration_ = false;
            }
        }
        if (message_.length != 0) {
            listener_.OnMessage(message_.Topic(), message_.Payload());
            messagesReceived_.fetch_add(1);
        }
        if (client_.PacketsDropped() != droppedSeen_) {
            ReportDroppedPacket();
        }
        // Sleep only when nothing waits: a burst of messages is read back to back. The
        // notices are taken only when the wait did not end for the socket: one that came
        // beside the socket's bytes ends the next wait at once, and the jobs are run at the
        // top of every turn anyway; a read of the wake pipe after every wait was a system
        // call per turn of a burst.
        if (!client_.WaitForInput(kIdleWaitMs, wake_.Handle())) {
            wake_.Drain();
        }
    }
}

void TThreadMQTT::AfterSession(bool connected) {
    if (TerminationRequested()) {
        return;
    }
    const bool held = wasRegistered_ && clock_.TickMs() - registeredAt_ >= kStableSessionMs;
    if (held) {
        // A long session that ended (a broker restart, a network break): back at once.
        backoff_.Reset();
        shortSessions_ = 0;
        takenOver_.store(false);
        return;
    }
    if (connected && wasRegistered_ && client_.ErrorCode() == kMqttDisconnected) {
        ++shortSessions_;
        if (shortSessions_ == kShortSessionsForTakeover && !takenOver_.load()) {
            takenOver_.store(true);
            Log(std::string(kTakenOverText));
        }
    }
    WaitBeforeReconnect(backoff_.NextDelayMs());
}

void TThreadMQTT::WaitBeforeReconnect(std::uint32_t delayMs) {
    activity_.store(kActivityInitialising);
    const std::uint64_t start = clock_.TickMs();
    while (!TerminationRequested()) {
        const std::uint64_t waited = clock_.TickMs() - start;
        if (waited >= delayMs) {
            return;
        }
        clock_.SleepMs(
            static_cast<unsigned>(std::min<std::uint64_t>(kWaitSliceMs, delayMs - waited)));
    }
}

void TThreadMQTT::ReportTlsFailure() {
    {
        const std::lock_guard lock(tlsFailureMutex_);
        tlsFailure_ = client_.TlsFailure();
    }
    Log("Ошибка TLS: " + client_.TlsFailure());
}

std::string TThreadMQTT::TlsFailure() const {
    const std::lock_guard lock(tlsFailureMutex_);
    return tlsFailure_;
}

void TThreadMQTT::ReportDroppedPacket() {
    droppedSeen_ = client_.PacketsDropped();
    const MqttDroppedPacket& dropped = client_.LastDroppedPacket();
    std::string line = "Отброшено сообщение MQTT длиной " + std::to_string(dropped.length) +
                       " байт: больше буфера приёма";
    if (!dropped.topic.empty()) {
        line += ", топик " + dropped.topic;
    }
    Log(std::move(line));
}

void TThreadMQTT::RunJobs() {
    MQTT_TASK job;
    while (jobs_.PopTask(job)) {
        if (TerminationRequested()) {
            return;
        }
        RunJob(job);
    }
}

void TThreadMQTT::RunJob(const MQTT_TASK& job) {
    const bool registered = client_.State() == kMqttConnected;
    switch (job.kind) {
        case kTaskRegister: {
            activity_.store(kActivityRegistering);
            const MQTT_REGISTRATION_PARAMS& p = job.registration;
            if (client_.Connect(p.clientId, p.login, p.password, p.willTopic, p.willQos,
                                p.willRetain, p.willMessage)) {
                awaitingRegistration_ = true;
            }
            break;
        }
        case kTaskDisconnect:
            activity_.store(kActivityDisconnecting);
            if (registered) {
                client_.Disconnect();
            }
            break;
        case kTaskSubscribe:
            activity_.store(kActivitySubscribing);
            if (registered) {
                Log((client_.Subscribe(job.topic) ? "Успешная подписка: " : "Ошибка подписки: ") +
                    job.topic);
            }
            break;
        case kTaskUnsubscribe:
            activity_.store(kActivityUnsubscribing);
            if (registered) {
                Log((client_.Unsubscribe(job.topic) ? "Успешная отписка: " : "Ошибка отписки: ") +
                    job.topic);
            }
            break;
        case kTaskPublish:
            activity_.store(kActivityPublishing);
            if (!registered) {
                break;
            }
            if (client_.Publish(job.topic, job.data)) {
                published_.fetch_add(1);
            } else {
                Log("Ошибка публикации: " + job.topic);
                publishErrors_.fetch_add(1);
            }
            break;
        default:
            break;
    }
}

void TThreadMQTT::Log(std::string line) {
    listener_.OnWorkerLog(line);
}

void SetCurrentMqttWorker(TThreadMQTT* worker) {
    currentWorker.store(worker);
}

TThreadMQTT* CurrentMqttWorker() {
    return currentWorker.load();
}

void MqttPublish(std::string_view topic, std::string_view text) {
    if (TThreadMQTT* worker = CurrentMqttWorker()) {
        worker->PublishText(topic, text);
    }
}

void MqttSubscribe(std::string_view topic) {
    if (TThreadMQTT* worker = CurrentMqttWorker()) {
        worker->SubscribeTopic(topic);
    }
}

void MqttUnsubscribe(std::string_view topic) {
    if (TThreadMQTT* worker = CurrentMqttWorker()) {
        worker->UnsubscribeTopic(topic);
    }
}

}  // namespace nocturna
