// Feeds arbitrary broker messages through the router, the uplink decoder, the real job queue
// and the real base-station registry.
//
// The first input byte picks how the rest is used, so the fuzzer reaches both the JSON
// extractors (raw text as a message) and the payload decoder (bytes wrapped into a valid
// uplink as its base64 data), and whether jobs of every kind are queued for the unit first,
// so its schedule, mode and firmware answers drive running jobs. The job timer runs after
// every message with a clock step taken from the input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/MessageRouter.h"
#include "device/ModeSets.h"
#include "device/UplinkDecoder.h"
#include "jobs/BusTaskList.h"
#include "jobs/FirmwareImage.h"
#include "jobs/ScheduleStorage.h"
#include "lbs/LoraBaseStationList.h"
#include "lbs/StationRouting.h"
#include "storage/ManualClock.h"
#include "storage/TextCodecs.h"

namespace {

using namespace nocturna;

// Registries stay small, so the leak check after each input scans little: the station cap
// is reached often, which is a path worth fuzzing as well.
constexpr std::size_t kMaxUnits = 200;
constexpr std::int32_t kStationCap = 40;
constexpr char kUnitText[] = "0102030400003039";
// Appends to join.csv fail quietly here instead of filling the disk.
constexpr char kNoFolder[] = "/nonexistent/nocturna-fuzz";
constexpr std::size_t kImageLength = 32800;
constexpr std::uint64_t kClockStepUnitMs = 700;

class Sink final : public DebugSink, public SignalSink, public UnitListSink, public MapSink {
  public:
    void AddDebugLine(std::string_view line) override { bytes += line.size(); }
    void AddSignalSample(int value, std::optional<Rgb>) override { bytes += value & 1; }
    void UpdateUnitInList(BUS_LORA& unit) override { bytes += unit.packetText.size(); }
    void GatewayHeard(std::string_view gateway) override { bytes += gateway.size(); }
    void UnitHeard(const DevEui& devEui) override { bytes += devEui[0]; }
    void UnitChanged(BUS_LORA& unit) override { bytes += unit.infoText.size(); }
    std::size_t bytes = 0;
};

// Reads what a window would read of the station a message touched.
class StationWindows final : public StationWindowSink, public StationMapSink {
  public:
    void StationChanged(LORA_BASE_STATION& station) override {
        bytes += station.IdText().size() + station.meters[0].Name().size();
    }
    void StationState(std::string_view upperIdText, bool onLine) override {
        bytes += upperIdText.size() + onLine;
    }
    std::size_t bytes = 0;
};

class Publisher final : public DownlinkPublisher {
  public:
    bool IsLoggedIn() const override { return true; }
    void Publish(std::string_view topic, std::string_view payload) override {
        bytes += topic.size() + payload.size();
    }
    std::size_t bytes = 0;
};

std::vector<std::uint8_t> PatternImage() {
    std::vector<std::uint8_t> bytes(kImageLength);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    }
    return bytes;
}

struct Link {
    Link() {
        clock.SetUtcSeconds(1700000000);
        clock.SetTick(1);
        settings.busPeriodEnable = true;
        settings.logTopics = true;
        sinks.debug = &sink;
        sinks.signal = &sink;
        sinks.unitList = &sink;
        sinks.map = &sink;
        stationSinks.window = &windows;
        stationSinks.map = &windows;
        registry.SetLogCallback([this](std::string_view line) { sink.bytes += line.size(); });
        stations.SetLogCallback([this](std::string_view line) { sink.bytes += line.size(); });
        modeSets.Put(ModeSetEntry{12345, 1, 100, 10, 40});
    }

    // One job of every kind for the fuzzed unit, as the windows make them.
    void QueueJobs(std::uint8_t choice) {
        const DevEui unit = DevEuiFromText(kUnitText);
        if (BUS_LORA* record = registry.FindByDevEUI(unit)) {
            schedules.ReadDays(*record, choice % 7, 365);
            schedules.WriteDays(*record, choice % 5, choice % 5 + 3);
        }
        tasks.AddControlJob(unit, ControlRequest{choice % 3, choice, 60, 10, 40});
        tasks.AddQueryJob(unit);
        if (tasks.FindUpdateJob(unit) == nullptr) {
            BUS_TASK& update = tasks.AddJob(unit, JobKind::FirmwareUpdate);
            update.firmware.image = FirmwareImage(image);
            update.firmware.checkMode = (choice & 1) != 0;
            update.firmware.fileName = "fuzz.bin";
            tasks.Describe(update);
        }
    }

    ManualClock clock;
    DefaultRandom random{1};
    Publisher publisher;
    Sink sink;
    StationWindows windows;
    LinkSinks sinks;
    StationSinks stationSinks;
    LinkSettings settings;
    TFastIniFile store{std::string(kNoFolder) + "/Kandela.ini"};
    const bool capped = [this] {
        store.WriteInteger("SETUP", "LbsMaxStations", kStationCap);
        return true;
    }();
    BUS_SET_MODE_LIST modeSets;
    BUS_LORA_LIST registry;
    CommandSender commands{CommandSender::Context{publisher, sinks, settings, store, clock, random,
                                                  modeSets, kNoFolder}};
    BUS_TASK_LIST tasks{BUS_TASK_LIST::Context{registry, commands, clock, store, nullptr}};
    ScheduleStorage schedules{tasks};
    UplinkDecoder decoder{UplinkDecoder::Context{registry, sinks, settings, commands, clock, &tasks,
                                                 &schedules, '.'}};
    LORA_BASE_STATION_LIST stations{{kNoFolder, &store, nullptr, clock}};
    StationRouting stationRouting{stations, stationSinks};
    MessageRouter router{MessageRouter::Context{registry, decoder, sinks, settings, commands,
                                                modeSets, clock, kNoFolder, &tasks,
                                                stationRouting.AsHandler()}};
    const std::vector<std::uint8_t> image = PatternImage();
};

std::string WrapAsUplink(std::span<const std::uint8_t> payload) {
    return std::string(R"({"devEUI":")") + kUnitText +
           R"(","rxInfo":[{"gatewayID":"00800000a0000910","rssi":-60,)"
           R"("loRaSNR":7.5}],"txInfo":{"dr":5},"fCnt":1,"fPort":2,"data":")" +
           Base64Encode(payload) + R"("})";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Link link;
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0] & 7;
    const bool queueJobs = (data[0] & 0x08) != 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    const std::string device = "application/1/device/" + std::string(kUnitText) + "/";
    // A new set of jobs only when the last one has run out, so they live across inputs.
    if (queueJobs && link.tasks.Count() == 0) {
        link.QueueJobs(data[0]);
    }
    switch (mode) {
        case 0:
        case 1:
            link.router.RouteMessage(device + "rx", text);
            break;
        case 2:
            link.router.RouteMessage(device + "rx", WrapAsUplink(rest));
            break;
        case 3:
            link.router.RouteMessage(device + "join", text);
            break;
        case 4:
            link.router.RouteMessage(device + "ack", text);
            break;
        case 5:
            link.router.RouteMessage(device + "error", text);
            break;
        case 6:
            link.router.RouteMessage("lbs/" + std::string(text.substr(0, 24)), text);
            break;
        default: {
            const std::size_t split = text.find('\n');
            const std::string_view topic = text.substr(0, split);
            const std::string_view payload =
                split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
            link.router.RouteMessage(topic, payload);
            break;
        }
    }
    link.clock.Advance(kClockStepUnitMs * (data[0] >> 4));
    link.tasks.Process();
    link.tasks.DeleteFinished();
    if (link.registry.Count() > kMaxUnits) {
        link.registry.Clear();
    }
    return 0;
}
