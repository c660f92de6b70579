/*
 * Drives the broker connection from the main thread. Connect reads the settings anew, checks that
 * the stored password opens, builds and starts a TThreadMQTT worker and makes it current;
 * Disconnect withdraws the worker and waits for it. The worker's reports come back through the
 * SyncBridge as the On... calls: these register after TCP succeeds, subscribe after registration,
 * and route messages to the network-server link or to the handler. Log lines, button pictures and
 * status texts all go to the ConnectionView, and the base-station and MQTT-log switches are kept
 * here.
 */
#include "console/ConnectionControl.h"

#include <initializer_list>
#include <limits>

#include "console/SetupValues.h"
#include "device/Topics.h"
#include "storage/NumberText.h"
#include "storage/SettingsCatalogue.h"

namespace nocturna {
namespace {

constexpr std::string_view kHintConnect = "Начать подключение к MQTT серверу...";
constexpr std::string_view kHintStop = "Остановить подключение к MQTT серверу...";
constexpr std::string_view kHintDisconnect = "Отключиться от LoraWan сервера ...";
constexpr std::string_view kNotConnectedStatus = "MQTT: не подключён";
constexpr std::string_view kActivityStatusLabel = "LoraWan: ";
constexpr std::string_view kSubscribeLine = "Подписка: ";
constexpr std::string_view kUnsubscribeLine = "Отмена подписки: ";
constexpr char kPasswordMask = '*';

// Appends the parts in order; an empty view adds nothing, so optional pieces can be passed as
// empty views.
std::string Concat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) {
        text += part;
    }
    return text;
}

std::string Number(std::int32_t value) {
    return std::to_string(value);
}

// One mask character per character the operator typed, not per UTF-8 byte.
std::string Masked(std::string_view secret) {
    // UTF-8 continuation bytes have the form 10xxxxxx and every other byte starts a character. For
    // "пароль" the 12 bytes hold 6 leading bytes, which gives "******".
    constexpr unsigned char kContinuationMask = 0xC0;
    constexpr unsigned char kContinuationBits = 0x80;
    std::size_t characters = 0;
    for (const char byte : secret) {
        if ((static_cast<unsigned char>(byte) & kContinuationMask) != kContinuationBits) {
            ++characters;
        }
    }
    return std::string(characters, kPasswordMask);
}

}  // namespace

TlsSettings ReadTlsSettings(const TFastIniFile& settings) {
    TlsSettings tls;
    tls.enabled = Read(settings, settings::kSsl);
    tls.caFile = Read(settings, settings::kSslCaFile);
    tls.certFile = Read(settings, settings::kSslCertFile);
    tls.keyFile = Read(settings, settings::kSslKeyFile);
    return tls;
}

std::string TlsStatus(std::string_view failure) {
    // An empty failure adds nothing to the status; "bad certificate" gives " — TLS: bad
    // certificate".
    return failure.empty() ? std::string() : Concat({kTlsStatusLabel, failure});
}

std::uint16_t BrokerPort(std::string_view text) {
    // Anything outside 0..65535 falls to 0: "1883" gives 1883, while "70000" and "-1" give 0.
    const std::int32_t port = ParseLeadingInt(text);
    if (port < 0 || port > std::numeric_limits<std::uint16_t>::max()) {
        return 0;
    }
    return static_cast<std::uint16_t>(port);
}

ConnectionControl::ConnectionControl(Context context)
    : context_(std::move(context)), bridge_(*this, context_.wake) {
    stationTopics_ = Read(context_.settings, settings::kLbsSubscribe);
    mqttLog_ = Read(context_.settings, settings::kLogMqtt);
}

ConnectionControl::~ConnectionControl() {
    Disconnect();
}

void ConnectionControl::Connect() {
    // Connecting always ends the current worker first, so no more than one worker exists at a
    // time.
    Disconnect();
    if (!PasswordUsable()) {
        return;
    }
    const std::string server = Read(context_.settings, settings::kServer);
    const std::string port = Read(context_.settings, settings::kPort);
    const TlsSettings tls = ReadTlsSettings(context_.settings);
    Log(Concat({"Connecting to ", server, ":", port, tls.enabled ? " (TLS)" : ""}));
    // Without a network-server link the format is forced to Legacy, the only branch of
    // OnRegistrationResult that does not use context_.server.
    format_ = ServerFormatOrLegacy(Read(context_.settings, settings::kNetworkServer));
    if (context_.server != nullptr) {
        context_.server->Use(format_, Read(context_.settings, settings::kApplicationId));
    } else {
        format_ = ServerFormat::Legacy;
    }
    worker_ = std::make_unique<TThreadMQTT>(server, BrokerPort(port), bridge_, context_.clock);
    worker_->SetTls(tls);
    // Protocol, TLS and the log are all applied before Start is called.
    if (NeedsMqtt311(format_)) {
        worker_->Client().SetProtocol(MqttProtocol::V311);
    }
    if (mqttLog_) {
        worker_->Client().StartLog(MqttLogFile());
    }
    worker_->Start();
    ShowButton(ConnectButtonImage::Connecting, kHintStop);
    // The worker becomes current only once it has started, and Disconnect withdraws it before
    // anything else.
    SetCurrentMqttWorker(worker_.get());
}

void ConnectionControl::Disconnect() {
    if (!worker_) {
        return;
    }
    Log(Concat({"Disconnected from ", Read(context_.settings, settings::kServer)}));
    // Nothing may queue jobs on a worker that is going away.
    SetCurrentMqttWorker(nullptr);
    bridge_.WaitForWorker(*worker_);
    // The worker is destroyed only after it has ended. The status panel is reset here because
    // UpdateActivityStatus leaves it alone when there is no worker.
    worker_.reset();
    ShowButton(ConnectButtonImage::Idle, kHintConnect);
    context_.view.SetStatusText(StatusPanel::Activity, kNotConnectedStatus);
}

void ConnectionControl::ToggleConnection() {
    if (worker_) {
        Disconnect();
    } else {
        Connect();
    }
}

bool ConnectionControl::ServeWorkerCalls(std::chrono::microseconds wait) {
    return bridge_.ProcessCalls(wait);
}

void ConnectionControl::ToggleStationTopics() {
    // The filter counts as the last topic whether or not a worker exists. Without one, only the
    // log line and the setting change, and OnRegistrationResult subscribes later while the switch
    // is on.
    lastTopic_ = kLbsTopicFilter;
    if (stationTopics_) {
        Log(Concat({kUnsubscribeLine, kLbsTopicFilter}));
        if (worker_) {
            worker_->UnsubscribeTopic(kLbsTopicFilter);
        }
    } else {
        Log(Concat({kSubscribeLine, kLbsTopicFilter}));
        if (worker_) {
            worker_->SubscribeTopic(kLbsTopicFilter);
        }
    }
    stationTopics_ = !stationTopics_;
    Write(context_.settings, settings::kLbsSubscribe, stationTopics_);
}

void ConnectionControl::ToggleMqttLog(bool confirmed) {
    // Switching on needs confirmed; switching off never does, so ToggleMqttLog(false) turns an
    // active log off.
    if (!mqttLog_ && !confirmed) {
        return;
    }
    mqttLog_ = !mqttLog_;
    // Without a worker only the switch changes, and Connect starts the log on the next connection.
    // The switch reaches the settings only through SaveOnClose.
    if (!worker_) {
        return;
    }
    if (mqttLog_) {
        worker_->Client().StartLog(MqttLogFile());
    } else {
        worker_->Client().StopLog();
    }
}

void ConnectionControl::SaveOnClose() {
    Write(context_.settings, settings::kLogMqtt, mqttLog_);
}

void ConnectionControl::UpdateActivityStatus() {
    if (worker_) {
        context_.view.SetStatusText(
            StatusPanel::Activity,
            Concat({kActivityStatusLabel, ActivityText(worker_->Activity()),
                    worker_->ConnectionTakenOver() ? kTakenOverStatus : std::string_view(),
                    TlsStatus(worker_->TlsFailure())}));
    }
}

void ConnectionControl::UpdateCounterStatus() {
    context_.view.SetStatusText(StatusPanel::Counters, CounterStatusText());
}

std::string ConnectionControl::CounterStatusText() const {
    if (!worker_) {
        // For example, 3 connections and 120 messages give "Подкл: 3 Msg: 120".
        return {};
    }
    return Concat(
        {"Подкл: ", Number(worker_->Connections()), " Msg: ", Number(worker_->MessagesReceived())});
}

std::optional<std::string> ConnectionControl::StatisticsText() const {
    if (!worker_) {
        return std::nullopt;
    }
    const TThreadMQTT& w = *worker_;
    return Concat({"Подключений к серверу: ", Number(w.Connections()), "\n",
                   "Получено пакетов:      ", Number(w.Client().PacketsRead()), "\n",
                   "Получено сообщений:    ", Number(w.MessagesReceived()), "\n",
                   "Ошибочных пакетов:     ", Number(w.Client().ReadErrors()), "\n",
                   "Отправлено сообщений:  ", Number(w.Published()), "\n",
                   "Ошибок отправления:    ", Number(w.PublishErrors())});
}

void ConnectionControl::OnWorkerLog(std::string_view line) {
    Log(line);
}

void ConnectionControl::OnConnectionState(bool connected) {
    // The worker is kept after a failed TCP connection, so the button shows the error with the
    // stop hint and a press disconnects.
    if (!connected) {
        Log("Ошибка TCP подключения");
        ShowButton(ConnectButtonImage::Error, kHintStop);
        return;
    }
    Log("Успешное TCP подключение");
    if (!worker_) {
        return;
    }
    // The password is read again here, because it may have become unreadable since Connect checked
    // it. Without it no registration is sent.
    const std::optional<MQTT_REGISTRATION_PARAMS> params = RegistrationParams();
    if (!params) {
        return;
    }
    // Only a mask as long as the password reaches the log.
    Log(Concat({"Registration Login: ", params->login, " Password: ", Masked(params->password)}));
    worker_->Register(*params);
}

void ConnectionControl::OnRegistrationResult(bool registered) {
    if (!registered) {
        Log("Ошибка регистрации на MQTT сервере");
        ShowButton(ConnectButtonImage::Error, kHintDisconnect);
        return;
    }
    Log("Успешная регистрация на MQTT сервере");
    // Legacy derives the device topics from the application id. Other formats take the link's
    // topics, whose format and application were set at Connect.
    if (format_ == ServerFormat::Legacy) {
        const std::string appId = Read(context_.settings, settings::kApplicationId);
        for (const std::string& topic : DeviceSubscriptionTopics(appId)) {
            Subscribe(topic);
        }
    } else {
        for (const std::string& topic : context_.server->SubscriptionTopics()) {
            Subscribe(topic);
        }
    }
    ShowButton(ConnectButtonImage::Registered, kHintDisconnect);
    if (stationTopics_) {
        Subscribe(kLbsTopicFilter);
    }
}

void ConnectionControl::OnMessage(std::string_view topic, std::string_view payload) {
    // A network-server link takes every message; the handler receives them only when there is no
    // link.
    if (context_.server != nullptr) {
        context_.server->Receive(topic, payload);
    } else if (context_.onMessage) {
        context_.onMessage(topic, payload);
    }
}

void ConnectionControl::Subscribe(std::string_view topic) {
    // The topic is recorded and logged even without a worker, in which case nothing is sent.
    lastTopic_ = topic;
    Log(Concat({kSubscribeLine, topic}));
    if (worker_) {
        worker_->SubscribeTopic(topic);
    }
}

void ConnectionControl::Log(std::string_view line) {
    context_.view.AddDebugLine(line);
}

void ConnectionControl::ShowButton(ConnectButtonImage image, std::string_view hint) {
    context_.view.SetButtonImage(image);
    context_.view.SetButtonHint(hint);
}

bool ConnectionControl::PasswordUsable() {
    const BrokerPassword password = ReadBrokerPassword(context_.settings, context_.secrets);
    // On failure the reason is logged, the button shows an error, the status panel names the
    // problem and the view is asked to show it to the operator.
    if (password.opened) {
        return true;
    }
    Log(kPasswordUnreadableText);
    Log(password.error);
    ShowButton(ConnectButtonImage::Error, kHintConnect);
    context_.view.SetStatusText(StatusPanel::Activity, kPasswordUnreadableStatus);
    context_.view.ShowConnectionProblem(Concat({kPasswordUnreadableText, "\n", password.error}));
    return false;
}

std::optional<MQTT_REGISTRATION_PARAMS> ConnectionControl::RegistrationParams() {
    BrokerPassword password = ReadBrokerPassword(context_.settings, context_.secrets);
    // An error text can come with an opened password, and it is logged either way.
    if (!password.error.empty()) {
        Log(password.error);
    }
    if (!password.opened) {
        // The key went away after the connection started: no login without the password.
        Log(kPasswordUnreadableText);
        return std::nullopt;
    }
    MQTT_REGISTRATION_PARAMS params;
    // Client id and login are read at registration time, so values saved while connecting are the
    // ones used.
    params.clientId = Read(context_.settings, settings::kClientId);
    params.login = Read(context_.settings, settings::kLogin);
    params.password = std::move(password.password);
    return params;
}

std::filesystem::path ConnectionControl::MqttLogFile() const {
    return context_.dataFolder / kMqttLogFileName;
}

}  // namespace nocturna
