// A burst of uplinks published to a private Mosquitto while the worker is subscribed: every
// message goes through the worker, the hand-over to the main thread and RouteMessage.
// mosquitto_sub takes the same burst in the same run, as the yardstick.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/DevEui.h"
#include "device/MessageRouter.h"
#include "device/ModeSets.h"
#include "device/UplinkDecoder.h"
#include "storage/ManualClock.h"
#include "storage/TextCodecs.h"
#include "support/MosquittoBroker.h"
#include "transport/MqttWorker.h"
#include "transport/SyncBridge.h"

extern char** environ;

namespace {

using namespace nocturna;
using Steady = std::chrono::steady_clock;

constexpr int kDefaultMessages = 50000;
constexpr std::size_t kMessageSize = 300;
constexpr char kFilter[] = "application/1/device/+/rx";

std::string Uplink(std::uint32_t serial) {
    const DevEui devEui = DevEuiFromParts({1, 2, 3, 0}, serial);
    std::string json = R"({"devEUI":")" + DevEuiText(devEui) +
                       R"(","rxInfo":[{"gatewayID":"00800000a0000910","rssi":-71,"loRaSNR":6.25},)"
                       R"({"gatewayID":"00800000a0000911","rssi":-80,"loRaSNR":-1.5}],)"
                       R"("txInfo":{"frequency":868300000,"dr":5},"adr":true,"fCnt":7,"fPort":2,)"
                       R"("data":"AQACyAPlBDwBBSoDCBE=","pad":")";
    json.resize(kMessageSize - 2, 'x');
    return json + "\"}";
}

// The console side: the router fed by the bridge on this (main) thread.
class Console final : public WorkerListener {
  public:
    explicit Console(MessageRouter& router) : router_(router) {}
    void OnWorkerLog(std::string_view) override { subscribed = true; }
    void OnConnectionState(bool connected) override {
        if (connected) {
            MQTT_REGISTRATION_PARAMS params;
            params.clientId = "Client_ingest_bench";
            worker->Register(params);
        }
    }
    void OnRegistrationResult(bool registered) override {
        if (registered) {
            worker->SubscribeTopic(kFilter);
        }
    }
    void OnMessage(std::string_view topic, std::string_view payload) override {
        router_.RouteMessage(topic, payload);
        if (++received == 1) {
            first = Steady::now();
        }
        last = Steady::now();
    }

    TThreadMQTT* worker = nullptr;
    bool subscribed = false;
    int received = 0;
    Steady::time_point first;
    Steady::time_point last;

  private:
    MessageRouter& router_;
};

void AppendLength(std::string& out, std::size_t length) {
    do {
        std::uint8_t digit = length % 128;
        length /= 128;
        if (length > 0) {
            digit |= 0x80;
        }
        out += static_cast<char>(digit);
    } while (length > 0);
}

// One QoS 0 PUBLISH packet.
void AppendPublish(std::string& out, const std::string& topic, const std::string& body) {
    out += '\x30';
    AppendLength(out, 2 + topic.size() + body.size());
    out += static_cast<char>(topic.size() >> 8);
    out += static_cast<char>(topic.size() & 0xFF);
    out += topic;
    out += body;
}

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

pid_t StartSubscriber(std::uint16_t port, int count) {
    std::vector<std::string> args = {"mosquitto_sub",       "-h", "127.0.0.1", "-p",
                                     std::to_string(port),  "-t", kFilter,     "-C",
                                     std::to_string(count), "-W", "60"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    posix_spawnp(&pid, "mosquitto_sub", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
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

    ManualClock linkClock;
    DefaultRandom random(1);
    class NullPublisher final : public DownlinkPublisher {
        bool IsLoggedIn() const override { return false; }
        void Publish(std::string_view, std::string_view) override {}
    } publisher;
    LinkSinks sinks;
    LinkSettings settings;
    TFastIniFile store(folder / "Kandela.ini");
    BUS_SET_MODE_LIST modeSets;
    BUS_LORA_LIST registry;
    CommandSender commands(CommandSender::Context{publisher, sinks, settings, store, linkClock,
                                                  random, modeSets, folder});
    UplinkDecoder decoder(UplinkDecoder::Context{registry, sinks, settings, commands, linkClock,
                                                 nullptr, nullptr, '.'});
    MessageRouter router(MessageRouter::Context{registry, decoder, sinks, settings, commands,
                                                modeSets, linkClock, folder, nullptr, nullptr});

    Console console(router);
    SyncBridge bridge(console);
    TThreadMQTT worker("127.0.0.1", broker.Port(), bridge);
    console.worker = &worker;
    worker.Start();
    const auto setupDeadline = Steady::now() + std::chrono::seconds(10);
    while (!console.subscribed && Steady::now() < setupDeadline) {
        bridge.ProcessCalls(std::chrono::milliseconds(5));
    }
    const pid_t subscriber = StartSubscriber(broker.Port(), messages);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let it subscribe

    std::vector<std::string> bodies;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        bodies.push_back(Uplink(100000 + i));
    }
    // The burst is framed beforehand and written in large chunks, so the publishing side is
    // never what limits the figures.
    std::string burst;
    for (int i = 0; i < messages; ++i) {
        const std::string& body = bodies[static_cast<std::size_t>(i) % bodies.size()];
        AppendPublish(burst, "application/1/device/" + body.substr(11, 16) + "/rx", body);
    }
    const auto burstStart = Steady::now();
    std::thread sender([&] { SendBurst(broker.Port(), burst); });

    // Serve until everything arrived or nothing came for two seconds.
    auto lastProgress = Steady::now();
    int seen = 0;
    while (console.received < messages && Steady::now() - lastProgress < std::chrono::seconds(2)) {
        bridge.ProcessCalls(std::chrono::milliseconds(5));
        if (console.received != seen) {
            seen = console.received;
            lastProgress = Steady::now();
        }
    }
    sender.join();
    int status = 0;
    waitpid(subscriber, &status, 0);
    const auto subscriberDone = Steady::now();
    bridge.WaitForWorker(worker);
    std::filesystem::remove_all(folder);

    const double ours = std::chrono::duration<double>(console.last - burstStart).count();
    const double theirs = std::chrono::duration<double>(subscriberDone - burstStart).count();
    const double rate = console.received / ours;
    const bool subscriberGotAll = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const double subRate = subscriberGotAll ? messages / theirs : 0.0;
    std::printf("ingest: sent=%d received=%d lost=%d rate=%.0f/s mosquitto_sub=%.0f/s ratio=%.2f\n",
                messages, console.received, messages - console.received, rate, subRate,
                subRate > 0 ? rate / subRate : 0.0);
    return console.received == messages ? 0 : 1;
}
