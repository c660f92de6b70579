// Routes realistic uplinks (three gateways, eight payload items) from 10,000 units through
// the message router and the decoder, the console's busiest path, and reports the rate and
// the memory the registry spends per unit.

#include <malloc.h>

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
#include "device/UplinkDecoder.h"
#include "storage/ManualClock.h"
#include "storage/TextCodecs.h"

namespace {

using namespace nocturna;

// Serials run from 100,000 to 109,999, one DevEui each, so a full pass fills the registry with
// exactly this many units.
constexpr std::uint32_t kUnits = 10000;
// One instant feeds both the manual clock and the clock item of every payload, so the uplinks
// carry the time the console's clock shows.
constexpr std::int64_t kUtcNow = 1700000000;
constexpr int kDefaultMessages = 1'000'000;

// Debug lines go to the program log in the console; here they are counted and dropped.
class CountingSink final : public DebugSink, public UnitListSink {
  public:
    // Adds the length of each debug line, so lines are produced and measured but never stored.
    void AddDebugLine(std::string_view line) override { bytes += line.size(); }
    // Adds only the low bit of the unit's packet count, so each list update reads the unit yet
    // grows the total by at most one.
    void UpdateUnitInList(BUS_LORA& unit) override { bytes += unit.packetCount & 1; }
    std::size_t bytes = 0;
};

class NullPublisher final : public DownlinkPublisher {
  public:
    // Always reports a login. Publish only counts calls, and that count is printed as published.
    bool IsLoggedIn() const override { return true; }
    void Publish(std::string_view, std::string_view) override { ++count; }
    std::size_t count = 0;
};

std::string Uplink(const DevEui& devEui, std::uint32_t frame) {
    const auto now = static_cast<std::uint32_t>(kUtcNow);
    // The packet-number item takes only the low byte of frame, so unit 300 sends 44. The clock
    // item is the 32-bit time with its least significant byte first.
    const std::vector<std::uint8_t> payload = {
        0x01,
        0x00,  // mode
        0x02,
        0xC8,  // dimming
        0x03,
        0xE5,  // voltage
        0x04,
        0x3C,
        0x01,  // current
        0x05,
        0x2A,
        0x03,  // power
        0x08,
        0x11,  // photosensor
        0x0E,
        static_cast<std::uint8_t>(frame),  // packet number
        0x0C,
        static_cast<std::uint8_t>(now),
        static_cast<std::uint8_t>(now >> 8),
        static_cast<std::uint8_t>(now >> 16),
        static_cast<std::uint8_t>(now >> 24),  // clock
    };
    std::string json = R"({"applicationID":"1","applicationName":"street-lights",)"
                       R"("deviceName":"bus-)" +
                       std::to_string(SerialNumber(devEui)) + R"(","devEUI":")" +
                       DevEuiText(devEui) + R"(","rxInfo":[)";
    for (int gateway = 0; gateway < 3; ++gateway) {
        // Gateway g gets rssi -(71+g) and an SNR made as text from 6-4g followed by .25. So g=0
        // gives 6.25, g=1 gives 2.25, and g=2 gives -2.25, since the sign comes from the integer
        // part.
        json += std::string(gateway ? "," : "") + R"({"gatewayID":"00800000a000091)" +
                std::to_string(gateway) + R"(","name":"bs-)" + std::to_string(gateway) +
                R"(","time":"2024-05-03T11:07:09.031Z","rssi":-)" + std::to_string(71 + gateway) +
                R"(,"loRaSNR":)" + std::to_string(6 - 4 * gateway) +
                R"(.25,"location":{"latitude":52.7,"longitude":41.4,"altitude":150}})";
    }
    json += R"(],"txInfo":{"frequency":868300000,"dr":5},"adr":true,"fCnt":)" +
            std::to_string(frame) + R"(,"fPort":2,"data":")" + Base64Encode(payload) + R"("})";
    return json;
}

std::size_t HeapInUse() {
    // Bytes glibc malloc has handed out and not freed. Blocks malloc served through mmap are not
    // in this figure.
    return mallinfo2().uordblks;
}

}  // namespace

int main(int argc, char** argv) {
    // With no argument, the timed loop routes 1,000,000 messages.
    const int messages = argc > 1 ? std::atoi(argv[1]) : kDefaultMessages;
    const auto folder = std::filesystem::temp_directory_path() / "nocturna-decode-bench";
    std::filesystem::create_directories(folder);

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
    TFastIniFile store(folder / "Kandela.ini");
    BUS_SET_MODE_LIST modeSets;
    BUS_LORA_LIST registry;
    CommandSender commands(
        CommandSender::Context{publisher, sinks, settings, store, clock, random, modeSets, folder});
    UplinkDecoder decoder(
        UplinkDecoder::Context{registry, sinks, settings, commands, clock, nullptr, nullptr, '.'});
    MessageRouter router(MessageRouter::Context{registry, decoder, sinks, settings, commands,
                                                modeSets, clock, folder, nullptr, nullptr});

    const std::array<std::uint8_t, 4> oui{1, 2, 3, 0};
    std::vector<std::string> topics;
    std::vector<std::string> bodies;
    for (std::uint32_t unit = 0; unit < kUnits; ++unit) {
        const DevEui devEui = DevEuiFromParts(oui, 100000 + unit);
        topics.push_back("application/1/device/" + DevEuiText(devEui) + "/rx");
        bodies.push_back(Uplink(devEui, unit));
    }

    // One uplink per unit fills the registry; the heap grows by what the records hold.
    const std::size_t heapBefore = HeapInUse();
    // This untimed pass routes each unit's message once. The timed loop then repeats the same
    // messages.
    for (std::uint32_t unit = 0; unit < kUnits; ++unit) {
        router.RouteMessage(topics[unit], bodies[unit]);
    }
    const std::size_t heapAfter = HeapInUse();

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < messages; ++i) {
        // Cycles through the units in order, so message 10,003 is unit 3's prebuilt uplink again.
        const std::size_t unit = static_cast<std::size_t>(i) % kUnits;
        router.RouteMessage(topics[unit], bodies[unit]);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove_all(folder);

    // bytes_per_unit is the first pass's heap growth divided by the unit count: 4,000,000 bytes
    // over 10,000 units prints 400.
    std::printf("decode: messages=%d rate=%.0f/s bytes_per_unit=%zu units=%zu published=%zu\n",
                messages, messages / seconds, (heapAfter - heapBefore) / kUnits, registry.Count(),
                publisher.count);
    // Exits with 1 unless the registry holds exactly 10,000 units.
    return registry.Count() == kUnits ? 0 : 1;
}
