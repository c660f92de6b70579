// The console's core against the virtual site, both on a private Mosquitto broker: the
// console side is wired as the main window wires it (worker, bridge, router, registry,
// decoder, job queue, schedule storage, station registry); the site is the nocturna-sim
// executable. The job queue's 100 ms timer is driven from the test loop on a clock of its
// own, which moves only while no message is waiting, so a lost message costs a timeout of
// that clock and not of the wall clock.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <random>

#include "SimProcess.h"
#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/Commands.h"
#include "device/MessageRouter.h"
#include "device/ModeSets.h"
#include "device/Topics.h"
#include "device/UplinkDecoder.h"
#include "jobs/BusTaskList.h"
#include "jobs/FirmwareImage.h"
#include "jobs/FirmwareUpdate.h"
#include "jobs/JobDefaults.h"
#include "jobs/ScheduleStorage.h"
#include "lbs/LbsTopics.h"
#include "lbs/LoraBaseStationList.h"
#include "lbs/ScheduleList.h"
#include "lbs/StationRouting.h"
#include "schedule/DefaultSchedule.h"
#include "sim/UnitProfile.h"
#include "storage/SettingsCatalogue.h"
#include "support/LinkFakes.h"
#include "support/MosquittoBroker.h"
#include "transport/MqttWorker.h"
#include "transport/SyncBridge.h"

namespace nocturna {
namespace {

using testing::MosquittoBroker;
using testing::SimProcess;
// The fixture's command sender is called `commands`, so the builders go by another name.
namespace cmd = nocturna::commands;

// Wall-clock bound for each `Drive` call; it is generous because the job clock, not this one,
// carries the protocol's own timeouts.
constexpr auto kPatience = std::chrono::seconds(120);
constexpr std::uint64_t kJobTimerMs = 100;
constexpr auto kServeWait = std::chrono::milliseconds(5);
// Four idle serves of up to 5 ms each advance the job clock by 100 ms, so in quiet periods the job
// timer runs about five times faster than the wall clock.
constexpr int kIdleServesPerTimerStep = 4;  // 20 ms without a message
// Written into the store as the task timeout in `SetUp`, and reused as the per-attempt wait of the
// checksum query loop on the driven clock.
constexpr std::int32_t kJobTimeoutMs = 1500;

// Unit serials run from 5001 to 5006; `Serial(i)` maps index 0 to 5001.
constexpr std::uint32_t kFirstSerial = 5001;
constexpr std::uint32_t kUnits = 6;
constexpr std::size_t kSubscriptions = 5;  // rx, ack, join, error, lbs/#

// Wall-clock time as the system has it; the tick moves only when the test says so.
class DrivenClock final : public Clock {
  public:
    // The tick changes only through `SleepMs` and `Advance`, so code that sleeps on this clock
    // returns at once with the tick moved forward.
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

// Commands go out through the worker, as the console sends them; counted per unit.
class WorkerPublisher final : public DownlinkPublisher {
  public:
    bool IsLoggedIn() const override { return worker != nullptr && worker->IsLoggedIn(); }
    void Publish(std::string_view topic, std::string_view payload) override {
        // Counts by exact topic, so `Sent` can pick out one unit's downlinks from its `tx` topic
        // under application 1.
        ++perTopic[std::string(topic)];
        worker->PublishText(topic, payload);
    }
    std::size_t Sent(const std::string& devEuiText) const {
        const auto found = perTopic.find("application/1/device/" + devEuiText + "/tx");
        return found == perTopic.end() ? 0 : found->second;
    }

    TThreadMQTT* worker = nullptr;
    std::map<std::string, std::size_t> perTopic;
};

// The job queue's hooks, with the checksum replies kept for the test.
class HookTap final : public JobHooks {
  public:
    explicit HookTap(JobHooks& target) : target_(target) {}
    void OnModeReport(const DevEui& devEui, std::int32_t mode, std::int32_t dimming) override {
        target_.OnModeReport(devEui, mode, dimming);
    }
    void OnStateReport(const DevEui& devEui) override { target_.OnStateReport(devEui); }
    void OnScheduleDay(const DevEui& devEui, std::uint16_t day, const DayRecord& record) override {
        target_.OnScheduleDay(devEui, day, record);
    }
    void OnUpdateAck(const DevEui& devEui, std::uint16_t value, bool present,
                     std::uint32_t checksum) override {
        target_.OnUpdateAck(devEui, value, present, checksum);
    }
    void OnChecksumReply(const DevEui& devEui, std::uint16_t first, std::uint16_t last,
                         std::uint32_t checksum) override {
        // Kept before forwarding, in arrival order, so the test can search every checksum reply
        // after the job queue has seen it.
        checksums.push_back({devEui, first, last, checksum});
        target_.OnChecksumReply(devEui, first, last, checksum);
    }

    struct Reply {
        DevEui devEui;
        std::uint16_t first;
        std::uint16_t last;
        std::uint32_t checksum;
    };
    std::vector<Reply> checksums;

  private:
    JobHooks& target_;
};

// The schedule window of one relay while it waits for the station's answer.
class ScheduleReply final : public ScheduleReplySink {
  public:
    std::string_view ExpectedTopic() const override { return expected; }
    void HandleReply(std::string_view payload) override {
        reply = std::string(payload);
        // Clearing `expected` after the first reply empties `ExpectedTopic`, so the test arms it
        // again before each schedule query.
        expected.clear();
    }
    std::string expected;
    std::optional<std::string> reply;
};

// What the main window does with the worker's calls.
class ConsoleSide final : public WorkerListener {
  public:
    explicit ConsoleSide(MessageRouter& router) : router_(router) {}

    void OnWorkerLog(std::string_view line) override {
        // Each confirmed subscription logs a line with this prefix; `SetUp` waits until the count
        // reaches `kSubscriptions`.
        if (line.starts_with("Успешная подписка")) {
            ++subscribed;
        }
    }
    // Connecting leads to registering, and a successful registration in `OnRegistrationResult`
    // leads to the subscriptions, so the whole chain follows from `worker->Start()`.
    void OnConnectionState(bool connected) override {
        if (connected) {
            MQTT_REGISTRATION_PARAMS params;
            params.clientId = "Client_e2e";
            worker->Register(params);
        }
    }
    void OnRegistrationResult(bool registered) override {
        if (!registered) {
            return;
        }
        // The device topics are for application "1", the same application whose `tx` topics
        // `WorkerPublisher::Sent` counts.
        for (const std::string& topic : DeviceSubscriptionTopics("1")) {
            worker->SubscribeTopic(topic);
        }
        worker->SubscribeTopic(kLbsTopicFilter);
    }
    void OnMessage(std::string_view topic, std::string_view payload) override {
        router_.RouteMessage(topic, payload);
    }

    TThreadMQTT* worker = nullptr;
    std::size_t subscribed = 0;

  private:
    MessageRouter& router_;
};

class SiteEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!MosquittoBroker::Available()) {
            GTEST_SKIP() << "mosquitto is not installed";
        }
        // With time sync off, the downlink counts in the firmware test contain only the commands
        // the test causes.
        settings.syncTime = false;  // only the test's own commands go to the units
        Write(store, settings::kTaskTimeout, kJobTimeoutMs);
        // `ToggleDeleteDone` flips the setting, so it is called only when deletion is currently
        // on.
        if (tasks.DeletesDoneJobs()) {
            tasks.ToggleDeleteDone();  // finished jobs stay for the test to look at
        }
        stationSinks.scheduleReply = &scheduleReply;

        // The broker must be listening before the worker connects. `Drive` serves the bridge's
        // calls, so the listener callbacks run on the test thread while the chain of connect,
        // register and subscribe completes.
        broker = std::make_unique<MosquittoBroker>(dir / "broker");
        ASSERT_TRUE(broker->Start());
        worker = std::make_unique<TThreadMQTT>("127.0.0.1", broker->Port(), bridge);
        console.worker = publisher.worker = worker.get();
        worker->Start();
        ASSERT_TRUE(Drive([this] { return console.subscribed == kSubscriptions; }));

        // The site starts only after every subscription is confirmed, so the joins and first
        // uplinks sent at start are not missed, which the first test's join count relies on.
        ASSERT_TRUE(
            site.Start({"--broker", "127.0.0.1:" + std::to_string(broker->Port()), "--units",
                        std::to_string(kUnits), "--first-serial", std::to_string(kFirstSerial),
                        "--stations", "1", "--period", "2", "--loss", "10", "--seed", "11"}));
        // Setup is complete only when every unit has a version report, so each test starts from
        // fully known units; the site's output is printed on failure.
        ASSERT_TRUE(Drive([this] { return AllUnitsReported(); })) << site.Output();
    }

    void TearDown() override {
        // `worker` is null when `SetUp` skipped or failed before creating it; then neither the
        // site nor the bridge needs stopping here.
        if (worker) {
            // Expects the simulator to exit with 0 on SIGTERM, that is, an orderly stop rather
            // than a kill or a crash.
            EXPECT_EQ(site.Stop(), 0) << site.Output();
            bridge.WaitForWorker(*worker);
        }
    }

    // Serves the worker's calls; while none comes, runs the job timer's step. False when
    // the condition does not hold within the patience.
    bool Drive(const std::function<bool()>& done) {
        // Each pass serves one bridge call, waiting up to 5 ms. After four empty passes in a row,
        // it runs `tasks.Process()` and then moves the job clock by 100 ms. Any served call resets
        // the idle count, so the job clock stands still while messages flow. A 1500 ms job timeout
        // therefore needs 15 quiet steps, about 300 ms of wall clock.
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

    static std::uint32_t Serial(std::uint32_t index) { return kFirstSerial + index; }

    BUS_LORA& Unit(std::uint32_t index) {
        BUS_LORA* unit = registry.FindBySerial(Serial(index));
        // Records a failure naming the serial when the registry does not know the unit.
        EXPECT_NE(unit, nullptr) << Serial(index);
        return *unit;
    }

    bool AllUnitsReported() {
        for (std::uint32_t i = 0; i < kUnits; ++i) {
            const BUS_LORA* unit = registry.FindBySerial(Serial(i));
            if (unit == nullptr || !unit->version.received) {
                return false;
            }
        }
        return true;
    }

    static bool Finished(const BUS_TASK& job) {
        return job.State() == JobState::Done || job.State() == JobState::Failed;
    }

    // A firmware-update job with an image of `length` bytes, as "Начать" makes one.
    BUS_TASK& StartUpdate(const BUS_LORA& unit, std::size_t length, FirmwareImage& image) {
        // Seeded with the length, so a given length always yields the same bytes; the 4800- and
        // 2400-byte images differ.
        std::mt19937 engine(static_cast<std::uint32_t>(length));
        std::vector<std::uint8_t> bytes(length);
        for (auto& byte : bytes) {
            byte = static_cast<std::uint8_t>(engine());
        }
        image = FirmwareImage(bytes);
        // The job is set up by the test's own steps: image, file name, then `Describe`. The caller
        // keeps its own `image` to compare checksums later.
        BUS_TASK& job = tasks.AddJob(unit.devEui, JobKind::FirmwareUpdate);
        job.firmware.image = image;
        job.firmware.fileName = (dir / "lamp.bin").string();
        tasks.Describe(job);
        return job;
    }

    // Members are built in declaration order, and later ones take references to earlier ones:
    // `commands` to `publisher`, `sinks` and `store`; `tasks` to `commands`; `decoder` to `hooks`
    // and `schedules`; `router` to `stationRouting`. Reordering them would pass references to
    // objects not yet constructed.
    testing::TempDir dir;
    DrivenClock clock;
    DefaultRandom random{7};
    WorkerPublisher publisher;
    testing::RecordingSinks recorder;
    // `recorder` is declared first, so its sinks exist when `sinks` is copied from them.
    LinkSinks sinks = recorder.All();
    LinkSettings settings;
    TFastIniFile store{dir / "Kandela.ini"};
    BUS_SET_MODE_LIST modeSets;
    BUS_LORA_LIST registry;
    CommandSender commands{CommandSender::Context{publisher, sinks, settings, store, clock, random,
                                                  modeSets, dir.Path()}};
    BUS_TASK_LIST tasks{BUS_TASK_LIST::Context{registry, commands, clock, store, nullptr}};
    HookTap hooks{tasks};
    ScheduleStorage schedules{tasks};
    UplinkDecoder decoder{UplinkDecoder::Context{registry, sinks, settings, commands, clock, &hooks,
                                                 &schedules, '.'}};
    LORA_BASE_STATION_LIST stations{{dir.Path(), nullptr, nullptr, clock}};
    ScheduleReply scheduleReply;
    StationSinks stationSinks;
    StationRouting stationRouting{stations, stationSinks};
    MessageRouter router{MessageRouter::Context{registry, decoder, sinks, settings, commands,
                                                modeSets, clock, dir.Path(), &hooks,
                                                stationRouting.AsHandler()}};
    ConsoleSide console{router};
    SyncBridge bridge{console};
    std::unique_ptr<MosquittoBroker> broker;
    std::unique_ptr<TThreadMQTT> worker;
    // Declared last, so it is destroyed first, before the worker and the broker it talks to.
    SimProcess site{dir.Path()};
};

TEST_F(SiteEndToEndTest, UplinksJoinsAndStationsReachTheConsole) {
    // Every unit is registered, and the recorder saw one join per unit at start.
    EXPECT_EQ(registry.Count(), kUnits);
    EXPECT_EQ(recorder.joins.size(), kUnits) << "every unit joined on start";
    ASSERT_EQ(stations.Count(), 1u);
    const LORA_BASE_STATION& station = *stations.Item(0);
    EXPECT_EQ(station.IdText(), "00800000a00003e9");
    EXPECT_TRUE(station.IsOnLine());
    // The station's first meter is filled, and its first value, phase A voltage, is above 200 V.
    EXPECT_FALSE(station.meters[0].IsFree());
    EXPECT_GT(station.meters[0].values[0].value, 200.0) << "phase A voltage";
    for (std::uint32_t i = 0; i < kUnits; ++i) {
        const BUS_LORA& unit = Unit(i);
        // The firmware line of each unit comes from the same simulator profile helper, by index.
        EXPECT_EQ(unit.VersionMajor(), sim::HasFirstLineFirmware(i) ? 1 : 2) << i;
        EXPECT_TRUE(unit.voltage.received) << i;
        EXPECT_TRUE(unit.energy.received) << i;
        EXPECT_TRUE(unit.unitTime.received) << i;
        ASSERT_EQ(unit.receptionCount, 1) << "one station hears every unit";
        // The registry keeps gateway ids in upper case, while `IdText` gives the station id in
        // lower case.
        EXPECT_EQ(GatewayText(unit.receptions[0].gateway), "00800000A00003E9");
        EXPECT_TRUE(registry.HasGateway(station.IdUpperText()));
    }
}

TEST_F(SiteEndToEndTest, ScheduleDaysAreReadThroughAJob) {
    BUS_LORA& unit = Unit(1);
    ASSERT_TRUE(sim::HasNightDimming(1));
    // Asks for days 0 through 9 inclusive, ten days, as one job.
    BUS_TASK* job = schedules.ReadDays(unit, 0, 9);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(Drive([job] { return Finished(*job); })) << job->Status();
    EXPECT_EQ(job->State(), JobState::Done) << job->Status();
    for (int day = 0; day <= 9; ++day) {
        const DayRecord expected = sim::SiteScheduleDay(true, day);
        // Checks that the unit's days differ from the console defaults, so matching them proves
        // the values were read from the unit.
        ASSERT_NE(expected, DefaultDay(day)) << "the unit's days differ from the console's";
        EXPECT_EQ(unit.Schedule().Day(day), expected) << day;
        EXPECT_EQ(unit.Schedule().State(day), DayState::ReadFromUnit) << day;
    }
    EXPECT_EQ(unit.Schedule().State(10), DayState::Default) << "no more than asked";
}

TEST_F(SiteEndToEndTest, FirmwareUpdatesBothUnitProtocolsThroughLoss) {
    // Unit 0 runs the newer update protocol (major 2) and unit 1 the older one (major 1); both
    // updates run at once through the same lossy site.
    BUS_LORA& secondLine = Unit(0);
    BUS_LORA& firstLine = Unit(1);
    ASSERT_EQ(secondLine.VersionMajor(), 2);
    ASSERT_EQ(firstLine.VersionMajor(), 1);
    FirmwareImage newImage;
    FirmwareImage oldImage;
    BUS_TASK& newJob = StartUpdate(secondLine, 4800, newImage);
    BUS_TASK& oldJob = StartUpdate(firstLine, 2400, oldImage);
    ASSERT_TRUE(Drive([&] { return Finished(newJob) && Finished(oldJob); }))
        << newJob.Status() << " / " << oldJob.Status();
    EXPECT_EQ(newJob.State(), JobState::Done);
    EXPECT_EQ(newJob.Status(), "Обновление: УСПЕШНО ! CS в норме ...")
        << "the unit's own checksum of its flash matched";
    EXPECT_EQ(oldJob.State(), JobState::Done);
    EXPECT_EQ(oldJob.Status(), "Обновление: УСПЕШНО !");

    // Without loss: synchronisation, every block once, the end.
    const std::uint32_t blockSize =
        NewProtocolBlockSize(secondLine.dataRate, MaxBlockSize(store), newImage.Size());
    // Rounded up: if `blockSize` were 240, (4800 + 239) / 240 = 20 blocks. The older protocol's
    // count is a plain division.
    const std::size_t newBlocks = (newImage.Size() + blockSize - 1) / blockSize;
    const std::size_t oldBlocks = oldImage.Size() / kOldProtocolBlockUnit;
    // Each update, without loss, would take one synchronisation, one message per block and one
    // end. For example, 20 new blocks would give 22 messages for unit 0 alone.
    const std::size_t lossless = (1 + newBlocks + 1) + (1 + oldBlocks + 1);
    // Strictly greater, so at least one repeat must have happened; with time sync off, only the
    // update traffic is counted here.
    EXPECT_GT(publisher.Sent(secondLine.DevEUIText()) + publisher.Sent(firstLine.DevEUIText()),
              lossless)
        << "losses were made good by repeating";

    // The older unit reports no checksum at the end; ask it for the image's blocks.
    const auto last = static_cast<std::uint16_t>(oldBlocks - 1);
    const auto replied = [&] {
        return std::any_of(hooks.checksums.begin(), hooks.checksums.end(), [&](const auto& r) {
            return r.devEui == firstLine.devEui && r.first == 0 && r.last == last;
        });
    };
    // Up to 30 queries, each followed by 1500 ms of job-clock time. `Drive`'s result is not
    // checked because the loop condition tests `replied()` again.
    for (int attempt = 0; attempt < 30 && !replied(); ++attempt) {
        commands.PublishDownlink(firstLine.DevEUIText(), cmd::ChecksumQuery(0, last), "", 1);
        const std::uint64_t until = clock.TickMs() + kJobTimeoutMs;
        Drive([&] { return replied() || clock.TickMs() >= until; });
    }
    ASSERT_TRUE(replied());
    // Reverse search, so the newest reply from the older unit is the one compared.
    const auto reply = std::find_if(hooks.checksums.rbegin(), hooks.checksums.rend(),
                                    [&](const auto& r) { return r.devEui == firstLine.devEui; });
    EXPECT_EQ(reply->checksum, oldImage.BlockChecksum(0, last, kOldProtocolBlockUnit))
        << "the unit keeps the image it was sent";
}

TEST_F(SiteEndToEndTest, RelaySwitchedByTheConsoleIsReportedByTheStation) {
    ASSERT_EQ(stations.Count(), 1u);
    LORA_BASE_STATION& station = *stations.Item(0);
    const int relay = 2;
    // Relay numbers start at 1 on the topics and at 0 in `outputs`; relay 2 is `outputs[1]`.
    const bool before = station.outputs[relay - 1].state;
    // Switches to the opposite state and back, so both directions are seen and the relay ends as
    // it began.
    for (const bool wanted : {!before, before}) {
        worker->PublishText(RelayCommandTopic(station.id, relay),
                            wanted ? kRelayOnPayload : kRelayOffPayload);
        ASSERT_TRUE(Drive([&] { return station.outputs[relay - 1].state == wanted; }))
            << "relay " << relay << " never reported " << wanted;
    }

    // The schedule window's read: the station answers with the schedule it holds.
    scheduleReply.expected = ScheduleReplyTopic(station.id, relay);
    worker->PublishText(ScheduleCommandTopic(station.id, relay), kScheduleQueryPayload);
    ASSERT_TRUE(Drive([&] { return scheduleReply.reply.has_value(); }));
    EXPECT_EQ(ReadScheduleList(*scheduleReply.reply), DefaultRelaySchedule());
}

}  // namespace
}  // namespace nocturna
