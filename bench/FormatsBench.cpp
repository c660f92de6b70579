// Routes uplinks of 1,000 units in each network-server format through the network-server
// link, the message router and the decoder, and reports the messages per second of each.
// The messages are the documented shapes the tests use (three gateways each), with a state
// report of eight items as the payload.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/DevEui.h"
#include "device/MessageRouter.h"
#include "device/ModeSets.h"
#include "device/NetworkServerLink.h"
#include "device/ServerFixtures.h"  // tests/device
#include "device/UplinkDecoder.h"
#include "storage/ManualClock.h"
#include "storage/TextCodecs.h"

namespace {

using namespace nocturna;
namespace fx = nocturna::testing::fixtures;

// Each format is timed on its own registry of this many units, with serials 100,000 to 100,999.
constexpr std::uint32_t kUnits = 1000;
constexpr std::uint32_t kFirstSerial = 100000;
constexpr std::int64_t kUtcNow = 1700000000;
constexpr int kDefaultMessages = 300'000;
// Passed to every fixture builder as its gateway count, and printed on the second result line.
constexpr int kGateways = 3;

class CountingSink final : public DebugSink, public UnitListSink {
  public:
    void AddDebugLine(std::string_view line) override { bytes += line.size(); }
    void UpdateUnitInList(BUS_LORA& unit) override { bytes += unit.packetCount & 1; }
    std::size_t bytes = 0;
};

// Always reports a login and drops every Publish; nothing here counts downlinks.
class NullPublisher final : public DownlinkPublisher {
  public:
    bool IsLoggedIn() const override { return true; }
    void Publish(std::string_view, std::string_view) override {}
};

// Built once per format in Make and shared by all units, so every message of a format carries the
// same Base64 data. The last four bytes are the 32-bit clock, least significant first.
std::string StatePayload() {
    const auto now = static_cast<std::uint32_t>(kUtcNow);
    const std::vector<std::uint8_t> payload = {0x01,
                                               0x00,
                                               0x02,
                                               0xC8,
                                               0x03,
                                               0xE5,
                                               0x04,
                                               0x3C,
                                               0x01,
                                               0x05,
                                               0x2A,
                                               0x03,
                                               0x08,
                                               0x11,
                                               0x0E,
                                               0x07,
                                               0x0C,
                                               static_cast<std::uint8_t>(now),
                                               static_cast<std::uint8_t>(now >> 8),
                                               static_cast<std::uint8_t>(now >> 16),
                                               static_cast<std::uint8_t>(now >> 24)};
    return Base64Encode(payload);
}

// Resumes the search after the inserted text, so a replacement that contains the pattern is not
// matched again. Replacing a with aa in aXa gives aaXaa after two replacements.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// topics[i] and bodies[i] belong to the same unit, the i-th serial.
struct Traffic {
    ServerFormat format;
    std::vector<std::string> topics;
    std::vector<std::string> bodies;
};

// The fixture of one unit made the message of unit `serial`.
Traffic Make(ServerFormat format) {
    Traffic traffic{format, {}, {}};
    const std::string data = StatePayload();
    const std::array<std::uint8_t, 4> oui{1, 2, 3, 0};
    for (std::uint32_t i = 0; i < kUnits; ++i) {
        const DevEui devEui = DevEuiFromParts(oui, kFirstSerial + i);
        const std::string hex = DevEuiText(devEui);
        const std::string id = "lamp-" + std::to_string(kFirstSerial + i);
        std::string body;
        std::string topic;
        // Each format gets its own fixture body and its own topic shape. V4's topic takes its
        // application from the fixture constant.
        switch (format) {
            case ServerFormat::Legacy:
                body = fx::EventLegacyUp(kGateways, data);
                topic = "application/1/device/" + hex + "/rx";
                break;
            case ServerFormat::Event:
                body = fx::EventProtobufUp(kGateways, data);
                // The Event fixture carries the EUI in Base64, so that placeholder is swapped for
                // this unit's bytes in Base64 before the text replacement below.
                ReplaceAll(body, fx::kDevEuiBase64, Base64Encode(devEui));
                topic = "application/1/device/" + hex + "/event/up";
                break;
            case ServerFormat::V4:
                body = fx::V4Up(kGateways, data);
                topic = "application/" + std::string(fx::kV4App) + "/device/" + hex + "/event/up";
                break;
            case ServerFormat::Tts:
                body = fx::TtsUp(kGateways, data);
                // The TTS device id and topic use the same lamp name. For example, i=5 gives
                // lamp-100005 and v3/lamps@ttn/devices/lamp-100005/up.
                ReplaceAll(body, fx::kTtsDeviceId, id);
                topic = "v3/lamps@ttn/devices/" + id + "/up";
                break;
        }
        // Every format then has the text placeholder replaced with the unit's hex EUI. Where a
        // body has none, ReplaceAll finds nothing and leaves it as is.
        ReplaceAll(body, fx::kDevEui, hex);
        traffic.topics.push_back(std::move(topic));
        traffic.bodies.push_back(std::move(body));
    }
    return traffic;
}

// Messages per second of one format, on a registry of its own.
double Rate(const Traffic& traffic, int messages, const std::filesystem::path& folder) {
    // Builds the whole chain afresh (clock, store, command sender, decoder, router and link), so
    // no format inherits units or state from the one before.
    ManualClock clock;
    clock.SetUtcSeconds(kUtcNow);
    clock.SetTick(1);
    DefaultRandom random(1);
    NullPublisher publisher;
    CountingSink sink;
    LinkSinks sinks;
    sinks.debug = &sink;
    sinks.unitList = &sink;
    LinkSettings settings;
    // All four calls open the same Kandela.ini path in the shared folder.
    TFastIniFile store(folder / "Kandela.ini");
    BUS_SET_MODE_LIST modeSets;
    BUS_LORA_LIST registry;
    CommandSender commands(
        CommandSender::Context{publisher, sinks, settings, store, clock, random, modeSets, folder});
    UplinkDecoder decoder(
        UplinkDecoder::Context{registry, sinks, settings, commands, clock, nullptr, nullptr, '.'});
    MessageRouter router(MessageRouter::Context{registry, decoder, sinks, settings, commands,
                                                modeSets, clock, folder, nullptr, nullptr});
    // The link gets two ways into the router: the raw topic and payload, or parsed uplink facts.
    // Which one a message takes is up to the link.
    NetworkServerLink link({publisher, sinks, clock, random, folder,
                            [&router](std::string_view topic, std::string_view payload) {
                                router.RouteMessage(topic, payload);
                            },
                            [&router](std::string_view topic, const UplinkFacts& uplink) {
                                router.RouteUplink(topic, uplink);
                            }});
    link.Use(traffic.format, "app");
    // An untimed pass sends each unit's message once. The check below then requires exactly 1,000
    // registered units before timing starts.
    for (std::uint32_t unit = 0; unit < kUnits; ++unit) {
        link.Receive(traffic.topics[unit], traffic.bodies[unit]);
    }
    if (registry.Count() != kUnits) {
        std::fprintf(stderr, "%s: %zu units of %u\n",
                     std::string(ServerFormatName(traffic.format)).c_str(), registry.Count(),
                     kUnits);
        // A format that left units unregistered names itself on stderr and ends the whole program
        // with status 1, so later formats are not timed.
        std::exit(1);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < messages; ++i) {
        // Cycles through the units in order, so the default 300,000 messages give each unit 300
        // copies of its message.
        const std::size_t unit = static_cast<std::size_t>(i) % kUnits;
        link.Receive(traffic.topics[unit], traffic.bodies[unit]);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return messages / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : kDefaultMessages;
    const auto folder = std::filesystem::temp_directory_path() / "nocturna-formats-bench";
    // The folder name is fixed, so anything left from an earlier run is removed before the first
    // format opens its store.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // V4, TTS, Legacy and Event are built and timed one after another, in that order.
    const double v4 = Rate(Make(ServerFormat::V4), messages, folder);
    const double tts = Rate(Make(ServerFormat::Tts), messages, folder);
    const double legacy = Rate(Make(ServerFormat::Legacy), messages, folder);
    const double event = Rate(Make(ServerFormat::Event), messages, folder);
    std::filesystem::remove_all(folder);
    // The first line holds three formats; the second holds the Event rate and the run's settings.
    // Status is always 0 here, since a failing format has already exited in Rate.
    std::printf("ns-formats: v4_per_s=%.0f tts_per_s=%.0f legacy_per_s=%.0f\n", v4, tts, legacy);
    std::printf("ns-formats-more: event_per_s=%.0f units=%u messages=%d gateways=%d\n", event,
                kUnits, messages, kGateways);
    return 0;
}
