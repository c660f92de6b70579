/*
 * Produces broker traffic for the ingest benchmarks and times the console's receiving path against
 * it. Uplink and RxTopicOf give each serial a fixed-size rx message and topic; Burst frames them
 * in advance as QoS 0 PUBLISH packets, and SendBurst sends the lot over a raw socket between its
 * own CONNECT and DISCONNECT. StartSubscriber and EndedWell run mosquitto_sub over the same
 * traffic as the yardstick. HeadlessConsole builds the worker, bridge, router and decoder without
 * windows: its callbacks chain connect, register and subscribe, and Subscribe and ServeUntil run
 * the bridge's queued calls on the calling thread, so every callback runs there.
 */
#pragma once

// What the ingest benchmarks share: the uplinks of a site framed as PUBLISH packets, the
// mosquitto_sub yardstick, and the console's headless receiving path (worker, hand-over
// to the main thread, router and decoder).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/DevEui.h"
#include "device/MessageRouter.h"
#include "device/ModeSets.h"
#include "device/UplinkDecoder.h"
#include "storage/ManualClock.h"
#include "transport/MqttWorker.h"
#include "transport/SyncBridge.h"

extern char** environ;

namespace nocturna::bench {

using Steady = std::chrono::steady_clock;

inline constexpr std::size_t kUplinkSize = 300;
inline constexpr char kRxFilter[] = "application/1/device/+/rx";
inline constexpr std::uint32_t kFirstSerial = 100000;

// An rx message of the network server, padded to kUplinkSize bytes.
inline std::string Uplink(std::uint32_t serial) {
    const DevEui devEui = DevEuiFromParts({1, 2, 3, 0}, serial);
    std::string json = R"({"devEUI":")" + DevEuiText(devEui) +
                       R"(","rxInfo":[{"gatewayID":"00800000a0000910","rssi":-71,"loRaSNR":6.25},)"
                       R"({"gatewayID":"00800000a0000911","rssi":-80,"loRaSNR":-1.5}],)"
                       R"("txInfo":{"frequency":868300000,"dr":5},"adr":true,"fCnt":7,"fPort":2,)"
                       R"("data":"AQACyAPlBDwBBSoDCBE=","pad":")";
    // Padding to two short of kUplinkSize leaves room for the closing quote and brace, so each
    // body is exactly 300 bytes; this holds only while the text before it is shorter than 298
    // bytes, since resize would otherwise cut the JSON.
    json.resize(kUplinkSize - 2, 'x');
    return json + "\"}";
}

inline std::string RxTopicOf(std::uint32_t serial) {
    return "application/1/device/" + DevEuiText(DevEuiFromParts({1, 2, 3, 0}, serial)) + "/rx";
}

// The MQTT remaining-length encoding: seven bits per byte, low bits first, with the high bit set
// while more bytes follow; for example 321 becomes 0xC1 (65 with the continuation bit) then 0x02.
inline void AppendLength(std::string& out, std::size_t length) {
    do {
        auto digit = static_cast<std::uint8_t>(length % 128);
        length /= 128;
        if (length > 0) {
            digit |= 0x80;
        }
        out += static_cast<char>(digit);
    } while (length > 0);
}

// One QoS 0 PUBLISH packet.
inline void AppendPublish(std::string& out, const std::string& topic, const std::string& body) {
    // Packet type 3 (PUBLISH) with all flags clear: QoS 0, no retain, no duplicate, so the packet
    // carries no packet identifier.
    out += '\x30';
    // The remaining length covers the two-byte topic length, the topic and the body; QoS 0 adds no
    // identifier.
    AppendLength(out, 2 + topic.size() + body.size());
    // The topic length goes out big-endian, high byte first.
    out += static_cast<char>(topic.size() >> 8);
    out += static_cast<char>(topic.size() & 0xFF);
    out += topic;
    out += body;
}

// `messages` uplinks of `units` units in turn, framed beforehand so that the sending side
// is never what limits the figures.
inline std::string Burst(int messages, std::uint32_t units) {
    std::vector<std::string> topics;
    std::vector<std::string> bodies;
    for (std::uint32_t i = 0; i < units; ++i) {
        topics.push_back(RxTopicOf(kFirstSerial + i));
        bodies.push_back(Uplink(kFirstSerial + i));
    }
    std::string burst;
    // Sixty bytes per message is a rough allowance for the fixed header, the length bytes and the
    // topic on top of each body.
    burst.reserve(static_cast<std::size_t>(messages) * (kUplinkSize + 60));
    for (int i = 0; i < messages; ++i) {
        // Messages cycle through the units, so 100,000 messages over 1,000 units give each unit
        // 100; `units` must not be zero, or the modulo divides by zero.
        const auto unit = static_cast<std::size_t>(i) % units;
        AppendPublish(burst, topics[unit], bodies[unit]);
    }
    return burst;
}

// Logs in with a plain socket and writes the whole burst.
inline void SendBurst(std::uint16_t port, const std::string& burst) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // If the connection fails, nothing is sent and the caller is not told.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    const std::string clientId = "Client_ingest_sender";
    std::string connect = "\x10";
    // Twelve bytes of variable header, then the two-byte client-id length and the id itself.
    AppendLength(connect, 12 + 2 + clientId.size());
    // The explicit length of 12 is needed because the text holds NUL bytes: protocol name MQIsdp,
    // level 3, flags 0x02 (clean session), keep-alive 0x003C (60 seconds).
    connect += std::string("\x00\x06MQIsdp\x03\x02\x00\x3C", 12);
    connect += static_cast<char>(0);
    connect += static_cast<char>(clientId.size());
    connect += clientId;
    // MSG_NOSIGNAL makes a closed peer show up as a failed send rather than a SIGPIPE that would
    // end the process.
    [[maybe_unused]] ssize_t n = ::send(fd, connect.data(), connect.size(), MSG_NOSIGNAL);
    char connack[4];
    // Publishing waits for the four-byte CONNACK to arrive; its contents are not checked.
    n = ::recv(fd, connack, sizeof connack, MSG_WAITALL);
    // send may write only part of the buffer, so the loop resumes from `done` and stops on the
    // first error.
    for (std::size_t done = 0; done < burst.size();) {
        const ssize_t sent = ::send(fd, burst.data() + done, burst.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) {
            break;
        }
        done += static_cast<std::size_t>(sent);
    }
    // E0 00 is a DISCONNECT with no payload; shutting down the write side afterwards lets the
    // broker read to the end.
    n = ::send(fd, "\xE0\x00", 2, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

// mosquitto_sub taking `count` messages to /dev/null, as the yardstick.
inline pid_t StartSubscriber(std::uint16_t port, int count, const char* protocol = "mqttv31",
                             const std::string& caFile = {}) {
    std::vector<std::string> args = {"mosquitto_sub",
                                     "-h",
                                     "127.0.0.1",
                                     "-p",
                                     std::to_string(port),
                                     "-V",
                                     protocol,
                                     "-t",
                                     kRxFilter,
                                     "-C",
                                     std::to_string(count),
                                     "-W",
                                     "120"};
    if (!caFile.empty()) {
        args.insert(args.end(), {"--cafile", caFile});
    }
    std::vector<char*> argv;
    // argv points into the strings in `args`, which stay alive until posix_spawnp has copied them.
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The subscriber's output goes to /dev/null, so printing the messages does not slow the
    // yardstick.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    posix_spawnp(&pid, "mosquitto_sub", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// True when the process ended on its own with status 0.
inline bool EndedWell(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A subscriber killed by a signal or ending with a non-zero status counts as not having taken
    // every message.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The console's receiving path without windows: the worker, the bridge served on this
// thread as the main window's event loop would, the router and the decoder.
class HeadlessConsole final : public WorkerListener {
  public:
    // Members are built in declaration order, so each object passed by reference into the sender,
    // decoder, router, bridge and worker already exists.
    HeadlessConsole(const std::filesystem::path& folder, std::uint16_t port)
        : store_(folder / "Kandela.ini"),
          commands_(CommandSender::Context{publisher_, sinks_, settings_, store_, clock_, random_,
                                           modeSets_, folder}),
          decoder_(UplinkDecoder::Context{registry_, sinks_, settings_, commands_, clock_, nullptr,
                                          nullptr, '.'}),
          router_(MessageRouter::Context{registry_, decoder_, sinks_, settings_, commands_,
                                         modeSets_, clock_, folder, nullptr, nullptr}),
          bridge_(*this),
          worker_("127.0.0.1", port, bridge_) {}
    // Stop runs in the destructor body, before any member is destroyed, so the worker is finished
    // while the router and bridge still exist.
    ~HeadlessConsole() override { Stop(); }

    HeadlessConsole(const HeadlessConsole&) = delete;
    HeadlessConsole& operator=(const HeadlessConsole&) = delete;

    // Connects, logs in and subscribes; false when that did not happen within 10 s.
    bool Subscribe() {
        worker_.Start();
        const auto deadline = Steady::now() + std::chrono::seconds(10);
        // Calls the worker queued on the bridge run here in 5 ms slices, and the listener
        // callbacks below fire on this thread.
        while (!subscribed_ && Steady::now() < deadline) {
            bridge_.ProcessCalls(std::chrono::milliseconds(5));
        }
        return subscribed_;
    }

    // Serves until `messages` have been routed or nothing came for two seconds.
    void ServeUntil(int messages) {
        auto lastProgress = Steady::now();
        int seen = 0;
        // Ends either at the target or once two seconds pass with no new message.
        while (received < messages && Steady::now() - lastProgress < std::chrono::seconds(2)) {
            bridge_.ProcessCalls(std::chrono::milliseconds(5));
            if (received != seen) {
                seen = received;
                lastProgress = Steady::now();
            }
        }
    }

    std::size_t Units() const { return registry_.Count(); }

    // Before Subscribe: TLS to the broker.
    void SetTls(const TlsSettings& tls) { worker_.SetTls(tls); }

    // Disconnects and waits for the worker; the calls it made meanwhile are served.
    void Stop() { bridge_.WaitForWorker(worker_); }

    void OnWorkerLog(std::string_view) override { subscribed_ = true; }
    // A new connection triggers registration; OnRegistrationResult then subscribes, so a reconnect
    // repeats both and raises `registrations`.
    void OnConnectionState(bool connected) override {
        if (connected) {
            MQTT_REGISTRATION_PARAMS params;
            params.clientId = "Client_ingest_bench";
            worker_.Register(params);
        }
    }
    void OnRegistrationResult(bool registered) override {
        if (registered) {
            ++registrations;
            worker_.SubscribeTopic(kRxFilter);
        }
    }
    void OnMessage(std::string_view topic, std::string_view payload) override {
        router_.RouteMessage(topic, payload);
        ++received;
        last = Steady::now();
    }

    // These are public so a benchmark can read the count and the time of the last message after
    // serving.
    int received = 0;
    int registrations = 0;
    Steady::time_point last;

  private:
    // Downlinks the command sender produces are dropped, and the publisher always reports that it
    // is not logged in.
    class NullPublisher final : public DownlinkPublisher {
        bool IsLoggedIn() const override { return false; }
        void Publish(std::string_view, std::string_view) override {}
    };

    ManualClock clock_;
    DefaultRandom random_{1};
    NullPublisher publisher_;
    LinkSinks sinks_;
    LinkSettings settings_;
    TFastIniFile store_;
    BUS_SET_MODE_LIST modeSets_;
    BUS_LORA_LIST registry_;
    CommandSender commands_;
    UplinkDecoder decoder_;
    MessageRouter router_;
    bool subscribed_ = false;
    SyncBridge bridge_;
    // Declared after the bridge it reports to, so the worker is destroyed before the bridge.
    TThreadMQTT worker_;
};

}  // namespace nocturna::bench
