// The console's core against the virtual site speaking each network server's format, both on
// a private Mosquitto broker: the console side is wired as the main window wires it, with the
// network-server link between the broker connection and the device link; the site is the
// nocturna-sim executable started with --format. The job queue's timer runs on a clock of
// its own, moved only while no message waits.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "SimProcess.h"
#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/JoinLog.h"
#include "device/MessageRouter.h"
#include "device/ModeSets.h"
#include "device/NetworkServerLink.h"
#include "device/UplinkDecoder.h"
#include "jobs/BusTaskList.h"
#include "jobs/ScheduleStorage.h"
#include "storage/SettingsCatalogue.h"
#include "support/LinkFakes.h"
#include "support/MosquittoBroker.h"
#include "transport/MqttWorker.h"
#include "transport/SyncBridge.h"

namespace nocturna {
namespace {

using testing::MosquittoBroker;
using testing::SimProcess;

// The bound for each Drive call. It also covers the site's start-up and the units' first reports.
constexpr auto kPatience = std::chrono::seconds(90);
// Each timer step processes the job list once and then moves the driven clock 100 ms. The 3000 ms
// job timeout therefore lasts 30 steps, however long they take in real time.
constexpr std::uint64_t kJobTimerMs = 100;
constexpr auto kServeWait = std::chrono::milliseconds(5);
// Four empty 5 ms waits in a row, about 20 ms with nothing to serve, come before each timer step.
constexpr int kIdleServesPerTimerStep = 4;
constexpr std::int32_t kJobTimeoutMs = 3000;
// Serials 7001 to 7004, passed to the site as --first-serial and --units.
constexpr std::uint32_t kFirstSerial = 7001;
constexpr std::uint32_t kUnits = 4;
// The console corrects a clock 10 s or more off; a set clock is off by a second or two.
constexpr std::int64_t kClockOff = 10;
// The drift a unit may still show after Set time before the test counts its clock as set.
constexpr std::int64_t kClockSet = 3;

// Ticks move only by Advance or SleepMs, so anything that sleeps on this clock returns at once,
// having advanced it. Date, time and bias come from the system clock.
class DrivenClock final : public Clock {
  public:
    std::uint64_t TickMs() const override { return tick_; }
    std::int64_t UtcSeconds() const override { return system_.UtcSeconds(); }
    LocalDateTime LocalNow() const override { return system_.LocalNow(); }
    int StandardBiasMinutes() const override { return system_.StandardBiasMinutes(); }
    void SleepMs(unsigned milliseconds) override { tick_ += milliseconds; }
    void Advance(std::uint64_t milliseconds) { tick_ += milliseconds; }

  private:
    SystemClock system_;
    std::uint64_t tick_ = 1000;
};

// Sends downlinks through the MQTT worker. It reports logged out until a worker is set.
class WorkerPublisher final : public DownlinkPublisher {
  public:
    bool IsLoggedIn() const override { return worker != nullptr && worker->IsLoggedIn(); }
    void Publish(std::string_view topic, std::string_view payload) override {
        worker->PublishText(topic, payload);
    }
    // Set in SetUp, once the worker exists and before it starts.
    TThreadMQTT* worker = nullptr;
};

// What the connection control does with the worker's calls.
class ConsoleSide final : public WorkerListener {
  public:
    // Holds the link by reference; the link must outlive this object.
    explicit ConsoleSide(NetworkServerLink& link) : link_(link) {}

    void OnWorkerLog(std::string_view line) override {
        // Counts successful subscriptions by the prefix of the worker's log line, and SetUp waits
        // until the count reaches the link's topic count.
        if (line.starts_with("Успешная подписка")) {
            ++subscribed;
        }
    }
    void OnConnectionState(bool connected) override {
        // Registration follows the connection, and subscription follows registration in
        // OnRegistrationResult.
        if (connected) {
            MQTT_REGISTRATION_PARAMS params;
            params.clientId = "Client_formats";
            worker->Register(params);
        }
    }
    void OnRegistrationResult(bool registered) override {
        if (!registered) {
            return;
        }
        // The topics come from the link, so they match the format that Use selected.
        for (const std::string& topic : link_.SubscriptionTopics()) {
            worker->SubscribeTopic(topic);
        }
    }
    void OnMessage(std::string_view topic, std::string_view payload) override {
        // Every delivered message goes to the link, which parses it by format and hands it to the
        // router.
        link_.Receive(topic, payload);
    }

    TThreadMQTT* worker = nullptr;
    std::size_t subscribed = 0;

  private:
    NetworkServerLink& link_;
};

struct FormatCase {
    ServerFormat format;
    const char* appId;
};

class FormatEndToEndTest : public ::testing::TestWithParam<FormatCase> {
  protected:
    void SetUp() override {
        if (!MosquittoBroker::Available()) {
            GTEST_SKIP() << "mosquitto is not installed";
        }
        // Keeps the console from sending its own Set time to the units.
        settings.syncTime = false;  // only the test's own commands go to the units
        settings.applicationId = GetParam().appId;
        // The job list reads its timeout from the store.
        Write(store, settings::kTaskTimeout, kJobTimeoutMs);
        // Finished jobs must stay in the list, because the test holds a pointer to the schedule
        // job and reads its state after it finishes.
        if (tasks.DeletesDoneJobs()) {
            tasks.ToggleDeleteDone();
        }
        // Selected before the subscriptions, which depend on the format.
        link.Use(GetParam().format, GetParam().appId);

        broker = std::make_unique<MosquittoBroker>(dir / "broker");
        ASSERT_TRUE(broker->Start());
        worker = std::make_unique<TThreadMQTT>("127.0.0.1", broker->Port(), bridge);
        // The protocol is set on the client before Start opens the connection.
        if (NeedsMqtt311(GetParam().format)) {
            worker->Client().SetProtocol(MqttProtocol::V311);
        }
        // Console and publisher share the one worker.
        console.worker = publisher.worker = worker.get();
        worker->Start();
        const std::size_t topics = link.SubscriptionTopics().size();
        // Waits until every subscription is in place before the site starts publishing.
        ASSERT_TRUE(Drive([&] { return console.subscribed == topics; }));

        // The site runs no base stations, and the fixed seed makes the units' clocks the same on
        // each run.
        ASSERT_TRUE(site.Start({"--broker", "127.0.0.1:" + std::to_string(broker->Port()),
                                "--format", std::string(ServerFormatName(GetParam().format)),
                                "--app-id", GetParam().appId, "--units", std::to_string(kUnits),
                                "--first-serial", std::to_string(kFirstSerial), "--stations", "0",
                                "--period", "2", "--seed", "5"}));
        // Every unit must have reported both its version and its clock.
        ASSERT_TRUE(Drive([this] { return AllUnitsReported(); })) << site.Output();
    }

    void TearDown() override {
        // Skipped when SetUp did not create a worker. The site must exit with 0 before the bridge
        // waits for the worker.
        if (worker) {
            EXPECT_EQ(site.Stop(), 0) << site.Output();
            bridge.WaitForWorker(*worker);
        }
    }

    // Serves marshalled worker calls on this thread, up to 5 ms per wait. Only after four empty
    // waits does it process jobs and advance the clock, so job time never moves while a message
    // waits. It returns false once kPatience has passed.
    bool Drive(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        int idle = 0;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            if (bridge.ProcessCalls(kServeWait)) {
                idle = 0;
                continue;
            }
            if (++idle >= kIdleServesPerTimerStep) {
                idle = 0;
                tasks.Process();
                clock.Advance(kJobTimerMs);
            }
        }
        return true;
    }

    bool AllUnitsReported() {
        for (std::uint32_t i = 0; i < kUnits; ++i) {
            const BUS_LORA* unit = registry.FindBySerial(kFirstSerial + i);
            // Both the version and the clock report must have arrived; seeing the unit alone is
            // not enough.
            if (unit == nullptr || !unit->version.received || !unit->unitTime.received) {
                return false;
            }
        }
        return true;
    }

    static std::int64_t Drift(const BUS_LORA& unit) {
        // Positive when the unit's clock runs ahead of the PC's local time at the report.
        return static_cast<std::int64_t>(unit.unitTime.value) - unit.pcTimeAtReport;
    }

    // The row that answers the command sent in row `sent`: an ack naming its reference.
    const SentPacketRow* AckOf(std::size_t sent) const {
        // The search starts after the command's row and matches the same serial, a kind starting
        // with ACK, and the same text.
        const SentPacketRow& send = recorder.sentRows[sent];
        for (std::size_t i = sent + 1; i < recorder.sentRows.size(); ++i) {
            const SentPacketRow& row = recorder.sentRows[i];
            if (row.serial == send.serial && row.kind.starts_with("ACK") && row.text == send.text) {
                return &row;
            }
        }
        return nullptr;
    }

    testing::TempDir dir;
    DrivenClock clock;
    DefaultRandom random{3};
    WorkerPublisher publisher;
    testing::RecordingSinks recorder;
    LinkSinks sinks = recorder.All();
    LinkSettings settings;
    TFastIniFile store{dir / "Kandela.ini"};
    BUS_SET_MODE_LIST modeSets;
    BUS_LORA_LIST registry;
    NetworkServerLink link{{publisher, sinks, clock, random, dir.Path(),
                            [this](std::string_view topic, std::string_view payload) {
                                router.RouteMessage(topic, payload);
                            },
                            [this](std::string_view topic, const UplinkFacts& uplink) {
                                router.RouteUplink(topic, uplink);
                            }}};
    CommandSender commands{
        CommandSender::Context{link, sinks, settings, store, clock, random, modeSets, dir.Path()}};
    BUS_TASK_LIST tasks{BUS_TASK_LIST::Context{registry, commands, clock, store, nullptr}};
    ScheduleStorage schedules{tasks};
    UplinkDecoder decoder{UplinkDecoder::Context{registry, sinks, settings, commands, clock, &tasks,
                                                 &schedules, '.'}};
    MessageRouter router{MessageRouter::Context{registry, decoder, sinks, settings, commands,
                                                modeSets, clock, dir.Path(), &tasks, nullptr}};
    ConsoleSide console{link};
    SyncBridge bridge{console};
    std::unique_ptr<MosquittoBroker> broker;
    std::unique_ptr<TThreadMQTT> worker;
    SimProcess site{dir.Path()};
};

TEST_P(FormatEndToEndTest, UnitsJoinReportAndAnswerCommands) {
    // Units appear and decode; every one joined first, in the list and in join.csv.
    EXPECT_EQ(registry.Count(), kUnits);
    ASSERT_EQ(recorder.joins.size(), kUnits);
    // join.csv in the test directory holds one record per unit.
    EXPECT_EQ(ReadJoinLog(dir / kJoinFileName).records.size(), kUnits);
    for (std::uint32_t i = 0; i < kUnits; ++i) {
        const BUS_LORA& unit = *registry.FindBySerial(kFirstSerial + i);
        EXPECT_TRUE(unit.voltage.received) << i;
        EXPECT_GT(unit.voltage.value, 180) << "mains voltage of a lamp";
        EXPECT_EQ(unit.receptionCount, 1) << i;
        // The gateway EUI text is 16 characters in every format.
        EXPECT_EQ(GatewayText(unit.receptions[0].gateway).size(), 16u);
    }

    // Set time: a unit whose clock is off gets the command and reports a set clock.
    BUS_LORA* off = nullptr;
    // Takes the first unit whose clock is at least 10 s off.
    for (std::uint32_t i = 0; i < kUnits && off == nullptr; ++i) {
        BUS_LORA& unit = *registry.FindBySerial(kFirstSerial + i);
        if (std::abs(Drift(unit)) >= kClockOff) {
            off = &unit;
        }
    }
    ASSERT_NE(off, nullptr) << "the site's seed gives a unit a clock that is off";
    const std::size_t setTimeRow = recorder.sentRows.size();
    // The command adds its row at once, before any traffic is served.
    commands.SendSetTime(*off);
    ASSERT_EQ(recorder.sentRows.size(), setTimeRow + 1) << "the command went out";
    const std::uint32_t reportsBefore = off->packetCount;
    ASSERT_TRUE(Drive([&] {
        // Waits for at least two reports after the one before the command, then for a drift of at
        // most 3 s.
        return off->packetCount > reportsBefore + 1 && std::abs(Drift(*off)) <= kClockSet;
    })) << Drift(*off);

    // Its confirmation colours the command's row.
    ASSERT_TRUE(Drive([&] { return AckOf(setTimeRow) != nullptr; }));
    EXPECT_EQ(AckOf(setTimeRow)->kind, "ACK: TRUE");
    EXPECT_EQ(AckOf(setTimeRow)->colour, kAckTrueColour);

    // A schedule write: every day goes out and comes back as the unit stored it.
    BUS_LORA& unit = *registry.FindBySerial(kFirstSerial);
    // Drive runs until the job reaches either end state; Done is required after that.
    BUS_TASK* job = schedules.WriteDays(unit, 10, 12);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(Drive(
        [job] { return job->State() == JobState::Done || job->State() == JobState::Failed; }));
    EXPECT_EQ(job->State(), JobState::Done) << job->Status();
    // The link still runs the format it was given.
    EXPECT_EQ(ServerFormatName(link.Format()), ServerFormatName(GetParam().format));
}

// Each format gets an application id in its own form; the test's name suffix is the format's name.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, FormatEndToEndTest,
    ::testing::Values(FormatCase{ServerFormat::Legacy, "1"}, FormatCase{ServerFormat::Event, "1"},
                      FormatCase{ServerFormat::V4, "17c82e96-be03-4f38-aef3-f83d48582d97"},
                      FormatCase{ServerFormat::Tts, "lamps@ttn"}),
    [](const ::testing::TestParamInfo<FormatCase>& row) {
        return std::string(ServerFormatName(row.param.format));
    });

}  // namespace
}  // namespace nocturna
