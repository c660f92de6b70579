#include <gtest/gtest.h>

#include "BrokerListener.h"
#include "SimProcess.h"
#include "support/MosquittoBroker.h"

namespace nocturna {
namespace {

using testing::BrokerListener;
using testing::MosquittoBroker;
using testing::SimProcess;

constexpr auto kPatience = std::chrono::seconds(20);

TEST(SimCommandLineTest, HelpDocumentsEveryOption) {
    testing::TempDir dir;
    SimProcess sim(dir.Path());
    ASSERT_TRUE(sim.Start({"--help"}));
    EXPECT_EQ(sim.Wait(kPatience), 0);
    const std::string help = sim.Output();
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
    const Row rows[] = {{{"--units", "lots"}, "bad value 'lots' for --units N"},
                        {{"--broker", "10.1.1.1:1883"}, "bad value '10.1.1.1:1883' for --broker"},
                        {{"--nonsense"}, "unknown option '--nonsense'"}};
    for (const Row& row : rows) {
        testing::TempDir dir;
        SimProcess sim(dir.Path());
        ASSERT_TRUE(sim.Start(row.args));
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
    ASSERT_TRUE(listener.Settle("application/probe"));

    SimProcess sim(dir.Path());
    ASSERT_TRUE(sim.Start({"--broker", "127.0.0.1:" + std::to_string(broker.Port()), "--units", "7",
                           "--burst", "300", "--app-id", "9", "--loss", "50"}));
    EXPECT_EQ(sim.Wait(kPatience), 0) << sim.Output();
    EXPECT_TRUE(listener.Until([&] { return listener.messages.size() >= 1 + 300; }))
        << listener.messages.size();
    EXPECT_EQ(listener.CountEndingWith("/rx"), 300u) << "a burst loses nothing, joins nothing";
    EXPECT_EQ(listener.messages.size(), 1u + 300u);
    EXPECT_TRUE(listener.messages.back().first.starts_with("application/9/device/"));
    EXPECT_NE(sim.Output().find("published 300 uplinks"), std::string::npos);
}

}  // namespace
}  // namespace nocturna
