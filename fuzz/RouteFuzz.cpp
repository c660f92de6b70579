// Feeds arbitrary broker messages through the router and the uplink decoder.
//
// The first input byte picks how the rest is used, so the fuzzer reaches both the JSON
// extractors (raw text as a message) and the payload decoder (bytes wrapped into a valid
// uplink as its base64 data).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/MessageRouter.h"
#include "device/ModeSets.h"
#include "device/UplinkDecoder.h"
#include "jobs/ScheduleStorage.h"
#include "storage/ManualClock.h"
#include "storage/TextCodecs.h"

namespace {

using namespace nocturna;

constexpr std::size_t kMaxUnits = 2000;
// Appends to join.csv fail quietly here instead of filling the disk.
constexpr char kNoFolder[] = "/nonexistent/nocturna-fuzz";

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

class Publisher final : public DownlinkPublisher {
  public:
    bool IsLoggedIn() const override { return true; }
    void Publish(std::string_view topic, std::string_view payload) override {
        bytes += topic.size() + payload.size();
    }
    std::size_t bytes = 0;
};

class Jobs final : public JobHooks {
  public:
    void OnModeReport(const DevEui&, std::int32_t, std::int32_t) override {}
    void OnStateReport(const DevEui&) override {}
    void OnScheduleDay(const DevEui&, std::uint16_t, const DayRecord&) override {}
    void OnUpdateAck(const DevEui&, std::uint16_t, bool, std::uint32_t) override {}
    void OnChecksumReply(const DevEui&, std::uint16_t, std::uint16_t, std::uint32_t) override {}
};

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
        registry.SetLogCallback([this](std::string_view line) { sink.bytes += line.size(); });
        modeSets.Put(ModeSetEntry{12345, 1, 100, 10, 40});
    }

    ManualClock clock;
    DefaultRandom random{1};
    Publisher publisher;
    Sink sink;
    Jobs jobs;
    LinkSinks sinks;
    LinkSettings settings;
    TFastIniFile store{std::string(kNoFolder) + "/Kandela.ini"};
    BUS_SET_MODE_LIST modeSets;
    BUS_LORA_LIST registry;
    ScheduleStorage schedule{jobs};
    CommandSender commands{CommandSender::Context{publisher, sinks, settings, store, clock, random,
                                                  modeSets, kNoFolder}};
    UplinkDecoder decoder{
        UplinkDecoder::Context{registry, sinks, settings, commands, clock, &jobs, &schedule, '.'}};
    MessageRouter router{MessageRouter::Context{registry, decoder, sinks, settings, commands,
                                                modeSets, clock, kNoFolder, &jobs, nullptr}};
};

std::string WrapAsUplink(std::span<const std::uint8_t> payload) {
    return R"({"devEUI":"0102030400003039","rxInfo":[{"gatewayID":"00800000a0000910","rssi":-60,)"
           R"("loRaSNR":7.5}],"fCnt":1,"fPort":2,"data":")" +
           Base64Encode(payload) + R"("})";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Link link;
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0] & 7;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    const std::string device = "application/1/device/0102030400003039/";
    link.clock.Advance(1000);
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
            link.router.RouteMessage("lbs/" + std::string(text.substr(0, 8)), text);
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
    if (link.registry.Count() > kMaxUnits) {
        link.registry.Clear();
    }
    return 0;
}
