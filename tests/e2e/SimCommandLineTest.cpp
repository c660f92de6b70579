/*
 * Runs the simulator as a separate process in a temporary directory and judges it only by its exit
 * code, its output streams and what reaches an MQTT broker. The first tests need no broker: help
 * text, and refused options ending with status 2. The rest start a local mosquitto broker, when
 * one is installed, and watch topics with a listener subscribed before or after the simulator
 * starts. They cover a burst run, a power-cut burst, a broker restart and a clean stop that leaves
 * retained station state behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "BrokerListener.h"
#include "SimProcess.h"
#include "support/MosquittoBroker.h"

namespace nocturna {
namespace {

using testing::BrokerListener;
using testing::MosquittoBroker;
using testing::SimProcess;

// Every wait on the process or the listener uses this bound, so a hung simulator fails the test
// instead of stalling it.
constexpr auto kPatience = std::chrono::seconds(20);

TEST(SimCommandLineTest, HelpDocumentsEveryOption) {
    testing::TempDir dir;
    SimProcess sim(dir.Path());
    ASSERT_TRUE(sim.Start({"--help"}));
    EXPECT_EQ(sim.Wait(kPatience), 0);
    const std::string help = sim.Output();
    // Each option must appear with its argument form, indented by two spaces, as it would at the
    // start of a help line.
    for (const char* option : {"--broker HOST:PORT", "--app-id ID", "--units N", "--first-serial S",
                               "--oui A,B,C,D", "--stations M", "--period SECONDS",
                               "--loss PERCENT", "--seed N", "--burst N", "--verbose", "--help"}) {
        EXPECT_NE(help.find(std::string("  ") + option), std::string::npos) << option;
    }
    EXPECT_TRUE(sim.Errors().empty());
}

TEST(SimCommandLineTest, BadOptionsEndWithTheReason) {
    struct Row {
        std::vector<std::string> args;
        const char* message;
    };
    // The loopback-only rule refuses even a well-formed private address.
    const Row rows[] = {{{"--units", "lots"}, "bad value 'lots' for --units N"},
                        {{"--broker", "10.1.1.1:1883"}, "bad value '10.1.1.1:1883' for --broker"},
                        {{"--nonsense"}, "unknown option '--nonsense'"}};
    for (const Row& row : rows) {
        testing::TempDir dir;
        SimProcess sim(dir.Path());
        ASSERT_TRUE(sim.Start(row.args));
        // Refusals exit with status 2, print the reason on the error stream and print nothing on
        // standard output.
        EXPECT_EQ(sim.Wait(kPatience), 2) << row.message;
        EXPECT_NE(sim.Errors().find(row.message), std::string::npos) << sim.Errors();
        EXPECT_TRUE(sim.Output().empty());
    }
}

TEST(SimCommandLineTest, BurstPublishesItsUplinksAndEnds) {
    if (!MosquittoBroker::Available()) {
        GTEST_SKIP() << "mosquitto is not installed";
    }
    testing::TempDir dir;
    MosquittoBroker broker(dir / "broker");
    ASSERT_TRUE(broker.Start());
    BrokerListener listener;
    ASSERT_TRUE(listener.Connect(broker.Port(), "burst_listener"));
    ASSERT_TRUE(listener.Subscribe("application/#"));
    // The listener is subscribed and settled before the simulator starts, so no uplink is missed.
    // The counts below allow one message beyond the simulator's, on the probe topic.
    ASSERT_TRUE(listener.Settle("application/probe"));

    SimProcess sim(dir.Path());
    ASSERT_TRUE(sim.Start({"--broker", "127.0.0.1:" + std::to_string(broker.Port()), "--units", "7",
                           "--burst", "300", "--app-id", "9", "--loss", "50"}));
    EXPECT_EQ(sim.Wait(kPatience), 0) << sim.Output();
    EXPECT_TRUE(listener.Until([&] { return listener.messages.size() >= 1 + 300; }))
        << listener.messages.size();
    // Despite 50% loss, all 300 uplinks arrive and no joins are published.
    EXPECT_EQ(listener.CountEndingWith("/rx"), 300u) << "a burst loses nothing, joins nothing";
    EXPECT_EQ(listener.messages.size(), 1u + 300u);
    // `--app-id 9` shows up as the application part of the device topics.
    EXPECT_TRUE(listener.messages.back().first.starts_with("application/9/device/"));
    EXPECT_NE(sim.Output().find("published 300 uplinks"), std::string::npos);
}

TEST(SimCommandLineTest, PowerCutBurstJoinsEveryUnitBeforeItsFirstUplink) {
    if (!MosquittoBroker::Available()) {
        GTEST_SKIP() << "mosquitto is not installed";
    }
    testing::TempDir dir;
    MosquittoBroker broker(dir / "broker");
    ASSERT_TRUE(broker.Start());
    BrokerListener listener;
    ASSERT_TRUE(listener.Connect(broker.Port(), "power_cut_listener"));
    ASSERT_TRUE(listener.Subscribe("application/#"));
    ASSERT_TRUE(listener.Settle("application/probe"));

    SimProcess sim(dir.Path());
    // Five units and twelve uplinks, so at least some units send more than one uplink and each
    // must have joined first.
    ASSERT_TRUE(sim.Start({"--broker", "127.0.0.1:" + std::to_string(broker.Port()), "--units", "5",
                           "--burst", "12", "--power-cut"}));
    EXPECT_EQ(sim.Wait(kPatience), 0) << sim.Output();
    EXPECT_TRUE(listener.Until([&] { return listener.messages.size() >= 1 + 5 + 12; }))
        << listener.messages.size();
    EXPECT_EQ(listener.CountEndingWith("/join"), 5u);
    EXPECT_EQ(listener.CountEndingWith("/rx"), 12u);
    // Each unit's join comes before its first uplink.
    std::set<std::string> joined;
    for (const auto& [topic, payload] : listener.messages) {
        // The device key is the topic without its last segment, so a unit's join and its uplinks
        // map to the same key.
        const std::string device = topic.substr(0, topic.rfind('/'));
        if (topic.ends_with("/join")) {
            joined.insert(device);
        } else if (topic.ends_with("/rx")) {
            EXPECT_TRUE(joined.contains(device)) << topic;
        }
    }
}

// Starts a fresh broker for each test and skips when mosquitto is missing. Each test starts its
// own simulator and listeners.
class SimOnBrokerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!MosquittoBroker::Available()) {
            GTEST_SKIP() << "mosquitto is not installed";
        }
        broker = std::make_unique<MosquittoBroker>(dir / "broker");
        ASSERT_TRUE(broker->Start());
    }

    // Two units, one station and a one-second period keep the runs short while still producing
    // uplinks and station topics.
    std::vector<std::string> Options() const {
        return {"--broker",   "127.0.0.1:" + std::to_string(broker->Port()),
                "--units",    "2",
                "--stations", "1",
                "--period",   "1"};
    }

    // A listener that joins now: the retained tree and what is published from now on.
    std::unique_ptr<BrokerListener> Listen(const std::string& clientId) {
        auto listener = std::make_unique<BrokerListener>();
        EXPECT_TRUE(listener->Connect(broker->Port(), clientId));
        // Subscribing to everything delivers the retained station tree as well as new messages.
        EXPECT_TRUE(listener->Subscribe("#"));
        return listener;
    }

    // An empty prefix matches any message on the topic.
    static bool HasPrefix(const BrokerListener& listener, const std::string& topic,
                          const std::string& prefix) {
        return std::any_of(listener.messages.begin(), listener.messages.end(),
                           [&](const BrokerListener::Message& m) {
                               return m.first == topic && m.second.starts_with(prefix);
                           });
    }

    testing::TempDir dir;
    std::unique_ptr<MosquittoBroker> broker;
    // The retained status payload starts with "0@" while the station runs and "1@" once it has
    // gone off line, per the tests below.
    const std::string stationStatus = "lbs/00800000a00003e9/QLT";
    const std::string relayState = "lbs/00800000a00003e9/do/1/STT";
};

TEST_F(SimOnBrokerTest, SiteComesBackAfterTheBrokerRestarts) {
    SimProcess sim(dir.Path());
    ASSERT_TRUE(sim.Start(Options()));
    auto before = Listen("before_restart");
    ASSERT_TRUE(before->Until([&] { return before->CountEndingWith("/rx") >= 2; })) << sim.Output();

    // Stopping the broker drops everything it held, retained messages included.
    broker->Stop();
    ASSERT_TRUE(broker->Start()) << "the same port again";
    auto after = Listen("after_restart");
    // Reconnection can take longer than the default wait, so this listener gets 30 seconds.
    ASSERT_TRUE(
        after->Until([&] { return after->CountEndingWith("/rx") >= 2; }, std::chrono::seconds(30)))
        << sim.Output();
    // The broker kept nothing, so the tree came back because the stations published it again.
    EXPECT_TRUE(after->Until([&] { return HasPrefix(*after, relayState, ""); }));
    // A clean stop after reconnection exits with 0, and the output reports the reconnection.
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_NE(sim.Output().find("connected again"), std::string::npos) << sim.Output();
}

TEST_F(SimOnBrokerTest, StopMarksTheStationsOfflineAndEndsCleanly) {
    SimProcess sim(dir.Path());
    ASSERT_TRUE(sim.Start(Options()));
    auto running = Listen("while_running");
    // Wait until the station has published its on-line status before stopping, so the change to
    // off line is observable.
    ASSERT_TRUE(running->Until([&] { return HasPrefix(*running, stationStatus, "0@"); }));
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_NE(sim.Output().find("stopped: uplinks"), std::string::npos) << sim.Output();

    auto afterwards = Listen("afterwards");
    // Only a retained message can reach a listener that connects after the simulator has stopped.
    EXPECT_TRUE(afterwards->Until([&] { return HasPrefix(*afterwards, stationStatus, "1@"); }))
        << "the retained status says the station is off line";
    EXPECT_TRUE(HasPrefix(*afterwards, relayState, "")) << "its last relay state stays";
}

}  // namespace
}  // namespace nocturna
