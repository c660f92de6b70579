/*
 * End-to-end checks of StationConnection against a real mosquitto broker. Each test starts its own
 * broker in a temporary directory, and BrokerListener clients subscribed to "lbs/#" observe what
 * reaches it. The fixture skips every test when mosquitto is missing. Open connects a station as
 * "Station_<id>" with a will of "1" on "lbs/<id>/QLT". A message is shown absent by publishing a
 * marker after it and waiting for the marker. The tests cover retained versus plain state, the
 * will on a dropped connection against an orderly close, and failures from a stopped broker or one
 * that requires a login.
 */
#include "sim/StationConnection.h"

#include <gtest/gtest.h>

#include "BrokerListener.h"
#include "support/MosquittoBroker.h"
#include "support/TempDir.h"

namespace nocturna::sim {
namespace {

using testing::BrokerListener;
using testing::MosquittoBroker;

class StationConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!MosquittoBroker::Available()) {
            GTEST_SKIP() << "mosquitto is not installed";
        }
        // Each test has its own fixture, so each gets a fresh broker directory and port.
        broker = std::make_unique<MosquittoBroker>(dir / "broker");
        ASSERT_TRUE(broker->Start());
    }

    bool Open(StationConnection& connection, const std::string& id) {
        return connection.Open("127.0.0.1", broker->Port(), "Station_" + id,
                               {"lbs/" + id + "/QLT", "1"}, 5000);
    }

    // A listener that has seen `marker`, published after everything else, has seen all.
    static bool SeenMarker(BrokerListener& listener, StationConnection& via) {
        // The marker is not retained, so a listener cannot get a stale copy on subscribing and
        // must see this fresh one.
        via.Publish("lbs/marker", "end", false);
        return listener.Until([&] { return listener.Received("lbs/marker", "end"); });
    }

    testing::TempDir dir;
    std::unique_ptr<MosquittoBroker> broker;
};

TEST_F(StationConnectionTest, RetainedStateReachesALateSubscriber) {
    BrokerListener early;
    ASSERT_TRUE(early.Connect(broker->Port(), "early_listener"));
    ASSERT_TRUE(early.Subscribe("lbs/#"));
    StationConnection station(DefaultClock());
    ASSERT_TRUE(Open(station, "a1"));
    // Seeing a marker first proves the early subscription is active before the state is published.
    ASSERT_TRUE(SeenMarker(early, station));
    ASSERT_TRUE(station.Publish("lbs/a1/do/1/STT", "1", true));
    ASSERT_TRUE(station.Publish("lbs/a1/do/1/SHD", "28800", false));
    // Service returns false once the connection is gone, as the third test relies on; here the
    // connection must still be alive.
    ASSERT_TRUE(station.Service());
    // Once a subscriber has had both, the broker has handled both.
    ASSERT_TRUE(early.Until([&] { return early.Received("lbs/a1/do/1/SHD", "28800"); }));
    EXPECT_TRUE(early.Received("lbs/a1/do/1/STT", "1"));

    BrokerListener late;
    ASSERT_TRUE(late.Connect(broker->Port(), "late_listener"));
    ASSERT_TRUE(late.Subscribe("lbs/#"));
    // The late listener subscribes after both publishes, so only what the broker retained is
    // delivered to it.
    ASSERT_TRUE(SeenMarker(late, station));
    EXPECT_TRUE(late.Received("lbs/a1/do/1/STT", "1"));
    EXPECT_FALSE(late.Received("lbs/a1/do/1/SHD", "28800")) << "only what is retained stays";
}

TEST_F(StationConnectionTest, LostConnectionPublishesTheWillAndAnOrderlyCloseDoesNot) {
    BrokerListener listener;
    ASSERT_TRUE(listener.Connect(broker->Port(), "will_listener"));
    ASSERT_TRUE(listener.Subscribe("lbs/#"));
    // This connection stays open for the whole test and carries the markers.
    StationConnection marker(DefaultClock());
    ASSERT_TRUE(Open(marker, "m0"));
    ASSERT_TRUE(SeenMarker(listener, marker));

    {
        // Leaving scope destroys the connection without Close, so the broker sees it lost and
        // publishes the will "1" on lbs/b2/QLT.
        StationConnection lost(DefaultClock());
        ASSERT_TRUE(Open(lost, "b2"));
    }  // dropped without DISCONNECT, like a station losing power
    EXPECT_TRUE(listener.Until([&] { return listener.Received("lbs/b2/QLT", "1"); }));

    StationConnection orderly(DefaultClock());
    ASSERT_TRUE(Open(orderly, "c3"));
    // After an orderly Close the station reports itself closed and refuses to publish, and no will
    // for c3 may appear before the marker.
    orderly.Close();
    EXPECT_FALSE(orderly.IsOpen());
    EXPECT_FALSE(orderly.Publish("lbs/c3/QLT", "0", true));
    ASSERT_TRUE(SeenMarker(listener, marker));
    EXPECT_FALSE(listener.Received("lbs/c3/QLT", "1"));
}

TEST_F(StationConnectionTest, BrokerThatIsGoneOrRefusesIsReported) {
    StationConnection station(DefaultClock());
    ASSERT_TRUE(Open(station, "d4"));
    broker->Stop();
    // Polls Service up to 1000 times, 5 ms apart (about 5 s), until it reports the closed
    // connection.
    EXPECT_TRUE([&] {
        for (int i = 0; i < 1000; ++i) {
            if (!station.Service()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }()) << "a closed connection is noticed";
    // The stopped broker's port is reused, and nothing accepts the connection there now.
    EXPECT_FALSE(station.Open("127.0.0.1", broker->Port(), "Station_d4", {"lbs/d4/QLT", "1"}, 200))
        << "nobody listens any more";

    // This broker has one configured login, and the station connects without credentials.
    MosquittoBroker locked(dir / "locked", MosquittoBroker::Options{{{"operator", "secret"}}, {}});
    ASSERT_TRUE(locked.Start());
    EXPECT_FALSE(station.Open("127.0.0.1", locked.Port(), "Station_e5", {"lbs/e5/QLT", "1"}, 5000))
        << "anonymous logins are refused";
}

}  // namespace
}  // namespace nocturna::sim
