// Feeds arbitrary broker bytes through a loopback connection into the MQTT client's
// packet reader and runs Process until the stream is used up.
//
// The first input byte picks whether a CONNACK goes first (so the rest reaches the
// logged-in reader) and how far the clock moves per Process call (so keep-alive and the
// ping timeout are reached too). The broker side writes everything, ends its sending side
// and is reset once the client is done, so no connection lingers in TIME_WAIT and the
// ephemeral ports last for a long run.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "storage/ManualClock.h"
#include "transport/MqttClient.h"

namespace {

using namespace nocturna;

// Inputs stay well inside the socket buffers, so writing them never waits for the reader.
constexpr std::size_t kMaxInput = 32 * 1024;
constexpr int kMaxOpenWaits = 10000;
constexpr std::uint64_t kClockStepUnitMs = 50;
constexpr std::array<std::uint8_t, 4> kConnackAccepted = {0x20, 0x02, 0x00, 0x00};

class Loopback {
  public:
    Loopback() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }

    std::uint16_t Port() const { return port_; }
    int Accept() const { return ::accept(fd_, nullptr, nullptr); }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A reset instead of an orderly close: the peer leaves nothing behind in TIME_WAIT.
void ResetConnection(int fd) {
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd);
}

// What every delivered record promises its readers.
void CheckDelivery(const MQTT_MESSAGE& message) {
    if (message.length == 0) {
        return;
    }
    if (message.length >= kMqttBufferSize || message.payload[message.length] != 0 ||
        std::memchr(message.topic.data(), 0, message.topic.size()) == nullptr) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Loopback broker;
    static ManualClock clock;
    if (size == 0 || size > kMaxInput) {
        return 0;
    }
    const bool loggedIn = (data[0] & 1) != 0;
    const std::uint64_t step = (data[0] >> 1) * kClockStepUnitMs;

    MQTTClient client(clock);
    client.SetServer("127.0.0.1", broker.Port());
    if (!client.Open()) {
        __builtin_trap();
    }
    const int peer = broker.Accept();
    int waits = 0;
    while (!client.WaitOpen(1)) {
        if (++waits == kMaxOpenWaits) {
            __builtin_trap();
        }
    }
    client.Connect("fuzz", {}, {});
    if (loggedIn) {
        WriteAll(peer, kConnackAccepted.data(), kConnackAccepted.size());
    }
    WriteAll(peer, data + 1, size - 1);
    ::shutdown(peer, SHUT_WR);

    auto message = std::make_unique<MQTT_MESSAGE>();
    while (client.Process(*message)) {
        CheckDelivery(*message);
        clock.Advance(step);
    }
    ResetConnection(peer);
    client.Close();
    return 0;
}
