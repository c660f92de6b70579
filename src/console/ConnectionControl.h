#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "device/NetworkServerLink.h"
#include "storage/Clock.h"
#include "storage/IniFile.h"
#include "storage/SecretProtector.h"
#include "transport/MqttWorker.h"
#include "transport/SyncBridge.h"
#include "transport/WorkerListener.h"

namespace nocturna {

// The connect/disconnect button's pictures.
enum class ConnectButtonImage : int {
    Idle = 0,
    Connecting = 1,
    Registered = 2,
    Error = 3,
};

enum class StatusPanel : int {
    Activity = 0,
    Counters = 1,
};

// What the broker connection needs from the main window.
class ConnectionView {
  public:
    virtual ~ConnectionView() = default;
    // Shown in the debug panel and written to the program log.
    virtual void AddDebugLine(std::string_view line) = 0;
    virtual void SetButtonImage(ConnectButtonImage image) = 0;
    virtual void SetButtonHint(std::string_view hint) = 0;
    virtual void SetStatusText(StatusPanel panel, std::string_view text) = 0;
    // A problem the operator must act on before a connection can work; shown once, not
    // with every attempt.
    virtual void ShowConnectionProblem(std::string_view text) = 0;
};

inline constexpr std::string_view kMqttLogFileName = "MQTT.log";
// Why no connection is started when the stored password cannot be opened; the reason
// follows on a line of its own.
inline constexpr std::string_view kPasswordUnreadableText =
    "Пароль MQTT не удаётся прочитать, подключение не выполняется. Введите пароль заново в "
    "окне «Клиент MQTT ...».";
inline constexpr std::string_view kPasswordUnreadableStatus = "MQTT: пароль не прочитан";
// Appended to the activity status while sessions keep being taken over.
inline constexpr std::string_view kTakenOverStatus = " — ClientID занят другим клиентом";
inline constexpr std::string_view kStatisticsTitle = "Статистика";
// The question the window asks before the MQTT log is switched on.
inline constexpr std::string_view kMqttLogWarningTitle = "Внимание";
inline constexpr std::string_view kMqttLogWarningText =
    "Включение протокола MQTT приведёт к созданию файла значительного размера!\n"
    "Действительно включить?";

// The TLS settings of SETUP ("SSL", "SSLCAFile", "SSLCertFile", "SSLKeyFile").
TlsSettings ReadTlsSettings(const TFastIniFile& settings);
// Appended to the activity status while TLS fails: " — TLS: " + the reason.
inline constexpr std::string_view kTlsStatusLabel = " — TLS: ";
std::string TlsStatus(std::string_view failure);

// The broker port from its setting text by the leading-integer rule. A text that is no
// port number gives 0, which the client takes as the standard port.
std::uint16_t BrokerPort(std::string_view text);

// The operator's side of the broker connection: connects and disconnects the worker,
// registers and subscribes when the worker reports a connection, keeps the base-station
// and MQTT-log switches and produces the status-bar and statistics texts. Connected means
// that a worker exists. Everything here runs on the main thread; the worker's calls reach
// it through ServeWorkerCalls, which the main thread's event loop (or a test) runs.
class ConnectionControl final : public WorkerListener {
  public:
    using MessageHandler = std::function<void(std::string_view topic, std::string_view payload)>;

    struct Context {
        TFastIniFile& settings;
        ConnectionView& view;
        const SecretProtector& secrets;
        // Holds the MQTT log.
        std::filesystem::path dataFolder;
        // Every received message, in arrival order (the message router), unless `server`
        // takes them.
        MessageHandler onMessage;
        // Called on the worker's thread whenever a call waits for the main thread, so the
        // event loop can schedule ServeWorkerCalls; may be empty when the main thread polls.
        std::function<void()> wake;
        Clock& clock = DefaultClock();
        // Speaks the network server's format ("SETUP/NetworkServer"); told the format and
        // application at each Connect. Null: the legacy format only.
        NetworkServerLink* server = nullptr;
    };

    // Takes the two switches from the settings. The view must outlive the control.
    explicit ConnectionControl(Context context);
    // Disconnects.
    ~ConnectionControl() override;

    ConnectionControl(const ConnectionControl&) = delete;
    ConnectionControl& operator=(const ConnectionControl&) = delete;

    // Disconnects first when connected; the connection settings are read anew each time.
    // A stored password that cannot be opened starts no connection: the operator is told
    // why instead.
    void Connect();
    // Blocks until the worker has ended, serving its last calls meanwhile. Must not be
    // called from inside a served worker call, which the worker is waiting for.
    void Disconnect();
    // The connect/disconnect button.
    void ToggleConnection();
    bool Connected() const { return worker_ != nullptr; }
    const TThreadMQTT* Worker() const { return worker_.get(); }

    // Main thread: runs the worker's waiting call, waiting up to `wait` for one; true when
    // a call ran.
    bool ServeWorkerCalls(std::chrono::microseconds wait = std::chrono::microseconds(0));

    // "Подписка на базовые станции": written to the settings at once.
    void ToggleStationTopics();
    bool StationTopicsOn() const { return stationTopics_; }

    // "Протокол MQTT". Switching on needs the operator's yes to kMqttLogWarningText; the
    // window asks when MqttLogNeedsConfirmation and passes the answer.
    bool MqttLogNeedsConfirmation() const { return !mqttLog_; }
    void ToggleMqttLog(bool confirmed);
    bool MqttLogOn() const { return mqttLog_; }
    // The MQTT log switch is kept when the main window closes.
    void SaveOnClose();

    // The topic last subscribed or unsubscribed.
    const std::string& LastTopic() const { return lastTopic_; }

    // Status panel 0 every 100 ms: "LoraWan: " + the worker's activity; left alone
    // without a worker.
    void UpdateActivityStatus();
    // Status panel 1 every second: "Подкл: N Msg: M", empty without a worker.
    void UpdateCounterStatus();
    std::string CounterStatusText() const;
    // The six lines of the statistics box; none without a worker.
    std::optional<std::string> StatisticsText() const;

    // The worker's calls, on the main thread.
    void OnWorkerLog(std::string_view line) override;
    void OnConnectionState(bool connected) override;
    void OnRegistrationResult(bool registered) override;
    void OnMessage(std::string_view topic, std::string_view payload) override;

  private:
    void Subscribe(std::string_view topic);
    void Log(std::string_view line);
    void ShowButton(ConnectButtonImage image, std::string_view hint);
    // Empty when the stored password cannot be opened (the reason is logged).
    std::optional<MQTT_REGISTRATION_PARAMS> RegistrationParams();
    bool PasswordUsable();
    std::filesystem::path MqttLogFile() const;

    Context context_;
    SyncBridge bridge_;
    std::unique_ptr<TThreadMQTT> worker_;
    std::string lastTopic_;
    bool stationTopics_ = false;
    bool mqttLog_ = false;
    ServerFormat format_ = ServerFormat::Legacy;
};

}  // namespace nocturna
