// Feeds arbitrary messages of the network-server formats beyond the legacy one through the
// network-server link (simdjson and the translation), the real router and the decoder, with
// downlinks sent between them so that acks find commands to match.
//
// The first input byte picks the format (v3 events, v4, The Things Stack), the event the
// topic names and whether the rest is the whole JSON or the payload bytes of a documented
// uplink; the registry is cleared when it grows, so each input scans little.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/MessageRouter.h"
#include "device/ModeSets.h"
#include "device/NetworkServerLink.h"
#include "device/UplinkDecoder.h"
#include "storage/ManualClock.h"
#include "storage/TextCodecs.h"

namespace {

using namespace nocturna;

// The registry is cleared once it holds more than this many units, so the state carried from input
// to input stays small.
constexpr std::size_t kMaxUnits = 200;
// The unit's EUI as hex text, used in the ChirpStack topics, in the wrapped uplinks and for the
// query sent before an input.
constexpr char kUnitText[] = "0102030400003039";
// join.csv and the device-id file cannot be written here: their failures are paths too.
constexpr char kNoFolder[] = "/nonexistent/nocturna-fuzz";
// The clock moves this much times the top two bits of the second byte: 0, 20, 40 or 60 seconds per
// input.
constexpr std::uint64_t kClockStepMs = 20'000;

// Sums a size from each callback so that the link, decoder and router produce results that are
// read; AddJoin adds only the serial's low bit.
class Sink final : public DebugSink, public UnitListSink, public SentPacketsSink, public JoinSink {
  public:
    void AddDebugLine(std::string_view line) override { bytes += line.size(); }
    void UpdateUnitInList(BUS_LORA& unit) override { bytes += unit.packetText.size(); }
    void AddRow(const SentPacketRow& row) override { bytes += row.text.size(); }
    void AddJoin(const JoinRecord& record) override { bytes += record.serial & 1; }
    std::size_t bytes = 0;
};

// Reports itself always logged in, so downlinks sent by the command sender reach Publish, which
// only counts payload bytes.
class NullPublisher final : public DownlinkPublisher {
  public:
    bool IsLoggedIn() const override { return true; }
    void Publish(std::string_view, std::string_view payload) override { bytes += payload.size(); }
    std::size_t bytes = 0;
};

// Members are built in declaration order, and the server's callbacks name the router declared
// after it; they run only from Receive, once the whole Link exists.
struct Link {
    Link() {
        sinks.debug = &sink;
        sinks.unitList = &sink;
        sinks.sentPackets = &sink;
        sinks.join = &sink;
    }

    ManualClock clock;
    DefaultRandom random{1};
    NullPublisher publisher;
    Sink sink;
    LinkSinks sinks;
    LinkSettings settings;
    TFastIniFile store{std::filesystem::path(kNoFolder) / "Kandela.ini"};
    BUS_SET_MODE_LIST modeSets;
    BUS_LORA_LIST registry;
    // Translated messages go to the router's RouteMessage, and decoded uplink facts to
    // RouteUplink.
    NetworkServerLink server{{publisher, sinks, clock, random, kNoFolder,
                              [this](std::string_view topic, std::string_view payload) {
                                  router.RouteMessage(topic, payload);
                              },
                              [this](std::string_view topic, const UplinkFacts& uplink) {
                                  router.RouteUplink(topic, uplink);
                              }}};
    CommandSender commands{
        CommandSender::Context{server, sinks, settings, store, clock, random, modeSets, kNoFolder}};
    UplinkDecoder decoder{
        UplinkDecoder::Context{registry, sinks, settings, commands, clock, nullptr, nullptr, '.'}};
    MessageRouter router{MessageRouter::Context{registry, decoder, sinks, settings, commands,
                                                modeSets, clock, kNoFolder, nullptr, nullptr}};
};

// Picked by the first byte's low two bits modulo 3: 0 and 3 give Event, 1 gives V4, 2 gives Tts.
constexpr ServerFormat kFormats[] = {ServerFormat::Event, ServerFormat::V4, ServerFormat::Tts};
constexpr std::string_view kChirpStackEvents[] = {"up", "join", "ack", "error", "log", "txack"};
constexpr std::string_view kTtsEvents[] = {"up",        "join",        "down/ack",
                                           "down/nack", "down/failed", "down/sent"};

// The event is pick modulo 6, e.g. pick 0x47 (71) gives 5: "txack" for ChirpStack formats,
// "down/sent" for The Things Stack.
std::string Topic(ServerFormat format, std::uint8_t pick) {
    const std::size_t event = pick % std::size(kChirpStackEvents);
    if (format == ServerFormat::Tts) {
        return "v3/app/devices/lamp-1/" + std::string(kTtsEvents[event]);
    }
    return "application/app/device/" + std::string(kUnitText) + "/event/" +
           std::string(kChirpStackEvents[event]);
}

// A documented uplink of each format around the fuzzer's payload bytes.
std::string WrapAsUplink(ServerFormat format, std::span<const std::uint8_t> bytes) {
    // The fuzzer's bytes travel base64-encoded in each format's payload field ("data" or
    // "frm_payload").
    const std::string data = Base64Encode(bytes);
    switch (format) {
        case ServerFormat::V4:
            return R"({"deviceInfo":{"devEui":")" + std::string(kUnitText) +
                   R"("},"dr":5,"fCnt":3,"fPort":2,"data":")" + data +
                   R"(","rxInfo":[{"gatewayId":"00800000a0000910","rssi":-70,"snr":6.5}],)"
                   R"("txInfo":{"frequency":868100000}})";
        case ServerFormat::Tts:
            return R"({"end_device_ids":{"device_id":"lamp-1","dev_eui":")" +
                   std::string(kUnitText) +
                   R"("},"uplink_message":{"f_port":2,"f_cnt":3,)"
                   R"("frm_payload":")" +
                   data +
                   R"(","rx_metadata":[{"gateway_ids":{"eui":"00800000A0000910"},"rssi":-70,)"
                   R"("snr":6.5}],"settings":{"frequency":"868100000"}}})";
        // Reached for ServerFormat::Event, whose uplink carries the EUIs as base64 strings rather
        // than hex.
        default:
            return R"({"devEUI":"AQIDBAAAMDk=","rxInfo":[{"gatewayID":"AIAAAKAACRA=","rssi":-70,)"
                   R"("loRaSNR":6.5}],"dr":5,"fCnt":3,"fPort":2,"data":")" +
                   data + R"("})";
    }
}

}  // namespace

// The Link is static, so the registry, clock, queued commands and selected format persist from one
// input to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Link link;
    // Byte 0 holds the mode bits and byte 1 the event and clock step; the JSON or payload starts
    // at byte 2.
    if (size < 2) {
        return 0;
    }
    const ServerFormat format = kFormats[(data[0] & 0x03) % std::size(kFormats)];
    const bool wrap = (data[0] & 0x04) != 0;
    const bool sendFirst = (data[0] & 0x08) != 0;
    const std::span<const std::uint8_t> rest(data + 2, size - 2);
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    // The format is switched only when it differs, so runs of one format keep the link's state.
    if (link.server.Format() != format) {
        link.server.Use(format, "app");
    }
    // Queuing a query first gives a following ack or nack a sent command to match.
    if (sendFirst) {
        link.commands.SendQuery(DevEuiFromText(kUnitText));
    }
    const std::string topic = Topic(format, data[1]);
    // With the wrap bit the rest becomes payload bytes inside a well-formed uplink; without it the
    // rest is the whole message.
    link.server.Receive(topic, wrap ? WrapAsUplink(format, rest) : std::string(text));
    link.clock.Advance(kClockStepMs * (data[1] >> 6));
    // Clearing after the message keeps the next input's lookups short.
    if (link.registry.Count() > kMaxUnits) {
        link.registry.Clear();
    }
    return 0;
}
