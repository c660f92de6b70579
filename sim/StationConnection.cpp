/*
 * Speaks the client side of MQTT 3.1.1 over one TCP connection, framing each packet by hand. Open
 * connects, sends CONNECT with a clean session and a retained QoS 0 will, and waits for an
 * accepted CONNACK; only then does open_ become true. Publish and the pings of Service both go
 * through Send, which frames the packet and stamps lastSendTick_, so any outgoing packet postpones
 * the next ping. A failed send or a closed socket clears open_, and from then on Publish and
 * Service return false until Open runs again.
 */
#include "sim/StationConnection.h"

#include <array>

namespace nocturna::sim {

namespace {

constexpr std::uint8_t kConnect = 0x10;
constexpr std::uint8_t kConnack = 0x20;
constexpr std::uint8_t kPublish = 0x30;
constexpr std::uint8_t kRetainFlag = 0x01;
constexpr std::uint8_t kPingRequest = 0xC0;
constexpr std::uint8_t kDisconnect = 0xE0;

constexpr std::string_view kProtocolName = "MQTT";
constexpr std::uint8_t kProtocolLevel = 4;  // 3.1.1
constexpr std::uint8_t kCleanSession = 0x02;
constexpr std::uint8_t kWillFlag = 0x04;
constexpr std::uint8_t kWillRetain = 0x20;
constexpr std::uint16_t kKeepAliveSeconds = 60;
constexpr std::uint64_t kPingAfterMs = 30000;  // half the keep-alive

constexpr std::size_t kConnackLength = 4;
constexpr std::size_t kConnackCodeAt = 3;
constexpr std::uint8_t kAccepted = 0;
constexpr unsigned kStepMs = 10;
constexpr std::size_t kScratchSize = 4096;

constexpr std::uint8_t kLengthContinues = 0x80;
constexpr std::size_t kLengthBase = 128;
constexpr char kAnyLocalAddress[] = "0.0.0.0";

// Writes an MQTT string as a big-endian 16-bit length followed by the bytes: "MQTT" becomes 00 04
// 'M' 'Q' 'T' 'T'.
void PutString(std::vector<std::uint8_t>& body, std::string_view text) {
    body.push_back(static_cast<std::uint8_t>(text.size() >> 8));
    body.push_back(static_cast<std::uint8_t>(text.size() & 0xFF));
    body.insert(body.end(), text.begin(), text.end());
}

}  // namespace

StationConnection::StationConnection(Clock& clock) : clock_(clock), scratch_(kScratchSize) {}

StationConnection::~StationConnection() {
    Drop();
}

bool StationConnection::Open(std::string_view host, std::uint16_t port, std::string_view clientId,
                             const Will& will, unsigned timeoutMs) {
    // Starts from a closed socket, so Open can also reconnect an object that was open before.
    Drop();
    if (!tcp_.Connect(kAnyLocalAddress, 0, host, port)) {
        return false;
    }
    bool connected = false;
    // Polls in 10 ms steps, so the wait is rounded up to whole steps: a timeoutMs of 25 gives
    // three polls.
    for (unsigned waited = 0; !connected && waited < timeoutMs; waited += kStepMs) {
        connected = tcp_.WaitConnect(kStepMs);
    }
    if (!connected) {
        Drop();
        return false;
    }
    std::vector<std::uint8_t> body;
    PutString(body, kProtocolName);
    body.push_back(kProtocolLevel);
    // The connect flags byte is 0x26: clean session, a will present and retained. The will QoS
    // bits stay 0, and no user name or password follows.
    body.push_back(kCleanSession | kWillFlag | kWillRetain);
    body.push_back(static_cast<std::uint8_t>(kKeepAliveSeconds >> 8));
    body.push_back(static_cast<std::uint8_t>(kKeepAliveSeconds & 0xFF));
    PutString(body, clientId);
    PutString(body, will.topic);
    PutString(body, will.payload);
    // open_ turns true only once the broker has accepted, so Publish refuses anything sent during
    // the handshake.
    open_ = Send(kConnect, body) && AwaitConnack(timeoutMs);
    if (!open_) {
        Drop();
    }
    return open_;
}

bool StationConnection::AwaitConnack(unsigned timeoutMs) {
    std::array<std::uint8_t, kConnackLength> connack{};
    for (unsigned waited = 0; waited < timeoutMs; waited += kStepMs) {
        if (!tcp_.Wait(true, false, false, kStepMs)) {
            continue;
        }
        // Waits until all four CONNACK bytes are pending, so a partly arrived answer is not read
        // short. Only the type byte and the return code are checked; the session-present byte is
        // ignored.
        if (tcp_.Pending() < connack.size()) {
            if (tcp_.Pending() == 0) {
                return false;  // readable with nothing to read: the broker closed
            }
            continue;
        }
        return tcp_.Recv(connack.data(), connack.size()) && connack[0] == kConnack &&
               connack[kConnackCodeAt] == kAccepted;
    }
    return false;
}

bool StationConnection::Send(std::uint8_t firstByte, std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> packet{firstByte};
    // The remaining length uses 7 bits per byte, low digits first, with the high bit marking that
    // more bytes follow. A 200-byte body gives C8 01; a 100-byte body gives the single byte 64.
    std::size_t length = body.size();
    do {
        auto digit = static_cast<std::uint8_t>(length % kLengthBase);
        length /= kLengthBase;
        if (length > 0) {
            digit |= kLengthContinues;
        }
        packet.push_back(digit);
    } while (length > 0);
    packet.insert(packet.end(), body.begin(), body.end());
    // Every packet sent restarts the ping wait that Service measures.
    lastSendTick_ = clock_.TickMs();
    if (!tcp_.Send(packet.data(), packet.size())) {
        open_ = false;
        return false;
    }
    return true;
}

bool StationConnection::Publish(std::string_view topic, std::string_view payload, bool retain) {
    if (!open_) {
        return false;
    }
    std::vector<std::uint8_t> body;
    // A QoS 0 PUBLISH has no packet identifier. Its body is the topic string followed by the raw
    // payload, whose length follows from the remaining length.
    body.reserve(topic.size() + payload.size() + 2);
    PutString(body, topic);
    body.insert(body.end(), payload.begin(), payload.end());
    return Send(retain ? kPublish | kRetainFlag : kPublish, body);
}

bool StationConnection::Service() {
    if (!open_) {
        return false;
    }
    // Reads and discards whatever the broker sent, at most the scratch size per call. A readable
    // socket with nothing pending, or a read of zero bytes, means the broker closed.
    if (tcp_.Wait(true, false, false, 0)) {
        const std::size_t pending = tcp_.Pending();
        if (pending == 0 ||
            tcp_.RecvSome(scratch_.data(), std::min(pending, scratch_.size())) == 0) {
            Drop();
            return false;
        }
    }
    // Pings once 30 s pass without any send, half the 60 s keep-alive, so the broker does not drop
    // an idle station. The ping's send result becomes Service's result.
    if (clock_.TickMs() - lastSendTick_ >= kPingAfterMs) {
        static constexpr std::array<std::uint8_t, 0> kEmpty{};
        return Send(kPingRequest, kEmpty);
    }
    return open_;
}

void StationConnection::Close() {
    if (open_) {
        static constexpr std::array<std::uint8_t, 0> kEmpty{};
        Send(kDisconnect, kEmpty);
    }
    Drop();
}

void StationConnection::Drop() {
    tcp_.Close();
    open_ = false;
}

}  // namespace nocturna::sim
