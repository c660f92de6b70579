// A burst of uplinks published to a private Mosquitto while the worker is subscribed: every
// message goes through the worker, the hand-over to the main thread and RouteMessage.
// mosquitto_sub takes the same burst in the same run, as the yardstick.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "BenchTraffic.h"
#include "support/MosquittoBroker.h"

namespace {

using namespace nocturna;
using namespace nocturna::bench;

constexpr int kDefaultMessages = 50000;
constexpr std::uint32_t kUnits = 1000;

// Logs in with a plain socket and writes the whole burst.
void SendBurst(std::uint16_t port, const std::string& burst) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    const std::string clientId = "Client_ingest_sender";
    std::string connect = "\x10";
    AppendLength(connect, 12 + 2 + clientId.size());
    connect += std::string("\x00\x06MQIsdp\x03\x02\x00\x3C", 12);
    connect += static_cast<char>(0);
    connect += static_cast<char>(clientId.size());
    connect += clientId;
    [[maybe_unused]] ssize_t n = ::send(fd, connect.data(), connect.size(), MSG_NOSIGNAL);
    char connack[4];
    n = ::recv(fd, connack, sizeof connack, MSG_WAITALL);
    for (std::size_t done = 0; done < burst.size();) {
        const ssize_t sent = ::send(fd, burst.data() + done, burst.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) {
            break;
        }
        done += static_cast<std::size_t>(sent);
    }
    n = ::send(fd, "\xE0\x00", 2, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : kDefaultMessages;
    const auto folder =
        std::filesystem::temp_directory_path() / ("nocturna-ingest-" + std::to_string(::getpid()));
    testing::MosquittoBroker broker(
        folder / "broker",
        testing::MosquittoBroker::Options{{}, {"max_queued_messages 0", "max_queued_bytes 0"}});
    if (!broker.Start()) {
        std::fprintf(stderr, "ingest: mosquitto did not start\n");
        return 1;
    }
    int received = 0;
    double ours = 0;
    bool subscriberGotAll = false;
    double theirs = 0;
    {
        HeadlessConsole console(folder, broker.Port());
        if (!console.Subscribe()) {
            std::fprintf(stderr, "ingest: the console did not subscribe\n");
        }
        const pid_t subscriber = StartSubscriber(broker.Port(), messages, "mqttv311");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let it subscribe
        const std::string burst = Burst(messages, kUnits);
        const auto burstStart = Steady::now();
        std::thread sender([&] { SendBurst(broker.Port(), burst); });
        console.ServeUntil(messages);
        sender.join();
        subscriberGotAll = EndedWell(subscriber);
        theirs = std::chrono::duration<double>(Steady::now() - burstStart).count();
        received = console.received;
        ours = std::chrono::duration<double>(console.last - burstStart).count();
    }
    std::filesystem::remove_all(folder);

    const double rate = received / ours;
    const double subRate = subscriberGotAll ? messages / theirs : 0.0;
    std::printf("ingest: sent=%d received=%d lost=%d rate=%.0f/s mosquitto_sub=%.0f/s ratio=%.2f\n",
                messages, received, messages - received, rate, subRate,
                subRate > 0 ? rate / subRate : 0.0);
    return received == messages ? 0 : 1;
}
