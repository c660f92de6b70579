// How fast the console takes a backlog off its socket, with no broker in the way: a local
// peer answers CONNECT and SUBSCRIBE and then writes 200,000 ready-made PUBLISH packets of
// 300-byte uplinks as fast as the socket takes them. mosquitto_sub drains it first (to
// /dev/null), then the console's worker, hand-over to the main thread, router and decoder
// do, in the same run.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "BenchTraffic.h"
#include "support/LoopbackListener.h"

namespace {

using namespace nocturna;
using namespace nocturna::bench;

constexpr int kDefaultMessages = 200000;
constexpr std::uint32_t kUnits = 1000;
constexpr int kPatienceMs = 10000;

// A broker stand-in for one client at a time.
class DrainPeer {
  public:
    std::uint16_t Port() const { return listener_.Port(); }

    // Takes one client: answers its CONNECT and first SUBSCRIBE, notes the time, writes the
    // burst and waits for the client to leave. Returns the time the burst began.
    Steady::time_point Serve(const std::string& burst) {
        Steady::time_point start = Steady::now();
        const int client = listener_.Accept(kPatienceMs);
        if (client < 0) {
            return start;
        }
        std::string packet;
        if (ReadPacket(client, packet) && static_cast<std::uint8_t>(packet[0]) == 0x10) {
            Write(client, std::string("\x20\x02\x00\x00", 4));
        }
        while (ReadPacket(client, packet)) {
            if ((static_cast<std::uint8_t>(packet[0]) & 0xF0) == 0x80) {
                // SUBACK with the SUBSCRIBE's identifier and QoS 0.
                Write(client,
                      std::string("\x90\x03", 2) + IdentifierOf(packet) + std::string(1, '\0'));
                break;
            }
        }
        start = Steady::now();
        Write(client, burst);
        // Until the client hangs up (mosquitto_sub after its count, the worker when stopped).
        char sink[4096];
        pollfd input{client, POLLIN, 0};
        while (::poll(&input, 1, 120000) == 1 && ::recv(client, sink, sizeof sink, 0) > 0) {
        }
        ::close(client);
        return start;
    }

  private:
    static bool ReadExactly(int fd, char* out, std::size_t count) {
        while (count > 0) {
            const ssize_t n = ::recv(fd, out, count, 0);
            if (n <= 0) {
                return false;
            }
            out += n;
            count -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // One whole packet: its first byte, then the bytes after the remaining length.
    static bool ReadPacket(int fd, std::string& packet) {
        char byte = 0;
        if (!ReadExactly(fd, &byte, 1)) {
            return false;
        }
        packet.assign(1, byte);
        std::size_t remaining = 0;
        std::size_t multiplier = 1;
        do {
            if (!ReadExactly(fd, &byte, 1)) {
                return false;
            }
            remaining += (static_cast<std::uint8_t>(byte) & 0x7F) * multiplier;
            multiplier *= 128;
        } while ((static_cast<std::uint8_t>(byte) & 0x80) != 0);
        std::string body(remaining, '\0');
        if (!ReadExactly(fd, body.data(), remaining)) {
            return false;
        }
        packet += body;
        return true;
    }

    static std::string IdentifierOf(const std::string& subscribe) { return subscribe.substr(1, 2); }

    static void Write(int fd, const std::string& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) {
                return;
            }
            done += static_cast<std::size_t>(sent);
        }
    }

    testing::LoopbackListener listener_;
};

}  // namespace

int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : kDefaultMessages;
    const std::string burst = Burst(messages, kUnits);
    DrainPeer peer;

    // The yardstick.
    Steady::time_point subscriberStart;
    std::thread serveSubscriber([&] { subscriberStart = peer.Serve(burst); });
    const pid_t subscriber = StartSubscriber(peer.Port(), messages);
    const bool subscriberGotAll = EndedWell(subscriber);
    const auto subscriberEnd = Steady::now();
    serveSubscriber.join();
    const double subscriberSeconds =
        std::chrono::duration<double>(subscriberEnd - subscriberStart).count();

    // The console.
    const auto folder =
        std::filesystem::temp_directory_path() / ("nocturna-drain-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Steady::time_point consoleStart;
    int received = 0;
    double consoleSeconds = 0;
    {
        HeadlessConsole console(folder, peer.Port());
        std::thread serveConsole([&] { consoleStart = peer.Serve(burst); });
        if (!console.Subscribe()) {
            std::fprintf(stderr, "ingest-drain: the console did not subscribe\n");
        }
        console.ServeUntil(messages);
        received = console.received;
        if (console.Units() != kUnits) {
            std::fprintf(stderr, "ingest-drain: %zu units decoded, not %u\n", console.Units(),
                         kUnits);
            received = 0;
        }
        // Stopping the console ends its connection, which ends the peer's wait.
        console.Stop();
        serveConsole.join();
        consoleSeconds = std::chrono::duration<double>(console.last - consoleStart).count();
    }
    std::filesystem::remove_all(folder);

    const double consoleRate = received / consoleSeconds;
    const double subscriberRate = subscriberGotAll ? messages / subscriberSeconds : 0.0;
    std::printf(
        "ingest-drain: messages=%d console_rate=%.0f mosquitto_sub_rate=%.0f ratio=%.2f "
        "lost=%d\n",
        messages, consoleRate, subscriberRate,
        subscriberRate > 0 ? consoleRate / subscriberRate : 0.0, messages - received);
    return received == messages && subscriberGotAll ? 0 : 1;
}
