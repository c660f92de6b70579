/*
 * Runs ConnectionControl against a real Mosquitto broker that each test starts in a temporary
 * folder, and records every view call in RecordingView so tests can check debug lines, button
 * state and status text. Work the control hands to its MQTT worker comes back through
 * ServeWorkerCalls, which WaitUntil calls in short slices until a condition holds or ten seconds
 * pass. Delivered messages reach received_ through onMessage, and ArrivingOf publishes a known
 * uplink last as a marker, because one broker connection delivers in order. ConnectionFormatTest
 * gives the control a NetworkServerLink, so messages go to routed_ instead. BrokerPortTest checks
 * the port parsing on its own.
 */
#include "console/ConnectionControl.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "device/NetworkServerLink.h"
#include "storage/ManualClock.h"
#include "storage/SettingsCatalogue.h"
#include "support/MosquittoBroker.h"
#include "support/TempDir.h"
#include "support/TestPki.h"

namespace nocturna {
namespace {

using testing::MosquittoBroker;
using testing::TempDir;

// Uses application 7, the ID SetUp writes, so this topic falls under the device rx subscription;
// with its payload it is the marker ArrivingOf waits for.
constexpr std::string_view kUplinkTopic = "application/7/device/0102030400003039/rx";
constexpr std::string_view kUplinkPayload = R"({"devEUI":"0102030400003039","data":"AQI="})";
// Matches only the station subscription lbs/#, so it arrives only while station topics are on.
constexpr std::string_view kStationTopic = "lbs/x/QLT";
// The debug lines written when the broker accepts the login, refuses it, or the TCP connection
// fails; tests count them to know how far a connection got.
constexpr std::string_view kRegistered = "Успешная регистрация на MQTT сервере";
constexpr std::string_view kRefused = "Ошибка регистрации на MQTT сервере";
constexpr std::string_view kTcpError = "Ошибка TCP подключения";
// Subscribed last of the four device topics (see the expected order below), so its success line
// shows that all of them are in place.
constexpr std::string_view kLastDeviceTopic = "application/7/device/+/error";
// Bounds every WaitUntil, so a broker that never answers fails the test instead of hanging it.
constexpr auto kGiveUp = std::chrono::seconds(10);

// Records every view call in public fields, so tests can assert on them without a real window.
class RecordingView final : public ConnectionView {
  public:
    void AddDebugLine(std::string_view line) override { lines.emplace_back(line); }
    void SetButtonImage(ConnectButtonImage value) override { image = value; }
    void SetButtonHint(std::string_view value) override { hint = value; }
    // The Activity panel goes to activity; every other panel goes to counters.
    void SetStatusText(StatusPanel panel, std::string_view text) override {
        (panel == StatusPanel::Activity ? activity : counters) = text;
    }
    void ShowConnectionProblem(std::string_view text) override { problems.emplace_back(text); }

    // Counts exact matches only; WaitForLine uses it with a count to wait for a repeated line,
    // such as the second registration after a reconnect.
    long Count(std::string_view line) const { return std::ranges::count(lines, line); }
    // Keeps the order in which the lines arrived, so tests can compare the order of subscriptions.
    std::vector<std::string> StartingWith(std::string_view prefix) const {
        std::vector<std::string> found;
        std::ranges::copy_if(lines, std::back_inserter(found),
                             [&](const std::string& line) { return line.starts_with(prefix); });
        return found;
    }

    std::vector<std::string> lines;
    std::vector<std::string> problems;
    ConnectButtonImage image = ConnectButtonImage::Idle;
    std::string hint;
    std::string activity;
    std::string counters;
};

// Topic and payload of one delivered message; the defaulted equality lets vectors of them be
// compared and the marker be counted.
struct Received {
    std::string topic;
    std::string payload;
    bool operator==(const Received&) const = default;
};

class ConnectionControlTest : public ::testing::Test {
  protected:
    // The plain BrokerPortTest below does not use this fixture, so it still runs when Mosquitto is
    // missing. The port is written later, by StartBroker.
    void SetUp() override {
        if (!MosquittoBroker::Available()) {
            GTEST_SKIP() << "Mosquitto is not installed";
        }
        Write(settings_, settings::kServer, "127.0.0.1");
        Write(settings_, settings::kApplicationId, "7");
        Write(settings_, settings::kClientId, "nocturna-test");
    }

    // Destroying the control must clear the global current worker; checking it here keeps a worker
    // left behind from leaking into the next test.
    void TearDown() override {
        control_.reset();
        EXPECT_EQ(CurrentMqttWorker(), nullptr);
    }

    // Starts a broker with these users (none: anonymous) and points the settings at it.
    void StartBroker(MosquittoBroker::Options options = {}) {
        // A failed ASSERT here returns only from this helper; the test is still marked failed.
        broker_ = std::make_unique<MosquittoBroker>(dir_ / "broker", std::move(options));
        ASSERT_TRUE(broker_->Start());
        // Stored as text, which is the form BrokerPort parses.
        Write(settings_, settings::kPort, std::to_string(broker_->Port()));
    }

    // Built lazily, so settings a test writes before the first call are in place when the control
    // is built; for example, kLogMqtt written first makes MqttLogOn true.
    ConnectionControl& Control() {
        if (!control_) {
            control_ = std::make_unique<ConnectionControl>(ConnectionControl::Context{
                .settings = settings_,
                .view = view_,
                .secrets = secrets_,
                .dataFolder = dir_.Path(),
                .onMessage =
                    [this](std::string_view topic, std::string_view payload) {
                        received_.push_back({std::string(topic), std::string(payload)});
                    },
                .wake = {},
            });
        }
        return *control_;
    }

    // Serves the worker's calls until done() holds; false after kGiveUp.
    bool WaitUntil(const std::function<bool()>& done) {
        // One deadline for the whole wait, however many slices it takes.
        const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // The condition is checked between these 1 ms slices, so a result delivered in one
            // slice is seen on the next check.
            Control().ServeWorkerCalls(std::chrono::milliseconds(1));
        }
        return true;
    }

    // With times = 2 it waits for a second occurrence, because lines from earlier in the test are
    // still in view_.lines.
    bool WaitForLine(std::string_view line, long times = 1) {
        return WaitUntil([&] { return view_.Count(line) >= times; });
    }

    // Connects and waits until the device topics are subscribed.
    void ConnectAndSubscribe() {
        Control().Connect();
        // Dump adds every debug line to the failure message, which is the main clue when the
        // broker exchange stalls.
        ASSERT_TRUE(WaitForLine("Успешная подписка: " + std::string(kLastDeviceTopic))) << Dump();
    }

    // QoS 1, so the broker has routed the message when the command returns.
    void Publish(std::string_view topic, std::string_view payload) {
        // Runs the mosquitto_pub tool through the shell, with the topic and payload in single
        // quotes; the payloads in these tests contain no single quote.
        const std::string command = "mosquitto_pub -h 127.0.0.1 -p " +
                                    std::to_string(broker_->Port()) + " -q 1 -t '" +
                                    std::string(topic) + "' -m '" + std::string(payload) + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Publishes to each topic and then an uplink as a marker; returns what arrived up to
    // and including the marker. One broker connection delivers in publishing order.
    std::vector<Received> ArrivingOf(const std::vector<std::string>& topics) {
        // Cleared so that only this round's messages are returned.
        received_.clear();
        for (const std::string& topic : topics) {
            Publish(topic, "{}");
        }
        // Published last; since delivery follows publishing order, once the marker is in,
        // everything published before it has either arrived or been filtered out by the
        // subscriptions.
        Publish(kUplinkTopic, kUplinkPayload);
        const Received marker{std::string(kUplinkTopic), std::string(kUplinkPayload)};
        // EXPECT rather than ASSERT: on a timeout the caller still gets what did arrive, and its
        // own comparison then shows the content.
        EXPECT_TRUE(WaitUntil([&] { return std::ranges::count(received_, marker) > 0; })) << Dump();
        return received_;
    }

    std::string Dump() const {
        std::string text = "debug lines:";
        for (const std::string& line : view_.lines) {
            text += "\n  " + line;
        }
        return text;
    }

    // Declared first, so the folder exists before settings_ and secrets_ are built inside it, and
    // it is removed only after every other member is destroyed.
    TempDir dir_;
    TFastIniFile settings_{dir_ / "Kandela.ini"};
    // The key lives under config/nocturna in the temporary folder; the unreadable-password test
    // spoils this file through KeyFile().
    SecretProtector secrets_{dir_ / "config" / "nocturna" / "secret.key"};
    RecordingView view_;
    std::vector<Received> received_;
    std::unique_ptr<MosquittoBroker> broker_;
    // Declared after broker_, so the control and its worker are destroyed before the broker they
    // are connected to.
    std::unique_ptr<ConnectionControl> control_;
};

TEST_F(ConnectionControlTest, ConnectShowsTheBrokerAndBecomesTheCurrentWorker) {
    StartBroker();
    // A leading space and a trailing x: the debug line shows the text as written, while the broker
    // port is read from its leading integer.
    Write(settings_, settings::kPort, " " + std::to_string(broker_->Port()) + "x");
    Control().Connect();
    EXPECT_EQ(view_.lines.at(0),
              "Connecting to 127.0.0.1: " + std::to_string(broker_->Port()) + "x");
    EXPECT_EQ(view_.image, ConnectButtonImage::Connecting);
    EXPECT_EQ(view_.hint, "Остановить подключение к MQTT серверу...");
    // Connected is already true when Connect returns, before any answer from the broker; the
    // button then shows Connecting.
    EXPECT_TRUE(Control().Connected());
    EXPECT_EQ(CurrentMqttWorker(), Control().Worker());
    ASSERT_TRUE(WaitForLine(kRegistered)) << Dump() << "\nthe leading-integer rule reads the port";
    // One TCP connect line per connection.
    EXPECT_EQ(view_.Count("Успешное TCP подключение"), 1);
}

TEST_F(ConnectionControlTest, SubscribesToTheApplicationsDeviceTopicsAndStationsOnlyWhenOn) {
    StartBroker();
    ConnectAndSubscribe();
    // Four device topics for application 7, in this order, with the error topic last.
    EXPECT_EQ(
        view_.StartingWith("Подписка: "),
        (std::vector<std::string>{
            "Подписка: application/7/device/+/rx", "Подписка: application/7/device/+/ack",
            "Подписка: application/7/device/+/join", "Подписка: application/7/device/+/error"}));
    EXPECT_EQ(view_.image, ConnectButtonImage::Registered);
    EXPECT_EQ(view_.hint, "Отключиться от LoraWan сервера ...");
    EXPECT_EQ(Control().LastTopic(), kLastDeviceTopic);

    const std::string device = "application/7/device/0102030400003039/";
    // The station topic, another application's rx, and the device's tx are not subscribed, so only
    // ack, join, error and the marker come through.
    const std::vector<Received> off =
        ArrivingOf({std::string(kStationTopic), "application/8/device/0102030400003039/rx",
                    device + "tx", device + "ack", device + "join", device + "error"});
    EXPECT_EQ(off,
              (std::vector<Received>{{device + "ack", "{}"},
                                     {device + "join", "{}"},
                                     {device + "error", "{}"},
                                     {std::string(kUplinkTopic), std::string(kUplinkPayload)}}))
        << "payloads arrive as the broker's bytes";

    // The subscribe line is written as soon as Toggle is called; its success line only comes after
    // serving the worker.
    Control().ToggleStationTopics();
    EXPECT_EQ(view_.lines.back(), "Подписка: lbs/#");
    ASSERT_TRUE(WaitForLine("Успешная подписка: lbs/#")) << Dump();
    // With the switch on, the station message arrives first, ahead of the marker.
    EXPECT_EQ(ArrivingOf({std::string(kStationTopic)}).front().topic, kStationTopic);
    // The setting is saved at the toggle itself, not when the window closes.
    EXPECT_TRUE(Read(settings_, settings::kLbsSubscribe));

    Control().ToggleStationTopics();
    EXPECT_EQ(view_.lines.back(), "Отмена подписки: lbs/#");
    ASSERT_TRUE(WaitForLine("Успешная отписка: lbs/#")) << Dump();
    // With the switch off, the station message is filtered out, so the marker comes first.
    EXPECT_EQ(ArrivingOf({std::string(kStationTopic)}).front().topic, kUplinkTopic);
    EXPECT_FALSE(Read(settings_, settings::kLbsSubscribe));
}

TEST_F(ConnectionControlTest, StationSwitchOnAtStartSubscribesLbsAfterTheDeviceTopics) {
    StartBroker();
    Write(settings_, settings::kLbsSubscribe, true);
    ConnectAndSubscribe();
    ASSERT_TRUE(WaitForLine("Успешная подписка: lbs/#")) << Dump();
    const std::vector<std::string> subscribed = view_.StartingWith("Подписка: ");
    // Four device topics plus lbs/#, which is subscribed after them and so becomes LastTopic.
    ASSERT_EQ(subscribed.size(), 5u);
    EXPECT_EQ(subscribed.back(), "Подписка: lbs/#");
    EXPECT_EQ(Control().LastTopic(), "lbs/#");
    EXPECT_EQ(ArrivingOf({std::string(kStationTopic)}).front().topic, kStationTopic);
}

// Without a connection the toggle only writes its line, flips the tick and saves the setting; no
// worker is created and the button hint keeps its initial empty value.
TEST_F(ConnectionControlTest, StationSwitchWhileDisconnectedOnlyChangesTheTickAndSetting) {
    EXPECT_FALSE(Control().StationTopicsOn());
    Control().ToggleStationTopics();
    EXPECT_TRUE(Control().StationTopicsOn());
    EXPECT_TRUE(Read(settings_, settings::kLbsSubscribe));
    EXPECT_EQ(Control().LastTopic(), "lbs/#");
    Control().ToggleStationTopics();
    EXPECT_FALSE(Control().StationTopicsOn());
    EXPECT_FALSE(Read(settings_, settings::kLbsSubscribe));
    EXPECT_EQ(view_.lines, (std::vector<std::string>{"Подписка: lbs/#", "Отмена подписки: lbs/#"}));
    EXPECT_FALSE(Control().Connected());
    EXPECT_EQ(CurrentMqttWorker(), nullptr);
    EXPECT_EQ(view_.hint, "") << "the button is left alone";
}

TEST_F(ConnectionControlTest, LoginShowsOneStarPerCharacterAndNeverThePassword) {
    // "s3cr3t-" is 7 one-byte characters and the Cyrillic word is 6 two-byte characters in UTF-8:
    // 13 characters, 19 bytes. The expected line has 13 stars, so stars follow characters, not
    // bytes.
    const std::string password = "s3cr3t-пароль";  // 13 characters, 19 bytes
    StartBroker({.users = {{"operator", password}}, .extraLines = {}});
    Write(settings_, settings::kLogin, "operator");
    struct Case {
        const char* name;
        std::string stored;
    };
    // One stored form is protected and one is plain text; both must log in, and both end up stored
    // protected.
    const Case cases[] = {
        {"protected", secrets_.Protect(password).text},
        {"clear, from an old file", password},
    };
    for (const Case& c : cases) {
        // Cleared per case, so WaitForLine and the checks below see only this round's lines.
        view_.lines.clear();
        Write(settings_, settings::kPassword, c.stored);
        Control().Connect();
        ASSERT_TRUE(WaitForLine(kRegistered)) << c.name << "\n" << Dump();
        EXPECT_EQ(view_.StartingWith("Registration Login: "),
                  std::vector<std::string>{"Registration Login: operator Password: *************"})
            << c.name;
        // No debug line may contain any part of the password.
        for (const std::string& line : view_.lines) {
            EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << c.name << ": " << line;
        }
        EXPECT_TRUE(SecretProtector::IsProtected(Read(settings_, settings::kPassword)))
            << c.name << ": stored protected from now on";
    }
}

// The broker refuses the wrong password: the button shows Error but keeps the disconnect hint, and
// no subscription is attempted.
TEST_F(ConnectionControlTest, RefusedLoginIsReportedAsARegistrationError) {
    StartBroker({.users = {{"operator", "right"}}, .extraLines = {}});
    Write(settings_, settings::kLogin, "operator");
    Write(settings_, settings::kPassword, secrets_.Protect("wrong").text);
    Control().Connect();
    ASSERT_TRUE(WaitForLine(kRefused)) << Dump();
    EXPECT_EQ(view_.image, ConnectButtonImage::Error);
    EXPECT_EQ(view_.hint, "Отключиться от LoraWan сервера ...");
    EXPECT_EQ(view_.Count(kRegistered), 0);
    EXPECT_EQ(view_.StartingWith("Подписка: ").size(), 0u);
}

// A stored password that cannot be opened is never replaced by an empty one: the broker
// would only refuse it again and again. No connection starts and the operator is told
// why, once.
TEST_F(ConnectionControlTest, UnreadablePasswordStartsNoConnectionAndTellsTheOperator) {
    StartBroker({.users = {{"operator", "right"}}, .extraLines = {}});
    Write(settings_, settings::kLogin, "operator");
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* reason;
    };
    // The same key file that Protect uses below, so spoiling it breaks reading the password.
    const auto keyFile = secrets_.KeyFile();
    const Case cases[] = {
        {"key readable by others",
         [&] {
             std::filesystem::permissions(keyFile, std::filesystem::perms::others_read,
                                          std::filesystem::perm_options::add);
         },
         "Ключ паролей доступен другим пользователям"},
        {"key lost", [&] { std::filesystem::remove(keyFile); }, "Нет ключа паролей"},
    };
    for (const Case& c : cases) {
        // Each case starts with no key file before the password is protected again, so the
        // spoiling from the previous case does not carry over.
        std::filesystem::remove(keyFile);
        Write(settings_, settings::kPassword, secrets_.Protect("right").text);
        c.spoil();
        view_.lines.clear();
        view_.problems.clear();
        Control().Connect();
        // Connect gives up before creating a worker, so nothing connects and nothing becomes
        // current.
        EXPECT_FALSE(Control().Connected()) << c.name;
        EXPECT_EQ(CurrentMqttWorker(), nullptr) << c.name;
        ASSERT_EQ(view_.problems.size(), 1u) << c.name;
        // The problem text has the general message plus this case's reason, and the debug panel
        // gets the general message exactly once.
        EXPECT_NE(view_.problems[0].find(kPasswordUnreadableText), std::string::npos) << c.name;
        EXPECT_NE(view_.problems[0].find(c.reason), std::string::npos) << view_.problems[0];
        EXPECT_EQ(view_.activity, "MQTT: пароль не прочитан") << c.name;
        EXPECT_EQ(view_.image, ConnectButtonImage::Error) << c.name;
        EXPECT_EQ(view_.Count(kPasswordUnreadableText), 1) << c.name;
        EXPECT_TRUE(view_.StartingWith("Connecting to").empty()) << c.name;
    }
}

// The status keeps saying that another console with our client ID takes the connection
// over, for as long as sessions keep being cut short.
TEST_F(ConnectionControlTest, TakenOverConnectionIsShownInTheStatus) {
    StartBroker();
    ConnectAndSubscribe();
    // A second control with the same server, application and client ID, so that at the broker each
    // one's connection takes over the other's.
    TFastIniFile twinSettings(dir_ / "twin.ini");
    Write(twinSettings, settings::kServer, "127.0.0.1");
    Write(twinSettings, settings::kPort, std::to_string(broker_->Port()));
    Write(twinSettings, settings::kApplicationId, "7");
    Write(twinSettings, settings::kClientId, "nocturna-test");
    RecordingView twinView;
    ConnectionControl twin({.settings = twinSettings,
                            .view = twinView,
                            .secrets = secrets_,
                            .dataFolder = dir_.Path(),
                            .onMessage = {},
                            .wake = {}});
    twin.Connect();
    // twin.Connect made its worker the current one; clearing it also keeps the TearDown check
    // true.
    SetCurrentMqttWorker(nullptr);  // neither is the console's worker in this test
    const std::string taken(kTakenOverText);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Both controls have to be served, since each sees the takeover only when its own worker's
    // calls run; 15 s leaves room for several reconnect rounds.
    while (std::chrono::steady_clock::now() < deadline &&
           (view_.Count(taken) == 0 || twinView.Count(taken) == 0)) {
        Control().ServeWorkerCalls(std::chrono::milliseconds(2));
        twin.ServeWorkerCalls(std::chrono::milliseconds(2));
    }
    // Exactly once each, although sessions may be cut short many times during the loop.
    EXPECT_EQ(view_.Count(taken), 1) << Dump();
    EXPECT_EQ(twinView.Count(taken), 1);
    Control().UpdateActivityStatus();
    EXPECT_TRUE(view_.activity.ends_with(kTakenOverStatus)) << view_.activity;
    // Disconnected before twin goes out of scope at the end of the test.
    twin.Disconnect();
}

// A broker whose certificate is not right: the reason in the debug panel and the status,
// and the login is never even prepared.
TEST_F(ConnectionControlTest, TlsFailureIsShownWithItsReasonAndNoLoginIsPrepared) {
    const testing::TestPki pki(dir_ / "pki", "Nocturna Test CA");
    const testing::TestPki::Issued stale = pki.Issue({"stale", "IP:127.0.0.1", -7200, -3600});
    StartBroker(
        {.users = {},
         .extraLines = {"cafile " + pki.CaFile().string(), "certfile " + stale.cert.string(),
                        "keyfile " + stale.key.string()}});
    // TLS on, with the test CA trusted, so the expired certificate is the only reason the
    // handshake fails.
    Write(settings_, settings::kSsl, true);
    Write(settings_, settings::kSslCaFile, pki.CaFile().string());
    Control().Connect();
    ASSERT_TRUE(WaitForLine("Ошибка TLS: сертификат сервера просрочен")) << Dump();
    // The connecting line marks a TLS connection with a " (TLS)" suffix.
    EXPECT_TRUE(view_.StartingWith("Connecting to 127.0.0.1:").at(0).ends_with(" (TLS)"));
    Control().UpdateActivityStatus();
    EXPECT_TRUE(view_.activity.ends_with(" — TLS: сертификат сервера просрочен")) << view_.activity;
    // The TLS failure stops the attempt before the login is prepared, so no registration line is
    // written.
    EXPECT_TRUE(view_.StartingWith("Registration Login").empty());
    EXPECT_EQ(view_.Count(kRegistered), 0);
}

TEST_F(ConnectionControlTest, UnresolvableBrokerIsATcpError) {
    // Names under .invalid never resolve, so the failure comes from resolving the name and is
    // reported as a TCP error.
    Write(settings_, settings::kServer, "no-such-broker.invalid");
    Control().Connect();
    ASSERT_TRUE(WaitForLine(kTcpError)) << Dump();
    EXPECT_EQ(view_.image, ConnectButtonImage::Error);
    // Unlike a refused login, the hint still offers to stop connecting, since the control keeps
    // trying.
    EXPECT_EQ(view_.hint, "Остановить подключение к MQTT серверу...");
}

TEST_F(ConnectionControlTest, StatusAndStatisticsFollowTheWorkersCounters) {
    // Without a worker there are no statistics, and the status updates leave both panels empty.
    EXPECT_EQ(Control().StatisticsText(), std::nullopt);
    Control().UpdateCounterStatus();
    Control().UpdateActivityStatus();
    EXPECT_EQ(view_.counters, "");
    EXPECT_EQ(view_.activity, "") << "nothing to show without a worker";

    StartBroker();
    ConnectAndSubscribe();
    // Gives the worker exactly one received message, the marker, before the one publish below.
    ArrivingOf({});
    // Publishes through the current worker, which this control's Connect made current.
    MqttPublish("application/7/device/0102030400003039/tx", "{}");
    ASSERT_TRUE(WaitUntil([&] { return Control().Worker()->Published() == 1; }));

    Control().UpdateCounterStatus();
    // One connection and one message.
    EXPECT_EQ(view_.counters, "Подкл: 1 Msg: 1");
    // The worker shows "Публикация" for a moment after the publish.
    EXPECT_TRUE(WaitUntil([&] {
        Control().UpdateActivityStatus();
        return view_.activity == "LoraWan: Подключён";
    })) << view_.activity;

    std::vector<std::string> lines;
    // Six lines, one counter on each.
    std::istringstream statistics(Control().StatisticsText().value());
    for (std::string line; std::getline(statistics, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 6u);
    const std::string packetsLabel = "Получено пакетов:      ";
    ASSERT_TRUE(lines[1].starts_with(packetsLabel)) << lines[1];
    // CONNACK, four SUBACKs and the PUBLISH at least.
    EXPECT_GE(std::stoi(lines[1].substr(packetsLabel.size())), 6) << lines[1];
    lines.erase(lines.begin() + 1);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Подключений к серверу: 1", "Получено сообщений:    1",
                                        "Ошибочных пакетов:     0", "Отправлено сообщений:  1",
                                        "Ошибок отправления:    0"}));
}

TEST_F(ConnectionControlTest, DisconnectLeavesNothingConnected) {
    StartBroker();
    ConnectAndSubscribe();
    Control().Disconnect();
    // The disconnect line names only the server.
    EXPECT_EQ(view_.StartingWith("Disconnected from "),
              std::vector<std::string>{"Disconnected from 127.0.0.1"});
    EXPECT_FALSE(Control().Connected());
    EXPECT_EQ(CurrentMqttWorker(), nullptr);
    EXPECT_EQ(view_.image, ConnectButtonImage::Idle);
    EXPECT_EQ(view_.hint, "Начать подключение к MQTT серверу...");
    EXPECT_EQ(view_.activity, "MQTT: не подключён");
    EXPECT_EQ(Control().StatisticsText(), std::nullopt);
    Control().UpdateCounterStatus();
    EXPECT_EQ(view_.counters, "");

    // With no current worker this publish has nowhere to go.
    MqttPublish("application/7/device/0102030400003039/tx", "{}");  // goes nowhere
    const std::size_t lines = view_.lines.size();
    // Already disconnected, so no line, state or view change is expected.
    Control().Disconnect();
    EXPECT_EQ(view_.lines.size(), lines) << "a second disconnect does nothing";

    Control().ToggleConnection();
    // The registration line from the first connection is still in the view, so a second one is
    // awaited.
    ASSERT_TRUE(WaitForLine(kRegistered, 2)) << Dump();
    Control().ToggleConnection();
    EXPECT_FALSE(Control().Connected());
}

TEST_F(ConnectionControlTest, ReconnectsAndResubscribesAfterABrokerRestart) {
    StartBroker();
    ConnectAndSubscribe();
    // Stopping the broker drops the connection, which the worker reports as a TCP error.
    broker_->Stop();
    ASSERT_TRUE(WaitForLine(kTcpError)) << Dump();
    EXPECT_EQ(view_.image, ConnectButtonImage::Error);
    ASSERT_TRUE(broker_->Start());
    // The worker reconnects on its own once the broker is back; waiting for the second success
    // line of the last device topic shows that it subscribed again.
    ASSERT_TRUE(WaitForLine("Успешная подписка: " + std::string(kLastDeviceTopic), 2)) << Dump();
    EXPECT_EQ(view_.Count(kRegistered), 2);
    EXPECT_EQ(view_.image, ConnectButtonImage::Registered);
    // Only the marker arrives, which shows that the device topics were subscribed again.
    EXPECT_EQ(ArrivingOf({}).size(), 1u);
}

TEST_F(ConnectionControlTest, MqttLogNeedsAYesAndFollowsTheSwitchWhileConnected) {
    StartBroker();
    // The argument is the operator's answer; with false the log stays off and the next switch-on
    // still needs confirmation.
    Control().ToggleMqttLog(false);
    EXPECT_FALSE(Control().MqttLogOn()) << "the operator said no";
    EXPECT_TRUE(Control().MqttLogNeedsConfirmation());

    ConnectAndSubscribe();
    // Starts with logging off, since the switch was never turned on.
    EXPECT_FALSE(Control().Worker()->Client().IsLogging());
    // Switching on while connected turns logging on in the worker's live client, without
    // reconnecting.
    Control().ToggleMqttLog(true);
    EXPECT_TRUE(Control().MqttLogOn());
    EXPECT_TRUE(Control().Worker()->Client().IsLogging());
    ArrivingOf({});
    // The log goes to MQTT.log in the data folder.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "MQTT.log"));

    EXPECT_FALSE(Control().MqttLogNeedsConfirmation());
    Control().ToggleMqttLog(false);
    EXPECT_FALSE(Control().MqttLogOn()) << "switching off asks nothing";
    EXPECT_FALSE(Control().Worker()->Client().IsLogging());

    // Toggling does not save the setting; SaveOnClose does.
    EXPECT_FALSE(Read(settings_, settings::kLogMqtt)) << "kept only when the window closes";
    Control().ToggleMqttLog(true);
    Control().SaveOnClose();
    EXPECT_TRUE(Read(settings_, settings::kLogMqtt));
}

TEST_F(ConnectionControlTest, MqttLogSwitchedOnInTheSettingsLogsFromTheFirstPacket) {
    StartBroker();
    Write(settings_, settings::kLogMqtt, true);
    EXPECT_TRUE(Control().MqttLogOn());
    ConnectAndSubscribe();
    EXPECT_TRUE(Control().Worker()->Client().IsLogging());
    // The file is already non-empty when subscription finishes, because logging was on before the
    // worker's first packet.
    EXPECT_GT(std::filesystem::file_size(dir_ / "MQTT.log"), 0u);
}

TEST(BrokerPortTest, LeadingIntegerOrZeroForTheStandardPort) {
    struct Case {
        const char* text;
        std::uint16_t port;
    };
    // Leading whitespace is skipped and anything after the leading integer is ignored; empty text,
    // text with no leading digits, negative numbers and anything above 65535 give 0.
    const Case cases[] = {{"1883", 1883},   {"0", 0},         {"abc", 0},   {"", 0},
                          {" 1884x", 1884}, {"65535", 65535}, {"65536", 0}, {"-1", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(BrokerPort(c.text), c.port) << c.text;
    }
}

}  // namespace
}  // namespace nocturna

namespace nocturna {
namespace {

// Between the broker and the router: the network server's format, taken at Connect.
class ConnectionFormatTest : public ConnectionControlTest {
  protected:
    // Reports itself as not logged in and drops every publish, so the link never sends anything to
    // a broker in these tests.
    class NoBroker final : public DownlinkPublisher {
      public:
        bool IsLoggedIn() const override { return false; }
        void Publish(std::string_view, std::string_view) override {}
    };

    // Passes &link_ as the server and no onMessage, so arriving messages go through the link into
    // routed_, and received_ stays empty.
    ConnectionControl& FormatControl() {
        if (!control_) {
            control_ = std::make_unique<ConnectionControl>(ConnectionControl::Context{
                .settings = settings_,
                .view = view_,
                .secrets = secrets_,
                .dataFolder = dir_.Path(),
                .onMessage = {},
                .wake = {},
                .server = &link_,
            });
        }
        return *control_;
    }

    NoBroker broker;
    LinkSinks sinks;
    ManualClock clock;
    DefaultRandom random{1};
    std::vector<Received> routed_;
    // Declared after the members it is built from and after routed_, which its callback writes to.
    NetworkServerLink link_{{broker, sinks, clock, random, dir_.Path(),
                             [this](std::string_view topic, std::string_view payload) {
                                 routed_.push_back({std::string(topic), std::string(payload)});
                             }}};
};

TEST_F(ConnectionFormatTest, TtsSubscribesItsTopicsOverMqtt311AndTranslatesWhatArrives) {
    StartBroker();
    Write(settings_, settings::kNetworkServer, "tts");
    // A TTS application ID; it appears as written in the v3 topics and in the routed legacy topic.
    Write(settings_, settings::kApplicationId, "lamps@ttn");
    FormatControl().Connect();
    ASSERT_TRUE(WaitForLine("Успешная подписка: v3/lamps@ttn/devices/+/down/failed")) << Dump();
    EXPECT_EQ(view_.StartingWith("Подписка: "),
              (std::vector<std::string>{"Подписка: v3/lamps@ttn/devices/+/up",
                                        "Подписка: v3/lamps@ttn/devices/+/join",
                                        "Подписка: v3/lamps@ttn/devices/+/down/ack",
                                        "Подписка: v3/lamps@ttn/devices/+/down/nack",
                                        "Подписка: v3/lamps@ttn/devices/+/down/failed"}));
    // The TTS format connects with MQTT 3.1.1.
    EXPECT_EQ(FormatControl().Worker()->Client().Protocol(), MqttProtocol::V311);

    // A TTS join message; the link rewrites it to the legacy join topic for the device's dev_eui,
    // with a payload that carries only the devEUI.
    Publish("v3/lamps@ttn/devices/lamp-1/join",
            R"({"end_device_ids":{"device_id":"lamp-1","dev_eui":"0102030400003039"},)"
            R"("join_accept":{"session_key_id":"AXZSGQjpvsSqVrsvl/R6hQ=="}})");
    ASSERT_TRUE(WaitUntil([&] { return !routed_.empty(); })) << Dump();
    EXPECT_EQ(routed_[0], (Received{"application/lamps@ttn/device/0102030400003039/join",
                                    R"({"devEUI":"0102030400003039"})"}));
    EXPECT_TRUE(received_.empty()) << "the link takes every message";
}

// No network server is written, so the legacy format applies: MQTT 3.1, the device topics, and
// uplinks routed with their topic and payload unchanged.
TEST_F(ConnectionFormatTest, LegacyStaysOnMqtt31AndItsOwnTopics) {
    StartBroker();
    FormatControl().Connect();
    ASSERT_TRUE(WaitForLine("Успешная подписка: " + std::string(kLastDeviceTopic))) << Dump();
    EXPECT_EQ(FormatControl().Worker()->Client().Protocol(), MqttProtocol::V31);
    Publish(kUplinkTopic, kUplinkPayload);
    ASSERT_TRUE(WaitUntil([&] { return !routed_.empty(); })) << Dump();
    EXPECT_EQ(routed_[0], (Received{std::string(kUplinkTopic), std::string(kUplinkPayload)}));
}

}  // namespace
}  // namespace nocturna
