#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "storage/Clock.h"
#include "storage/SerialLog.h"
#include "transport/MqttMessage.h"
#include "transport/TcpClient.h"
#include "transport/TlsSession.h"

namespace nocturna {

// Connection states of the client.
enum MqttState : std::uint32_t {
    kMqttClosed = 0,
    kMqttTcpStarted = 1,
    kMqttTcpConnected = 2,
    kMqttAwaitingConnack = 3,
    kMqttConnected = 4,
};

// Why the last operation failed.
enum MqttError : std::uint32_t {
    kMqttNoError = 0,
    kMqttOpenFailed = 1,
    kMqttNoConnack = 3,
    kMqttDisconnected = 5,
    kMqttSocketError = 6,
    kMqttPingTimeout = 9,
    kMqttNoHost = 10,
    // The rest of a packet did not come within the per-byte deadline: the bytes that follow
    // could no longer be told apart from new packets, so the connection is closed.
    kMqttPacketStalled = 11,
    // The owner asked to stop while the client waited for bytes.
    kMqttStopped = 12,
    // A remaining length of more than four bytes: not MQTT, nothing to keep in step with.
    kMqttMalformed = 13,
    // TLS could not be set up or the broker's certificate was not accepted; TlsFailure says
    // why. Nothing of MQTT was sent.
    kMqttTlsFailed = 14,
};

// The largest remaining length MQTT can express (four length bytes).
inline constexpr std::size_t kMqttMaxRemainingLength = 268'435'455;

// The last packet that was read through and dropped because it did not fit the buffer.
// The protocol a CONNECT names: MQTT 3.1 ("MQIsdp", level 3), the console's own, or 3.1.1
// ("MQTT", level 4) for brokers that take nothing older. The packets the client uses are the
// same in both.
enum class MqttProtocol : std::uint8_t { V31, V311 };

struct MqttDroppedPacket {
    std::size_t length = 0;  // the whole packet, header included
    std::string topic;       // of a PUBLISH whose topic lay inside the buffer; else empty
};

// The console's own MQTT 3.1 client ("MQIsdp", level 3): CONNECT, SUBSCRIBE/UNSUBSCRIBE
// of one topic, PUBLISH out at QoS 0, PUBLISH in at QoS 0 or 1, keep-alive and DISCONNECT.
// Used by one thread only (the MQTT worker); operations return bool and keep an error code.
// Only the protocol log switch may be used from another thread.
class MQTTClient {
  public:
    static constexpr std::uint16_t kDefaultPort = 1883;

    explicit MQTTClient(Clock& clock = DefaultClock());
    ~MQTTClient();

    MQTTClient(const MQTTClient&) = delete;
    MQTTClient& operator=(const MQTTClient&) = delete;

    void SetServer(std::string_view host, std::uint16_t port);
    // From the next Connect on; 3.1 unless set.
    void SetProtocol(MqttProtocol protocol) { protocol_ = protocol; }
    MqttProtocol Protocol() const { return protocol_; }
    // TLS below MQTT from the next Open on: the handshake and the certificate check are
    // part of WaitOpen, so a connection that is not verified never reaches Connect.
    void SetTls(const TlsSettings& settings);
    bool UsesTls() const;
    // Why TLS failed (errorCode kMqttTlsFailed); empty otherwise.
    const std::string& TlsFailure() const;
    bool Open();
    bool WaitOpen(unsigned milliseconds);
    bool Close();
    // Empty texts count as not given.
    bool Connect(std::string_view clientId, std::string_view user, std::string_view password,
                 std::string_view willTopic = {}, std::uint8_t willQos = 0, bool willRetain = false,
                 std::string_view willMessage = {});
    bool Publish(std::string_view topic, std::span<const std::uint8_t> data);
    bool Subscribe(std::string_view topic);
    bool Unsubscribe(std::string_view topic);
    bool Disconnect();
    // One step of the receive and keep-alive machine; false when the connection is to be
    // given up. message.length is 0 unless a message was delivered.
    bool Process(MQTT_MESSAGE& message);
    // Whether received bytes wait to be read, so the caller can skip its pause.
    bool HasPendingInput();
    // Sleeps until received bytes wait to be read, `milliseconds` have passed or another
    // thread writes to `wakeHandle` (-1: none), whichever comes first; true when bytes
    // wait. Without a connection it just sleeps.
    bool WaitForInput(unsigned milliseconds, int wakeHandle = -1);
    // The owner's stop request: a wait for the bytes of a packet ends as soon as it is set
    // (errorCode kMqttStopped), so stopping never waits out the per-byte deadline. The flag
    // must outlive the client; null: none.
    void SetStopRequest(const std::atomic<bool>* stop);

    // Safe from any thread while the worker runs.
    void StartLog(const std::filesystem::path& fileName);
    void StopLog();
    bool IsLogging() const;

    std::uint32_t State() const { return state_.load(std::memory_order_relaxed); }
    std::uint32_t ErrorCode() const { return errorCode_; }
    std::uint8_t ConnackCode() const { return connackCode_; }
    std::int32_t PacketsRead() const { return packetsRead_.load(std::memory_order_relaxed); }
    std::int32_t ReadErrors() const { return readErrors_.load(std::memory_order_relaxed); }
    // Packets read through and dropped because they did not fit the buffer.
    std::int32_t PacketsDropped() const { return packetsDropped_.load(std::memory_order_relaxed); }
    // Valid after PacketsDropped has grown; read by the client's own thread only.
    const MqttDroppedPacket& LastDroppedPacket() const { return lastDropped_; }
    const TTCPClient& Tcp() const { return *tcp_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<TTCPClient> tcp_;
    std::atomic<std::uint32_t> state_{kMqttClosed};
    std::uint32_t errorCode_ = kMqttNoError;
    std::uint8_t connackCode_ = 0;
    std::atomic<std::int32_t> packetsRead_{0};
    std::atomic<std::int32_t> readErrors_{0};
    std::atomic<std::int32_t> packetsDropped_{0};
    MqttDroppedPacket lastDropped_;
    MqttProtocol protocol_ = MqttProtocol::V31;
};

}  // namespace nocturna
