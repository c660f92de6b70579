// Feeds arbitrary broker bytes through a loopback connection into the MQTT client's
// packet reader and runs Process until the stream is used up.
//
// The first input byte picks whether a CONNACK goes first (so the rest reaches the
// logged-in reader), whether the broker side then ends its sending side or falls silent
// with the connection open (a stall: the clock then moves on every reading, so the per-byte
// deadline and the keep-alive expire within a few polls), whether a run of filler bytes up
// to a few megabytes follows the input (so a packet can declare any length up to the MQTT
// maximum and be read through), and how far the clock moves per Process call. The broker
// side is reset once the client is done, so no connection lingers in TIME_WAIT and the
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
#include <thread>
#include <vector>

#include "storage/ManualClock.h"
#include "support/LoopbackListener.h"
#include "transport/MqttClient.h"

namespace {

using namespace nocturna;

// Inputs stay well inside the socket buffers, so writing them never waits for the reader.
constexpr std::size_t kMaxInput = 32 * 1024;
constexpr int kMaxOpenWaits = 10000;
constexpr std::uint64_t kClockStepUnitMs = 200;
constexpr std::uint64_t kStallStepMs = 7500;
// Filler after the input: up to this many bytes, written from a second thread, since more
// than the socket buffers hold.
constexpr std::size_t kFillerUnit = 64;
constexpr std::size_t kFillerLengthBytes = 2;
constexpr std::uint8_t kFillerByte = 0xFF;

enum Mode : std::uint8_t {
    kLoggedIn = 1 << 0,
    kStall = 1 << 1,
    kFiller = 1 << 2,
};
constexpr unsigned kStepShift = 3;

// A clock that moves on each time it is read, so waits inside a packet expire at once.
class SteppingClock final : public Clock {
  public:
    std::uint64_t TickMs() const override { return tick_ += step_; }
    std::int64_t UtcSeconds() const override { return 0; }
    LocalDateTime LocalNow() const override { return {}; }
    int StandardBiasMinutes() const override { return 0; }
    void SleepMs(unsigned milliseconds) override { tick_ += milliseconds; }
    void Reset(std::uint64_t step) {
        tick_ = 0;
        step_ = step;
    }

  private:
    mutable std::uint64_t tick_ = 0;
    std::uint64_t step_ = 0;
};
constexpr std::array<std::uint8_t, 4> kConnackAccepted = {0x20, 0x02, 0x00, 0x00};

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
    static testing::LoopbackListener broker(4);
    static ManualClock clock;
    static SteppingClock steppingClock;
    if (size == 0 || size > kMaxInput) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const bool loggedIn = (mode & kLoggedIn) != 0;
    const bool stall = (mode & kStall) != 0;
    const std::uint64_t step = (mode >> kStepShift) * kClockStepUnitMs;
    ++data;
    --size;
    std::size_t filler = 0;
    if ((mode & kFiller) != 0 && size >= kFillerLengthBytes) {
        filler = (std::size_t{data[0]} << 8 | data[1]) * kFillerUnit;
        data += kFillerLengthBytes;
        size -= kFillerLengthBytes;
    }
    steppingClock.Reset(kStallStepMs);
    Clock& used = stall ? static_cast<Clock&>(steppingClock) : clock;

    MQTTClient client(used);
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
    WriteAll(peer, data, size);
    std::thread writer([peer, filler, stall] {
        // Bytes that form no packet of their own: they either fill the body of a packet
        // the input declared or end the stream as a malformed length.
        const std::vector<std::uint8_t> body(filler, kFillerByte);
        WriteAll(peer, body.data(), body.size());
        if (!stall) {
            ::shutdown(peer, SHUT_WR);
        }
    });

    auto message = std::make_unique<MQTT_MESSAGE>();
    while (client.Process(*message)) {
        CheckDelivery(*message);
        clock.Advance(step);
    }
    client.Close();
    ::shutdown(peer, SHUT_RDWR);
    writer.join();
    ResetConnection(peer);
    return 0;
}
