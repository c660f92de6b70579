/*
 * Drives StationRouting, which hands each message to the station list and, for the station it
 * touched, tells the window sink, then the schedule-reply sink when the topic is the awaited one,
 * then the map sink with the upper-case id and the on-line state. A single Windows object stands
 * in for all three sinks and records the calls in order; a null sink is skipped.
 */
#include "lbs/StationRouting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StationFixture.h"

namespace nocturna {
namespace {

using testing::StationFixture;

class Windows final : public StationWindowSink, public ScheduleReplySink, public StationMapSink {
  public:
    void StationChanged(LORA_BASE_STATION& station) override {
        events.push_back("window " + station.IdText());
    }
    std::string_view ExpectedTopic() const override { return expected; }
    void HandleReply(std::string_view payload) override {
        events.push_back("reply " + std::string(payload));
    }
    // Records what the map is told: the upper-case id and on or off.
    void StationState(std::string_view upperIdText, bool onLine) override {
        events.push_back("map " + std::string(upperIdText) + (onLine ? " on" : " off"));
    }

    std::string expected;
    std::vector<std::string> events;
};

class StationRoutingTest : public StationFixture {
  protected:
    void Route(std::string_view topic, std::string_view payload) {
        routing.AsHandler()(topic, payload);
    }

    Windows windows;
    StationSinks sinks;
    StationRouting routing{Stations(), sinks};
};

// For each message the order is window, then reply, then map; the QLT message has no awaited
// reply.
TEST_F(StationRoutingTest, TouchedStationReachesEveryOpenWindowInOrder) {
    sinks = {&windows, &windows, &windows};
    windows.expected = "lbs/0102030405A6B7C8/do/2/SHD";
    Route(Topic("QLT"), "0");
    Route(Topic("do/2/SHD"), "28800,72001");
    EXPECT_EQ(windows.events,
              (std::vector<std::string>{"window 0102030405a6b7c8", "map 0102030405A6B7C8 on",
                                        "window 0102030405a6b7c8", "reply 28800,72001",
                                        "map 0102030405A6B7C8 on"}));
}

// Matching is exact and case-sensitive: a lower-case id, another relay and an empty topic deliver
// nothing, while any awaited topic, even a MOD reply, is delivered.
TEST_F(StationRoutingTest, ReplyNeedsExactlyTheAwaitedTopic) {
    sinks.scheduleReply = &windows;
    for (std::string_view expected :
         {"lbs/0102030405a6b7c8/do/2/SHD", "lbs/0102030405A6B7C8/do/1/SHD", ""}) {
        windows.expected = std::string(expected);
        Route(Topic("do/2/SHD"), "1");
    }
    windows.expected = Topic("do/1/MOD");
    Route(Topic("do/1/MOD"), "1");
    EXPECT_EQ(windows.events, std::vector<std::string>{"reply 1"});
}

// The site profile permits one station other than the fixture's, so its message is refused; an
// over-long id and a bare do topic name no station; none of them reaches a sink or creates a
// record.
TEST_F(StationRoutingTest, RefusedOrUnnamedStationReachesNoWindow) {
    testing::WriteBytes(dir / "lim.ini",
                        "[SETUP]\r\nACTIVE=1\r\nUSELBS=1\r\n[LBS]\r\n0=00000000000000AB\r\n");
    const LIMITATIONS siteProfile(dir / "lim.ini");
    LORA_BASE_STATION_LIST stations({dir.Path(), &settings, &siteProfile, clock});
    StationRouting filtered(stations, sinks);
    sinks = {&windows, &windows, &windows};
    windows.expected = Topic("do/1/SHD");
    filtered.HandleMessage(Topic("do/1/SHD"), "28800");
    filtered.HandleMessage("lbs/" + std::string(40, 'a') + "/QLT", "0");
    filtered.HandleMessage(Topic("do"), "0");
    EXPECT_TRUE(windows.events.empty());
    EXPECT_EQ(stations.Count(), 0u);
}

TEST_F(StationRoutingTest, ClosedWindowsAreSkipped) {
    // All sinks are still null here, so this message is routed with nobody told.
    Route(Topic("QLT"), "1");
    sinks.map = &windows;
    Route(Topic("do/1/STT"), "1");
    EXPECT_EQ(windows.events, std::vector<std::string>{"map 0102030405A6B7C8 off"});
}

}  // namespace
}  // namespace nocturna
