// A burst of uplinks published to a private Mosquitto while the worker is subscribed: every
// message goes through the worker, the hand-over to the main thread and RouteMessage.
// mosquitto_sub takes the same burst in the same run, as the yardstick. Then the same over
// TLS: the console and mosquitto_sub on the broker's TLS listener, with a CA made here.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "BenchTraffic.h"
#include "support/LoopbackListener.h"
#include "support/MosquittoBroker.h"
#include "support/TestPki.h"

namespace {

using namespace nocturna;
using namespace nocturna::bench;

constexpr int kDefaultMessages = 50000;
constexpr std::uint32_t kUnits = 1000;

struct Figures {
    int received = 0;
    double seconds = 0;
    bool subscriberGotAll = false;
    double subscriberSeconds = 0;
};

// One burst published on the plain port while the console and mosquitto_sub listen on
// `listenPort` (plain or TLS).
Figures RunBurst(const std::filesystem::path& folder, std::uint16_t publishPort,
                 std::uint16_t listenPort, const TlsSettings& tls, int messages) {
    Figures figures;
    HeadlessConsole console(folder, listenPort);
    console.SetTls(tls);
    if (!console.Subscribe()) {
        std::fprintf(stderr, "ingest: the console did not subscribe\n");
    }
    const pid_t subscriber = StartSubscriber(listenPort, messages, "mqttv311", tls.caFile);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let it subscribe
    const std::string burst = Burst(messages, kUnits);
    const auto burstStart = Steady::now();
    std::thread sender([&] { SendBurst(publishPort, burst); });
    console.ServeUntil(messages);
    sender.join();
    figures.subscriberGotAll = EndedWell(subscriber);
    figures.subscriberSeconds = std::chrono::duration<double>(Steady::now() - burstStart).count();
    figures.received = console.received;
    figures.seconds = std::chrono::duration<double>(console.last - burstStart).count();
    return figures;
}

void Print(const char* label, int messages, const Figures& figures) {
    const double rate = figures.received / figures.seconds;
    const double subRate = figures.subscriberGotAll ? messages / figures.subscriberSeconds : 0.0;
    std::printf("%s: sent=%d received=%d lost=%d rate=%.0f/s mosquitto_sub=%.0f/s ratio=%.2f\n",
                label, messages, figures.received, messages - figures.received, rate, subRate,
                subRate > 0 ? rate / subRate : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : kDefaultMessages;
    const auto folder =
        std::filesystem::temp_directory_path() / ("nocturna-ingest-" + std::to_string(::getpid()));
    const testing::TestPki pki(folder / "pki", "Nocturna bench CA");
    const testing::TestPki::Issued identity = pki.Issue({"broker", "IP:127.0.0.1"});
    const std::uint16_t tlsPort = testing::LoopbackListener().Port();
    testing::MosquittoBroker broker(
        folder / "broker",
        testing::MosquittoBroker::Options{
            {},
            {"max_queued_messages 0", "max_queued_bytes 0",
             "listener " + std::to_string(tlsPort) + " 127.0.0.1",
             "cafile " + pki.CaFile().string(), "certfile " + identity.cert.string(),
             "keyfile " + identity.key.string()}});
    if (!broker.Start()) {
        std::fprintf(stderr, "ingest: mosquitto did not start\n");
        return 1;
    }
    TlsSettings tls;
    tls.enabled = true;
    tls.caFile = pki.CaFile().string();
    const Figures plain = RunBurst(folder, broker.Port(), broker.Port(), {}, messages);
    const Figures overTls = RunBurst(folder, broker.Port(), tlsPort, tls, messages);
    std::filesystem::remove_all(folder);
    Print("ingest", messages, plain);
    Print("ingest-tls", messages, overTls);
    return plain.received == messages && overTls.received == messages ? 0 : 1;
}
