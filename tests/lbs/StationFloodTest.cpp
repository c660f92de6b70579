// A hostile or broken publisher floods the station tree with new IDs: the registry stays
// capped, the flood costs little, and the console still decodes its units' uplinks.

#include <malloc.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "device/LinkFixture.h"
#include "lbs/LoraBaseStationList.h"
#include "lbs/StationRouting.h"

namespace nocturna {
namespace {

// Twenty times the expected cap, so nineteen of every twenty IDs must be refused.
constexpr int kFloodIds = 20000;
constexpr std::size_t kDefaultCap = 1000;

// Gives each n its own 16-digit lower-case hex ID, so every round presents a station the registry
// has not seen.
std::string FloodId(int n) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", 0x00800000a0000000ull + static_cast<unsigned>(n));
    return text;
}

// getrusage reports the process's peak resident size, in kilobytes on Linux. The growth is only
// printed, never asserted.
long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class StationFloodTest : public testing::LinkFixture {
  protected:
    StationFloodTest() {
        // Every line the registry logs is kept, so the test can count the refusals.
        stations.SetLogCallback([this](std::string_view line) { refusals.emplace_back(line); });
    }

    // There is no site profile, so only the cap can refuse a new station.
    LORA_BASE_STATION_LIST stations{{dir.Path(), &store, nullptr, clock}};
    StationSinks stationSinks;
    StationRouting routing{stations, stationSinks};
    // The router takes the station branch as its handler, so lbs/ topics and device uplinks share
    // one routing path.
    MessageRouter withStations{MessageRouter::Context{registry, decoder, sinks, settings, commands,
                                                      modeSets, clock, dir.Path(), &jobs,
                                                      routing.AsHandler()}};
    std::vector<std::string> refusals;
};

TEST_F(StationFloodTest, TwentyThousandNewIdsLeaveTheRegistryCappedAndUplinksDecoding) {
    const std::size_t heapBefore = mallinfo2().uordblks;
    const long rssBefore = PeakRssKb();
    const auto start = std::chrono::steady_clock::now();
    // Each ID sends a station QLT and a meter reading, and either message would create the station
    // if there were room.
    for (int n = 0; n < kFloodIds; ++n) {
        const std::string id = FloodId(n);
        withStations.RouteMessage("lbs/" + id + "/QLT", "0@1700000000000");
        withStations.RouteMessage("lbs/" + id + "/em/SN" + std::to_string(n) + "/UA", "230,5");
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t heapAfter = mallinfo2().uordblks;

    EXPECT_EQ(stations.Count(), kDefaultCap);
    EXPECT_NE(stations.FindByText(FloodId(0)), nullptr);
    EXPECT_NE(stations.FindByText(FloodId(999)), nullptr);
    EXPECT_EQ(stations.FindByText(FloodId(1000)), nullptr);
    EXPECT_EQ(stations.FindByText(FloodId(kFloodIds - 1)), nullptr);
    // The clock never moves, so all refusals fall in one moment and are folded into a single log
    // line.
    EXPECT_EQ(refusals.size(), 1u) << "the clock stood still: one line for the whole flood";

    // A station of the first thousand still takes its messages.
    withStations.RouteMessage("lbs/" + FloodId(500) + "/do/2/STT", "1");
    // do/2 addresses the second output, index 1.
    EXPECT_TRUE(stations.FindByText(FloodId(500))->outputs[1].state);

    // And the units' uplinks are decoded as ever.
    withStations.RouteMessage("application/1/device/0102030400003039/rx",
                              RxJson(kDevEuiText, Payload({0x08, 0x21})));
    // The flood leaves the device path alone: one unit is registered and its level byte 0x21 is
    // decoded from the payload.
    ASSERT_EQ(registry.Count(), 1u);
    EXPECT_TRUE(registry.Item(0)->level.received);
    EXPECT_EQ(registry.Item(0)->level.value, 0x21);

    std::printf(
        "station flood: ids=%d messages=%d stations=%zu seconds=%.2f heap_growth_mb=%.1f "
        "record_kb=%.1f peak_rss_growth_mb=%.1f\n",
        kFloodIds, 2 * kFloodIds, stations.Count(), seconds,
        (static_cast<double>(heapAfter) - static_cast<double>(heapBefore)) / (1024.0 * 1024.0),
        sizeof(LORA_BASE_STATION) / 1024.0, (PeakRssKb() - rssBefore) / 1024.0);
}

}  // namespace
}  // namespace nocturna
