// The job queue's two loads: a whole firmware update against a simulated unit that loses a
// fifth of all messages (the console's cost per block, and how long the radio would take),
// and the 100 ms timer step over a queue of many waiting requests.

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/MessageRouter.h"
#include "device/ModeSets.h"
#include "device/UplinkDecoder.h"
#include "jobs/BusTaskList.h"
#include "jobs/ScheduleStorage.h"
#include "jobs/UpdateStart.h"
#include "sim/SimulatedUnit.h"
#include "storage/ManualClock.h"
#include "storage/TextCodecs.h"

namespace {

using namespace nocturna;
using Clock = std::chrono::steady_clock;

// Drives the console's job queue against a simulated unit, with the clock under the bench's
// control. QueuePublisher holds each downlink the queue publishes. UpdateBench hands those
// downlinks to a SimulatedUnit and routes its answers back through MessageRouter as uplinks. It
// advances the ManualClock by one timer step per round until the queue is empty or its first job
// fails. TimerBench fills the queue with query jobs that nothing answers and times Process on its
// own.
constexpr char kUnitText[] = "0102030400003039";
constexpr std::uint64_t kTimerMs = 100;
constexpr std::size_t kImageLength = 59392;
constexpr std::uint32_t kQueuedJobs = 10000;
constexpr int kTimerSteps = 1000;

// Keeps the downlinks until the bench hands them to the unit.
class QueuePublisher final : public DownlinkPublisher {
  public:
    bool IsLoggedIn() const override { return true; }
    void Publish(std::string_view, std::string_view payload) override {
        const std::string json(payload);
        // Skips the nine characters of the data key, the colon, the space and the opening quote,
        // then decodes the base64 text up to the closing quote, so the unit receives raw bytes.
        const std::size_t start = json.find("\"data\": \"") + 9;
        pending.push_back(Base64Decode(json.substr(start, json.find('"', start) - start)));
        ++count;
    }
    std::deque<std::vector<std::uint8_t>> pending;
    std::size_t count = 0;
};

// Members are built in declaration order, so each one is declared after everything it is given:
// dataFolder before store, publisher through modeSets before commands, commands before tasks, and
// tasks before decoder and router.
struct Console {
    explicit Console(const std::filesystem::path& folder) : dataFolder(folder) { clock.SetTick(1); }

    std::filesystem::path dataFolder;
    ManualClock clock;
    DefaultRandom random{1};
    QueuePublisher publisher;
    LinkSinks sinks;
    LinkSettings settings;
    TFastIniFile store{dataFolder / "Kandela.ini"};
    BUS_SET_MODE_LIST modeSets;
    BUS_LORA_LIST registry;
    CommandSender commands{CommandSender::Context{publisher, sinks, settings, store, clock, random,
                                                  modeSets, dataFolder}};
    BUS_TASK_LIST tasks{BUS_TASK_LIST::Context{registry, commands, clock, store, nullptr}};
    ScheduleStorage schedules{tasks};
    UplinkDecoder decoder{UplinkDecoder::Context{registry, sinks, settings, commands, clock, &tasks,
                                                 &schedules, '.'}};
    MessageRouter router{MessageRouter::Context{registry, decoder, sinks, settings, commands,
                                                modeSets, clock, dataFolder, &tasks, nullptr}};

    // Wraps the payload as a receive message on the application topic for kUnitText, with one
    // gateway reception and the bytes in base64, and passes it to RouteMessage.
    void Uplink(std::span<const std::uint8_t> payload) {
        router.RouteMessage(std::string("application/1/device/") + kUnitText + "/rx",
                            std::string(R"({"devEUI":")") + kUnitText +
                                R"(","rxInfo":[{"gatewayID":"0080000000a00001","rssi":-70,)"
                                R"("loRaSNR":6.5}],"txInfo":{"frequency":868100000,"dr":5},)"
                                R"("fCnt":1,"fPort":2,"data":")" +
                                Base64Encode(payload) + R"("})");
    }
};

void UpdateBench(const std::filesystem::path& folder, std::uint16_t version, const char* name) {
    Console console(folder);
    SimulatedUnit unit(SimulatedUnitSettings{
        .version = version, .downlinkLossPercent = 20, .uplinkLossPercent = 20, .seed = 9});
    // The registry starts empty, so registry.Item(0) below relies on this report having added the
    // unit.
    console.Uplink(unit.Report());

    // A fixed seed makes the 59392-byte image the same on every run.
    std::vector<char> bytes(kImageLength);
    std::mt19937 engine(4);
    for (char& byte : bytes) {
        byte = static_cast<char>(engine());
    }
    const std::filesystem::path file = folder / "bench.bin";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    StartUpdate(console.tasks, *console.registry.Item(0), file, false);

    const auto started = Clock::now();
    std::uint64_t simulatedMs = 0;
    // Each pass is one timer step: Process runs, then every queued downlink goes to the unit and
    // each answer it returns is routed back, and only then does the clock advance 100 ms.
    // simulatedMs therefore counts the radio time the update took.
    while (console.tasks.Count() > 0 && console.tasks.Item(0)->State() != JobState::Failed) {
        console.tasks.Process();
        while (!console.publisher.pending.empty()) {
            const auto downlink = std::move(console.publisher.pending.front());
            console.publisher.pending.pop_front();
            for (const auto& answer : unit.Receive(downlink)) {
                console.Uplink(answer);
            }
        }
        console.clock.Advance(kTimerMs);
        simulatedMs += kTimerMs;
    }
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    // The per-downlink figure divides console time by every downlink published, lost ones
    // included.
    std::printf(
        "%s protocol: %zu downlinks (%zu lost, %zu answers lost), %.1f ms of console "
        "time, %.1f us per downlink, %.0f s of radio time at a 10 s timeout\n",
        name, console.publisher.count, unit.LostDownlinks(), unit.LostUplinks(), wallMs,
        wallMs * 1000.0 / static_cast<double>(console.publisher.count),
        static_cast<double>(simulatedMs) / 1000.0);
}

void TimerBench(const std::filesystem::path& folder) {
    Console console(folder);
    for (std::uint32_t serial = 0; serial < kQueuedJobs; ++serial) {
        console.tasks.AddQueryJob(DevEuiFromParts({1, 2, 3, 0}, serial));
    }
    // No unit answers here, so the publisher's queue only grows while the jobs wait.
    console.tasks.Process();  // every job sends once and then waits
    const auto started = Clock::now();
    for (int step = 0; step < kTimerSteps; ++step) {
        // Each step moves the clock by one, and the printed figure is the average over kTimerSteps
        // steps.
        console.clock.Advance(1);
        console.tasks.Process();
    }
    const double wallUs = std::chrono::duration<double, std::micro>(Clock::now() - started).count();
    std::printf("timer step over %u waiting jobs: %.1f us\n", kQueuedJobs, wallUs / kTimerSteps);
}

}  // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "nocturna-jobs-bench";
    // The folder name is fixed, so both update runs write bench.bin and Kandela.ini in the same
    // place.
    std::filesystem::create_directories(folder);
    UpdateBench(folder, 0x0207, "new");
    UpdateBench(folder, 0x0105, "old");
    TimerBench(folder);
    std::filesystem::remove_all(folder);
    return 0;
}
