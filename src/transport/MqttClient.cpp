#include "transport/MqttClient.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "transport/MqttPacket.h"

namespace nocturna {
using namespace mqtt;  // the packet layout is the client's own vocabulary

namespace {

// Received bytes are taken from the socket in one receive per refill, up to this many.
constexpr std::size_t kInputCapacity = 64 * 1024;
constexpr std::uint32_t kByteDeadlineMs = 15000;
constexpr std::uint32_t kConnackDeadlineMs = 15000;
constexpr std::uint32_t kKeepAliveMs = 60000;
constexpr std::uint16_t kKeepAliveSeconds = kKeepAliveMs / 1000;
constexpr unsigned kPollWaitMs = 1;
// The rest of a packet split between TCP segments can be held back for tens of milliseconds
// (the broker's Nagle waiting for our delayed ACK); polling for it every millisecond woke the
// worker a thousand times a second while it waited. The stop request is still seen within
// this wait.
constexpr unsigned kPacketRestWaitMs = 20;
constexpr unsigned kNoWait = 0;
constexpr char kAnyLocalAddress[] = "0.0.0.0";
constexpr std::uint16_t kAnyLocalPort = 0;

constexpr char kReadByte1Failed[] = "Ошибка чтения BYTE1";
constexpr char kReadLengthFailed[] = "Ошибка чтения длины";
constexpr char kReadPacketFailed[] = "Ошибка чтения пакета";

// Where one read packet lies in the packet buffer.
struct PacketFrame {
    std::size_t total = 0;  // header and body; 0: the read failed
    std::size_t headerLength = 0;
    std::size_t remaining = 0;

    // Bytes at and beyond the buffer's end were read and dropped.
    bool Stored() const { return total <= kMqttBufferSize; }
};

enum class LengthRead { kOk, kFailed, kMalformed };

}  // namespace

struct MQTTClient::Impl {
    Impl(MQTTClient& owner, Clock& clockRef)
        : self(owner), clock(clockRef), input(kInputCapacity) {}

    MQTTClient& self;
    Clock& clock;
    std::string host;
    std::uint16_t port = kDefaultPort;
    std::array<std::uint8_t, kMqttBufferSize> buffer{};
    std::uint16_t packetId = 0;
    std::uint32_t lastSendTick = 0;
    std::uint32_t lastRecvTick = 0;
    bool pingPending = false;
    const std::atomic<bool>* stop = nullptr;

    TlsSettings tlsSettings;
    std::unique_ptr<TlsSession> tls;  // while a TLS connection is open
    std::string tlsFailure;

    // The protocol log is switched by the main thread while the worker writes to it.
    mutable std::mutex logMutex;
    std::unique_ptr<SERIAL_LOG> log;
    std::atomic<bool> logOn{false};

    // Bytes received but not yet parsed: [inputBegin, inputEnd).
    std::vector<std::uint8_t> input;
    std::size_t inputBegin = 0;
    std::size_t inputEnd = 0;

    // The 32-bit tick on which every period of the protocol is measured.
    std::uint32_t Now() const { return static_cast<std::uint32_t>(clock.TickMs()); }
    std::uint32_t Since(std::uint32_t tick) const { return Now() - tick; }

    // Protocol log ----------------------------------------------------------------------

    bool Logging() const { return logOn.load(std::memory_order_relaxed); }

    void LogLine(std::string_view text) {
        if (!Logging()) {
            return;
        }
        const std::lock_guard lock(logMutex);
        if (log) {
            log->WriteLine(text);
        }
    }

    void LogDump(std::span<const std::uint8_t> bytes) {
        if (!Logging()) {
            return;
        }
        const std::lock_guard lock(logMutex);
        if (log) {
            log->WriteDump(bytes);
        }
    }

    void LogNumber(std::string_view label, std::size_t value) {
        if (Logging()) {
            LogLine(std::string(label) + std::to_string(value));
        }
    }

    void LogFirstByte(std::uint8_t byte) {
        if (!Logging()) {
            return;
        }
        char text[16];
        std::snprintf(text, sizeof text, "BYTE1: %02X :", byte);
        LogLine(std::string(text) + kTypeNames[TypeOf(byte)].shortName);
    }

    // Sending ---------------------------------------------------------------------------

    BodyWriter Body() { return BodyWriter(buffer); }

    // Puts the fixed header in front of the body built by Body() and sends the packet.
    bool SendPacket(std::uint8_t firstByte, const BodyWriter& body) {
        if (!body.Fits()) {
            LogLine("ERROR: packet does not fit the buffer");
            return false;
        }
        std::array<std::uint8_t, 4> length{};
        const std::size_t lengthBytes = EncodeRemainingLength(body.Length(), length);
        const std::size_t start = kHeaderReserve - lengthBytes - 1;
        buffer[start] = firstByte;
        std::copy_n(length.begin(), lengthBytes, buffer.data() + start + 1);
        const std::size_t total = 1 + lengthBytes + body.Length();
        const std::span<const std::uint8_t> packet(buffer.data() + start, total);
        LogNumber("SEND: ", total);
        LogDump(packet);
        const bool sent = Transmit(packet);
        lastSendTick = Now();
        return sent;
    }

    // The short control packets go out as they are, with one send each.
    void SendControl(std::span<const std::uint8_t> packet, bool logged) {
        if (logged) {
            LogDump(packet);
        }
        Transmit(packet);
    }

    bool Transmit(std::span<const std::uint8_t> bytes) {
        if (!tls) {
            return self.tcp_->Send(bytes.data(), bytes.size());
        }
        // A record must go out whole, however long the socket makes us wait.
        const std::uint32_t start = Now();
        for (;;) {
            const TlsSession::Progress progress = tls->Write(bytes.data(), bytes.size());
            if (progress == TlsSession::Progress::Done) {
                return true;
            }
            if (progress == TlsSession::Progress::Failed || StopRequested() ||
                Since(start) >= kByteDeadlineMs) {
                LogLine("ERROR: TLS send failed");
                self.errorCode_ = kMqttDisconnected;
                return false;
            }
            self.tcp_->Wait(progress == TlsSession::Progress::WantRead,
                            progress == TlsSession::Progress::WantWrite, false, kPollWaitMs);
        }
    }

    // TLS: the handshake and the broker's certificate check on the fresh TCP connection,
    // waiting in the same 1 ms steps as everything else; the socket stays non-blocking.
    bool StartTls() {
        tls = std::make_unique<TlsSession>();
        if (!tls->Configure(tlsSettings) || !self.tcp_->SetBlocking(false) ||
            !tls->Begin(self.tcp_->Socket(), host)) {
            return TlsFailed();
        }
        const std::uint32_t start = Now();
        for (;;) {
            const TlsSession::Progress progress = tls->Handshake();
            if (progress == TlsSession::Progress::Done) {
                return true;
            }
            if (progress == TlsSession::Progress::Failed) {
                return TlsFailed();
            }
            if (StopRequested()) {
                self.errorCode_ = kMqttStopped;
                return false;
            }
            if (Since(start) >= kConnackDeadlineMs) {
                return TlsFailed("сервер не ответил на установку соединения TLS");
            }
            self.tcp_->Wait(progress == TlsSession::Progress::WantRead,
                            progress == TlsSession::Progress::WantWrite, false, kPollWaitMs);
        }
    }

    bool TlsFailed(std::string reason = {}) {
        tlsFailure = reason.empty() ? tls->Failure() : std::move(reason);
        LogLine("ERROR: TLS: " + tlsFailure);
        self.errorCode_ = kMqttTlsFailed;
        return false;
    }

    // TLS: decrypted bytes into the input buffer. A readable socket may hold records with
    // no application data in them (a session ticket), which is not the peer going away.
    std::size_t TlsPending(unsigned waitMs) {
        if (tls->Buffered() == 0 && !self.tcp_->Wait(true, false, false, waitMs)) {
            return 0;
        }
        bool closed = false;
        inputBegin = 0;
        inputEnd = tls->Read(input.data(), input.size(), closed);
        if (closed) {
            self.errorCode_ = kMqttDisconnected;
            LogLine("ERROR: server disconnected");
        }
        return inputEnd;
    }

    std::uint16_t NextPacketId() const {
        const auto next = static_cast<std::uint16_t>(packetId + 1);
        return next == 0 ? 1 : next;
    }

    bool SendTopicRequest(std::uint8_t firstByte, std::string_view topic, bool withQos) {
        const std::uint16_t id = NextPacketId();
        BodyWriter body = Body();
        body.Word(id);
        body.String(topic);
        if (withQos) {
            body.Byte(kRequestedQos);
        }
        if (!body.Fits()) {
            return false;
        }
        packetId = id;
        return SendPacket(firstByte, body);
    }

    // Receiving -------------------------------------------------------------------------

    std::size_t Buffered() const { return inputEnd - inputBegin; }
    // Bytes read from the socket and not yet taken, here or in the TLS session.
    bool HoldsInput() const { return Buffered() > 0 || (tls && tls->Buffered() > 0); }
    void DropInput() { inputBegin = inputEnd = 0; }

    std::size_t Refill(std::size_t pending) {
        inputBegin = 0;
        inputEnd = self.tcp_->RecvSome(input.data(), std::min(pending, input.size()));
        return inputEnd;
    }

    // A readable socket with nothing to read: the peer has gone, unless a byte turns up
    // after all, which leaves the stream in a state we cannot trust either.
    void PeerSilent() {
        std::uint8_t probe = 0;
        if (!self.tcp_->Recv(&probe, 1)) {
            self.errorCode_ = kMqttDisconnected;
            LogLine("ERROR: server disconnected");
        } else {
            self.errorCode_ = kMqttSocketError;
            LogLine("ERROR: socket error");
        }
    }

    // Waits up to waitMs for the socket; pending bytes are taken into the input buffer
    // with one receive. The count taken, 0 when none.
    std::size_t SocketPending(unsigned waitMs) {
        if (!self.tcp_->Connected()) {
            if (self.errorCode_ == kMqttNoError) {
                self.errorCode_ = kMqttDisconnected;
            }
            return 0;
        }
        if (tls) {
            return TlsPending(waitMs);
        }
        // Bytes already there are taken without a wait: a message that woke the worker is
        // read with one query and one receive.
        std::size_t pending = self.tcp_->Pending();
        if (pending == 0) {
            if (!self.tcp_->Wait(true, false, false, waitMs)) {
                return 0;
            }
            pending = self.tcp_->Pending();
            if (pending == 0) {
                PeerSilent();
                return 0;
            }
        }
        return Refill(pending);
    }

    std::size_t Pending(unsigned waitMs) {
        const std::size_t buffered = Buffered();
        return buffered > 0 ? buffered : SocketPending(waitMs);
    }

    bool StopRequested() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }

    // The per-byte deadline runs only while the input buffer is empty and the socket is
    // waited for, so buffered bytes cost no clock reads.
    bool WaitForInput() {
        const std::uint32_t start = Now();
        for (;;) {
            if (self.errorCode_ != kMqttNoError) {
                return false;
            }
            if (StopRequested()) {
                self.errorCode_ = kMqttStopped;
                return false;
            }
            if (SocketPending(kPacketRestWaitMs) > 0) {
                return true;
            }
            if (self.errorCode_ != kMqttNoError || Since(start) >= kByteDeadlineMs) {
                return false;
            }
        }
    }

    bool ReadByte(std::uint8_t& byte) {
        if (Buffered() == 0 && !WaitForInput()) {
            return false;
        }
        byte = input[inputBegin++];
        return true;
    }

    // Reads count body bytes, keeping those whose index is inside the packet buffer.
    bool ReadBody(std::size_t index, std::size_t count) {
        while (count > 0) {
            if (Buffered() == 0 && !WaitForInput()) {
                return false;
            }
            const std::size_t chunk = std::min(Buffered(), count);
            if (index < buffer.size()) {
                const std::size_t kept = std::min(chunk, buffer.size() - index);
                std::copy_n(input.data() + inputBegin, kept, buffer.data() + index);
            }
            inputBegin += chunk;
            index += chunk;
            count -= chunk;
        }
        return true;
    }

    LengthRead ReadRemainingLength(PacketFrame& frame) {
        std::size_t multiplier = 1;
        std::size_t index = 1;
        std::uint8_t byte = 0;
        do {
            if (index > kMaxLengthBytes) {
                return LengthRead::kMalformed;
            }
            if (!ReadByte(byte)) {
                return LengthRead::kFailed;
            }
            buffer[index++] = byte;
            frame.remaining += (byte & kLengthDigit) * multiplier;
            multiplier *= kLengthBase;
        } while ((byte & kLengthContinues) != 0);
        frame.headerLength = index;
        return LengthRead::kOk;
    }

    // A packet that breaks off mid-way cannot be resumed: whatever comes next would be read
    // as the start of a new packet, so bytes inside one payload could pose as a message of
    // their own. The connection is closed and the owner connects anew.
    PacketFrame ReadFailed(const char* text) {
        self.readErrors_.fetch_add(1, std::memory_order_relaxed);
        LogLine(text);
        if (self.errorCode_ == kMqttNoError) {
            LogLine("ERROR: packet stalled");
            self.errorCode_ = kMqttPacketStalled;
        }
        if (self.errorCode_ == kMqttPacketStalled || self.errorCode_ == kMqttStopped) {
            self.Close();
        }
        return {};
    }

    // Without the packet's length we can no longer tell where packets begin.
    PacketFrame LengthMalformed() {
        self.readErrors_.fetch_add(1, std::memory_order_relaxed);
        LogLine(kReadLengthFailed);
        LogLine("ERROR: remaining length of more than four bytes");
        self.errorCode_ = kMqttMalformed;
        self.Close();
        return {};
    }

    // A packet too long for the buffer was read through; only the fact is kept.
    void NoteDropped(const PacketFrame& frame, std::string topic) {
        LogLine("ERROR: message too long: " + std::to_string(frame.total) + " bytes dropped");
        self.lastDropped_ = {frame.total, std::move(topic)};
        self.packetsDropped_.fetch_add(1, std::memory_order_relaxed);
    }

    PacketFrame ReadPacket() {
        if (!ReadByte(buffer[0])) {
            return ReadFailed(kReadByte1Failed);
        }
        LogFirstByte(buffer[0]);
        PacketFrame frame;
        switch (ReadRemainingLength(frame)) {
            case LengthRead::kFailed:
                return ReadFailed(kReadLengthFailed);
            case LengthRead::kMalformed:
                return LengthMalformed();
            case LengthRead::kOk:
                break;
        }
        const std::size_t total = frame.headerLength + frame.remaining;
        LogNumber("Remaining Length=", frame.remaining);
        LogNumber("len=", total);
        if (!ReadBody(frame.headerLength, frame.remaining)) {
            return ReadFailed(kReadPacketFailed);
        }
        frame.total = total;
        LogDump({buffer.data(), std::min(total, buffer.size())});
        self.packetsRead_.fetch_add(1, std::memory_order_relaxed);
        return frame;
    }

    // Process steps ---------------------------------------------------------------------

    // The CONNACK is waited for without blocking the caller, which keeps running its jobs
    // meanwhile; the packet is read as soon as its first byte is there.
    bool AwaitConnack() {
        if (Pending(kPollWaitMs) == 0 && self.errorCode_ == kMqttNoError) {
            if (Since(lastSendTick) > kConnackDeadlineMs) {
                LogLine("ERROR: no CONNACK");
                self.errorCode_ = kMqttNoConnack;
                self.Close();
                return false;
            }
            return true;
        }
        const PacketFrame frame = ReadPacket();
        if (frame.total == kConnackLength && TypeOf(buffer[0]) == kTypeConnack) {
            const std::uint8_t code = buffer[kConnackCodeIndex];
            if (code == 0) {
                self.state_ = kMqttConnected;
                lastRecvTick = Now();
                pingPending = false;
                return true;
            }
            self.connackCode_ = code;
        }
        self.Close();
        return false;
    }

    // Any packet from the broker proves the connection alive: with a backlog its PINGRESP
    // waits behind the messages queued before it, so only a full period in which nothing
    // at all arrived after a PINGREQ ends the connection. A PINGREQ still goes out whenever
    // the client itself has been silent for a period, for the broker's sake.
    bool KeepAlive() {
        const std::uint32_t now = Now();
        const bool receiveIdle = now - lastRecvTick > kKeepAliveMs;
        const bool sendIdle = now - lastSendTick > kKeepAliveMs;
        if (!receiveIdle && !sendIdle) {
            return true;
        }
        if (pingPending && receiveIdle) {
            LogLine("CLOSED BY PING TIMEOUT");
            self.errorCode_ = kMqttPingTimeout;
            self.Close();
            return false;
        }
        LogLine("PING REQ SENT");
        static constexpr std::array<std::uint8_t, 2> kPingReq = {kPingReqByte, 0x00};
        SendControl(kPingReq, true);
        lastSendTick = lastRecvTick = now;
        pingPending = true;
        return true;
    }

    static void ClearMessage(MQTT_MESSAGE& message) {
        message.topic.fill(0);
        message.payload.fill(0);
        message.length = 0;
    }

    void Acknowledge(std::size_t idIndex) {
        if (idIndex + kWordLength > buffer.size()) {
            LogLine("ERROR: packet identifier beyond the buffer");
            return;
        }
        const std::array<std::uint8_t, 4> puback = {kPubackByte, 0x02, buffer[idIndex],
                                                    buffer[idIndex + 1]};
        SendControl(puback, false);
        lastSendTick = Now();
    }

    void HandlePublish(const PacketFrame& frame, MQTT_MESSAGE& message) {
        LogLine("MQTTPUBLISH");
        const unsigned qos = (buffer[0] & kQosMask) >> kQosShift;
        const std::size_t idLength = qos == 0 ? 0 : kWordLength;
        const std::size_t topicIndex = frame.headerLength + kWordLength;
        if (qos == kQosInvalid || frame.remaining < kWordLength) {
            LogLine("ERROR: malformed PUBLISH");
            return;
        }
        const std::size_t topicLength =
            (std::size_t{buffer[frame.headerLength]} << 8) | buffer[frame.headerLength + 1];
        if (kWordLength + topicLength + idLength > frame.remaining) {
            LogLine("ERROR: topic beyond the packet");
            return;
        }
        const std::size_t idIndex = topicIndex + topicLength;
        // QoS 2 never comes, as every subscription asks for QoS 0; should a broker send
        // it anyway, the message is delivered and left unanswered.
        if (qos == kQosAtLeastOnce) {
            Acknowledge(idIndex);
        }
        ClearMessage(message);
        const std::size_t payloadLength = frame.remaining - kWordLength - topicLength - idLength;
        if (!frame.Stored() || payloadLength >= kMqttBufferSize) {
            const bool topicStored = topicIndex + topicLength <= buffer.size();
            NoteDropped(frame,
                        topicStored
                            ? std::string(reinterpret_cast<const char*>(buffer.data() + topicIndex),
                                          std::min(topicLength, kMqttMaxTopic))
                            : std::string());
            return;
        }
        std::copy_n(buffer.data() + topicIndex, std::min(topicLength, kMqttMaxTopic),
                    message.topic.data());
        std::copy_n(buffer.data() + idIndex + idLength, payloadLength, message.payload.data());
        message.length = static_cast<std::uint32_t>(payloadLength);
    }

    void HandlePacket(const PacketFrame& frame, MQTT_MESSAGE& message) {
        const unsigned type = TypeOf(buffer[0]);
        LogLine(kTypeNames[type].longName);
        switch (type) {
            case kTypePublish:
                HandlePublish(frame, message);
                break;
            case kTypePingReq: {
                LogLine("PING: request");
                static constexpr std::array<std::uint8_t, 2> kPingResp = {kPingRespByte, 0x00};
                SendControl(kPingResp, true);
                break;
            }
            case kTypePingResp:
                LogLine("PING: response");
                pingPending = false;
                break;
            default:
                if (!frame.Stored()) {
                    NoteDropped(frame, {});
                }
                break;
        }
    }

    bool Step(MQTT_MESSAGE& message) {
        if (!KeepAlive()) {
            return false;
        }
        if (Pending(kNoWait) > 0) {
            const PacketFrame frame = ReadPacket();
            if (frame.total > 0) {
                lastRecvTick = Now();
                HandlePacket(frame, message);
            }
        }
        return self.errorCode_ == kMqttNoError;
    }
};

MQTTClient::MQTTClient(Clock& clock)
    : impl_(std::make_unique<Impl>(*this, clock)), tcp_(std::make_unique<TTCPClient>()) {}

MQTTClient::~MQTTClient() = default;

void MQTTClient::SetServer(std::string_view host, std::uint16_t port) {
    impl_->host = host;
    impl_->port = port == 0 ? kDefaultPort : port;
}

bool MQTTClient::Open() {
    if (State() != kMqttClosed) {
        return true;
    }
    if (impl_->host.empty()) {
        errorCode_ = kMqttNoHost;
        return false;
    }
    errorCode_ = kMqttNoError;
    connackCode_ = 0;
    impl_->tlsFailure.clear();
    impl_->DropInput();
    if (!tcp_->Connect(kAnyLocalAddress, kAnyLocalPort, impl_->host, impl_->port)) {
        errorCode_ = kMqttOpenFailed;
        return false;
    }
    state_ = kMqttTcpStarted;
    return true;
}

bool MQTTClient::WaitOpen(unsigned milliseconds) {
    if (!tcp_->WaitConnect(milliseconds)) {
        return false;
    }
    if (State() == kMqttTcpStarted && impl_->tlsSettings.enabled && !impl_->StartTls()) {
        Close();
        return false;
    }
    if (State() == kMqttTcpStarted) {
        state_ = kMqttTcpConnected;
        // A new connection starts its own keep-alive period; the ticks of the previous
        // one would otherwise send PINGREQ before CONNECT.
        impl_->lastSendTick = impl_->lastRecvTick = impl_->Now();
        impl_->pingPending = false;
    }
    return true;
}

bool MQTTClient::Close() {
    if (impl_->tls) {
        impl_->tls->End();
        impl_->tls.reset();
    }
    tcp_->Close();
    impl_->DropInput();
    state_ = kMqttClosed;
    return true;
}

bool MQTTClient::Connect(std::string_view clientId, std::string_view user,
                         std::string_view password, std::string_view willTopic,
                         std::uint8_t willQos, bool willRetain, std::string_view willMessage) {
    if (State() != kMqttTcpConnected) {
        return false;
    }
    const bool hasWill = !willTopic.empty();
    const bool hasUser = !user.empty();
    const bool hasPassword = hasUser && !password.empty();
    BodyWriter body = impl_->Body();
    const bool v311 = protocol_ == MqttProtocol::V311;
    body.String(v311 ? kProtocolName311 : kProtocolName);
    body.Byte(v311 ? kProtocolLevel311 : kProtocolLevel);
    body.Byte(ConnectFlags(hasWill, willQos, willRetain, hasUser, hasPassword));
    body.Word(kKeepAliveSeconds);
    body.String(clientId);
    if (hasWill) {
        body.String(willTopic);
        body.String(willMessage);
    }
    if (hasUser) {
        body.String(user);
    }
    if (hasPassword) {
        body.String(password);
    }
    // Like a failed send, a CONNECT too long to send ends in the CONNACK deadline, so
    // the caller learns of it as a failed registration.
    impl_->SendPacket(kConnectByte, body);
    errorCode_ = kMqttNoError;
    connackCode_ = 0;
    impl_->packetId = 1;
    impl_->lastSendTick = impl_->lastRecvTick = impl_->Now();
    state_ = kMqttAwaitingConnack;
    return true;
}

bool MQTTClient::Publish(std::string_view topic, std::span<const std::uint8_t> data) {
    if (State() != kMqttConnected) {
        return false;
    }
    BodyWriter body = impl_->Body();
    body.String(topic);
    body.Bytes(data);
    return body.Fits() && impl_->SendPacket(kPublishByte, body);
}

bool MQTTClient::Subscribe(std::string_view topic) {
    if (State() != kMqttConnected) {
        return false;
    }
    return impl_->SendTopicRequest(kSubscribeByte, topic, true);
}

bool MQTTClient::Unsubscribe(std::string_view topic) {
    if (State() != kMqttConnected) {
        return false;
    }
    return impl_->SendTopicRequest(kUnsubscribeByte, topic, false);
}

bool MQTTClient::Disconnect() {
    static constexpr std::array<std::uint8_t, 2> kDisconnect = {kDisconnectByte, 0x00};
    impl_->SendControl(kDisconnect, false);
    impl_->lastSendTick = impl_->lastRecvTick = impl_->Now();
    return Close();
}

bool MQTTClient::Process(MQTT_MESSAGE& message) {
    if (State() == kMqttClosed) {
        return false;
    }
    message.length = 0;
    if (State() == kMqttAwaitingConnack) {
        return impl_->AwaitConnack();
    }
    return impl_->Step(message);
}

void MQTTClient::SetTls(const TlsSettings& settings) {
    impl_->tlsSettings = settings;
}

bool MQTTClient::UsesTls() const {
    return impl_->tlsSettings.enabled;
}

const std::string& MQTTClient::TlsFailure() const {
    return impl_->tlsFailure;
}

void MQTTClient::SetStopRequest(const std::atomic<bool>* stop) {
    impl_->stop = stop;
}

bool MQTTClient::HasPendingInput() {
    if (impl_->HoldsInput()) {
        return true;
    }
    return tcp_->Connected() && tcp_->Pending() > 0;
}

bool MQTTClient::WaitForInput(unsigned milliseconds, int wakeHandle) {
    // Only what is buffered here is looked at first: the wait itself ends at once when the
    // socket holds bytes, so asking the socket first was a system call more per message.
    if (impl_->HoldsInput()) {
        return true;
    }
    if (!tcp_->Connected()) {
        impl_->clock.SleepMs(milliseconds);
        return false;
    }
    return tcp_->WaitReadable(milliseconds, wakeHandle);
}

void MQTTClient::StartLog(const std::filesystem::path& fileName) {
    auto log = std::make_unique<SERIAL_LOG>(fileName, impl_->clock);
    log->SetOpen(true);
    const std::lock_guard lock(impl_->logMutex);
    impl_->log.swap(log);
    impl_->logOn = true;
}

void MQTTClient::StopLog() {
    std::unique_ptr<SERIAL_LOG> old;
    const std::lock_guard lock(impl_->logMutex);
    impl_->logOn = false;
    impl_->log.swap(old);
}

bool MQTTClient::IsLogging() const {
    const std::lock_guard lock(impl_->logMutex);
    return impl_->log != nullptr;
}

}  // namespace nocturna
