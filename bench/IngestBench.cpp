// A burst of uplinks published to a private Mosquitto while the worker is subscribed: every
// message goes through the worker, the hand-over to the main thread and RouteMessage.
// mosquitto_sub takes the same burst in the same run, as the yardstick.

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
