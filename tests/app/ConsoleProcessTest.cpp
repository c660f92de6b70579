// The nocturna executable end to end: started offscreen on a private data folder against a
// private Mosquitto, it takes uplinks a test client publishes, corrects a unit's clock that
// is 12 s ahead, and on SIGTERM writes its settings, the units' schedules and join.csv.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "storage/Clock.h"
#include "storage/Cp1251.h"
#include "storage/IniFile.h"
#include "storage/TextCodecs.h"
#include "support/ConsoleProcess.h"
#include "support/LoopbackListener.h"
#include "support/MosquittoBroker.h"
#include "support/TempDir.h"
#include "transport/MqttClient.h"

extern char** environ;

using namespace nocturna;
using nocturna::testing::ConsoleProcess;
using nocturna::testing::DevEuiOf;
using nocturna::testing::LoopbackListener;
using nocturna::testing::MosquittoBroker;
using nocturna::testing::ReadBytes;
using nocturna::testing::RxJson;
using nocturna::testing::RxTopic;
using nocturna::testing::TempDir;

namespace {

using Steady = std::chrono::steady_clock;
// How long the test waits for anything before it gives up; not a measure of speed.
constexpr auto kPatience = std::chrono::seconds(30);

// Polls every 20 ms for up to kPatience. It does not pump the MQTT client, so it suits conditions
// on files and other threads.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = Steady::now() + kPatience;
    while (!condition()) {
        if (Steady::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A test client of the broker: publishes, and records what its subscriptions deliver.
class TestClient {
  public:
    // Opens the socket and polls WaitOpen(1) up to 5000 times. It then sends the MQTT login and
    // pumps packets until the client reports connected.
    bool Connect(std::uint16_t port) {
        client_.SetServer("127.0.0.1", port);
        if (!client_.Open()) {
            return false;
        }
        bool open = false;
        for (int waited = 0; !open && waited < 5000; ++waited) {
            open = client_.WaitOpen(1);
        }
        return open && client_.Connect("nocturna-console-test", {}, {}) &&
               Until([this] { return client_.State() == kMqttConnected; });
    }
    // Sends the string's bytes unchanged as the payload.
    bool Publish(const std::string& topic, const std::string& payload) {
        return client_.Publish(
            topic, {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()});
    }
    // Subscribes, then waits until a probe on probeTopic comes back through it.
    bool Subscribe(const std::string& filter, const std::string& probeTopic) {
        // The probe topic matches the filter, so the probe coming back proves the broker has the
        // subscription in place.
        return client_.Subscribe(filter) && Publish(probeTopic, "probe") &&
               Until([&] { return Find(probeTopic).has_value(); });
    }
    // Returns the first message recorded for the topic; later ones on the same topic are not seen.
    std::optional<std::string> Find(const std::string& topic) const {
        for (const auto& [each, payload] : messages_) {
            if (each == topic) {
                return payload;
            }
        }
        return std::nullopt;
    }
    // Each turn gives the client one Process step and records any message it produced. A failed
    // Process ends the wait with false, as does the deadline.
    bool Until(const std::function<bool()>& condition) {
        const auto deadline = Steady::now() + kPatience;
        while (!condition()) {
            if (Steady::now() > deadline || !client_.Process(*message_)) {
                return false;
            }
            if (message_->length > 0) {
                messages_.emplace_back(message_->Topic(), message_->Payload());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

  private:
    MQTTClient client_;
    // One message buffer reused by every Process call.
    std::unique_ptr<MQTT_MESSAGE> message_ = std::make_unique<MQTT_MESSAGE>();
    std::vector<std::pair<std::string, std::string>> messages_;
};

// A clock report (item 0x0C) that puts the unit `drift` seconds ahead of this machine.
std::vector<std::uint8_t> ClockReport(std::int64_t drift) {
    // Works out this machine's local standard time as UTC minus the standard bias, then adds the
    // drift. For drift 12 the unit reports local time + 12.
    Clock& clock = DefaultClock();
    const auto local = clock.UtcSeconds() - std::int64_t{clock.StandardBiasMinutes()} * 60;
    const auto unitTime = static_cast<std::uint32_t>(local + drift);
    // The 32-bit unit time goes into the last four bytes, least significant byte first.
    return {0x00,
            95,
            0x01,
            0x00,
            0x0C,
            static_cast<std::uint8_t>(unitTime),
            static_cast<std::uint8_t>(unitTime >> 8),
            static_cast<std::uint8_t>(unitTime >> 16),
            static_cast<std::uint8_t>(unitTime >> 24)};
}

// The base64 text of "data" in a tx request.
std::string TxData(const std::string& json) {
    // Finds the "data" key, the colon after it and the opening quote, then takes the text up to
    // the next quote. It returns empty when the key or quote is not found.
    const std::size_t key = json.find("\"data\"");
    const std::size_t open = json.find('"', json.find(':', key) + 1);
    if (key == std::string::npos || open == std::string::npos) {
        return {};
    }
    return json.substr(open + 1, json.find('"', open + 1) - open - 1);
}

// The needle is converted from UTF-8 to CP1251 and then searched for in the file's raw bytes.
bool FileHas(const std::filesystem::path& file, std::string_view utf8) {
    return ReadBytes(file).find(Utf8ToCp1251(utf8)) != std::string::npos;
}

// A broker stand-in that accepts the console's login and then sends the start of a
// PUBLISH whose rest never comes.
class StallingBroker {
  public:
    // The thread starts in the constructor; it is declared last so the listener is built before
    // Run uses it.
    StallingBroker() : thread_([this] { Run(); }) {}
    ~StallingBroker() {
        // Waits for Run to end, which can take up to its 30 s timeouts, before closing the
        // accepted socket.
        thread_.join();
        ::close(connection_);
    }
    StallingBroker(const StallingBroker&) = delete;
    StallingBroker& operator=(const StallingBroker&) = delete;

    std::uint16_t Port() const { return listener_.Port(); }
    bool Stalled() const { return stalled_; }

  private:
    void Run() {
        // Waits up to 30 s for the console to connect.
        connection_ = listener_.Accept(30000);
        if (connection_ < 0) {
            return;
        }
        char chunk[4096];
        pollfd input{connection_, POLLIN, 0};
        // The CONNECT, answered; then the subscriptions, answered by the stalled packet.
        if (::poll(&input, 1, 30000) != 1 || ::recv(connection_, chunk, sizeof chunk, 0) <= 0) {
            return;
        }
        // An MQTT CONNACK with return code 0, accepting the login.
        const char connack[] = {0x20, 0x02, 0x00, 0x00};
        ::send(connection_, connack, sizeof connack, MSG_NOSIGNAL);
        if (::poll(&input, 1, 30000) != 1 || ::recv(connection_, chunk, sizeof chunk, 0) <= 0) {
            return;
        }
        // A PUBLISH header that declares 127 remaining bytes but sends only 5 (topic length 3 and
        // "abc"). The console is left waiting for 122 bytes that never come.
        const char partial[] = {0x30, 0x7F, 0x00, 0x03, 'a', 'b', 'c'};
        ::send(connection_, partial, sizeof partial, MSG_NOSIGNAL);
        // Set only after the partial packet has been sent, so the test knows the console is inside
        // the packet.
        stalled_ = true;
    }

    LoopbackListener listener_;
    int connection_ = -1;
    std::atomic<bool> stalled_{false};
    std::thread thread_;
};

}  // namespace

class ConsoleProcessTest : public QObject {
    Q_OBJECT

  private slots:
    void receivesUplinksCorrectsAClockAndClosesOnSigterm() {
        if (!MosquittoBroker::Available()) {
            // The test needs a real Mosquitto binary to run its private broker.
            QSKIP("Mosquitto is not installed");
        }
        TempDir dir;
        MosquittoBroker broker(dir / "broker");
        QVERIFY(broker.Start());
        const auto data = dir / "site";
        std::filesystem::create_directories(data);
        {
            // Kept in its own block so the settings object is gone before the console starts and
            // reads the file.
            TFastIniFile settings(data / "Kandela.ini");
            settings.WriteString("SETUP", "Server", "127.0.0.1");
            settings.WriteString("SETUP", "Port", std::to_string(broker.Port()));
            settings.WriteString("SETUP", "ApplicationID", "1");
            settings.WriteBool("SETUP", "Log", true);
        }
        TestClient client;
        QVERIFY(client.Connect(broker.Port()));
        // Subscribed before the console starts, so no tx request it publishes is missed.
        QVERIFY(client.Subscribe("application/1/device/+/tx", "application/1/device/probe/tx"));

        ConsoleProcess console;
        QVERIFY(console.Start(NOCTURNA_BINARY, data, dir.Path()));
        const auto log = data / "Nocturna.log";
        // The log line shows the console has finished subscribing. On timeout, the console's
        // output is printed.
        QVERIFY2(Eventually([&] {
                     return FileHas(log, "Успешная подписка: application/1/device/+/error");
                 }),
                 ReadBytes(dir / "console.out").c_str());

        const std::string ahead = DevEuiOf(12345);
        const std::string other = DevEuiOf(12346);
        // Unit 12346 sends a short uplink and a join, and unit 12345 reports a clock 12 s ahead.
        QVERIFY(client.Publish(RxTopic(other), RxJson(other, {0x00, 10, 0x02, 0x64})));
        QVERIFY(client.Publish(RxTopic(ahead), RxJson(ahead, ClockReport(12))));
        QVERIFY(client.Publish("application/1/device/" + other + "/join",
                               R"({"devEUI":")" + other + R"("})"));

        const std::string txTopic = "application/1/device/" + ahead + "/tx";
        QVERIFY(client.Until([&] { return client.Find(txTopic).has_value(); }));
        // Decodes the base64 payload of the console's tx request to the unit that is ahead.
        const auto command = Base64Decode(TxData(*client.Find(txTopic)));
        QVERIFY2(command.size() >= 5, client.Find(txTopic)->c_str());
        QCOMPARE(command[0], std::uint8_t{'C'});  // a correction, not a setting
        std::int32_t correction = 0;
        // Reads the four bytes after 'C' in this machine's byte order.
        std::memcpy(&correction, &command[1], sizeof correction);
        QVERIFY2(correction < 0, std::to_string(correction).c_str());  // the unit is ahead
        QVERIFY(Eventually([&] { return std::filesystem::exists(data / "join.csv"); }));

        // SIGTERM must end the console with exit status 0.
        QCOMPARE(console.Terminate(), std::optional<int>(0));
        QVERIFY(FileHas(log, "Завершение приложения"));
        const TFastIniFile saved(data / "Kandela.ini");
        // After the close, the settings file must hold the client id, the sync flag and the main
        // window's position.
        QVERIFY(saved.ReadString("SETUP", "ClientID", "").starts_with("Client_"));
        QCOMPARE(saved.ReadString("SETUP", "SyncTime", ""), std::string("1"));
        QVERIFY(saved.KeyExists("FormMainMQTT", "Left"));
        for (const std::string& devEui : {ahead, other}) {
            QVERIFY2(std::filesystem::exists(data / "Data" / (devEui + ".ini")), devEui.c_str());
        }
        // The join for 12346 leaves a line with its decimal serial, ended by CRLF.
        QVERIFY(ReadBytes(data / "join.csv").find(";12346;\r\n") != std::string::npos);
    }

    // Waiting for the rest of a packet (up to 15 s a byte) must not hold up the close.
    void sigtermEndsTheConsoleWhileAPacketStalls() {
        TempDir dir;
        // Listens at once; the console connects to its port.
        StallingBroker broker;
        const auto data = dir / "site";
        std::filesystem::create_directories(data);
        {
            TFastIniFile settings(data / "Kandela.ini");
            settings.WriteString("SETUP", "Server", "127.0.0.1");
            settings.WriteString("SETUP", "Port", std::to_string(broker.Port()));
        }
        ConsoleProcess console;
        QVERIFY(console.Start(NOCTURNA_BINARY, data, dir.Path()));
        QVERIFY(Eventually([&] { return broker.Stalled(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside the packet
        // Only the Terminate call is timed.
        const auto start = Steady::now();
        QCOMPARE(console.Terminate(), std::optional<int>(0));
        // Far below the 15 s a stalled byte may take: the wait noticed the stop.
        QVERIFY(Steady::now() - start < std::chrono::seconds(5));
        // The settings are still written despite the stalled packet.
        QVERIFY(FileHas(data / "Kandela.ini", "ClientID"));
    }

    // Settings written anywhere but the named folder would be lost to the next start.
    void dataFolderThatCannotBeMadeEndsWithAReason() {
        TempDir dir;
        // A regular file named "file" is made, so the data folder beneath it cannot be created.
        std::filesystem::create_directories(dir / "home");
        nocturna::testing::WriteBytes(dir / "file", "x");
        ConsoleProcess console;
        QVERIFY(console.Start(NOCTURNA_BINARY, dir / "file" / "data", dir / "home"));
        // Exit code 2 and a message in console.out, with no settings written to a fallback folder
        // under home.
        QCOMPARE(console.WaitForExit(), std::optional<int>(2));
        const std::string output = ReadBytes(dir / "home" / "console.out");
        QVERIFY2(output.find("cannot use the data folder") != std::string::npos, output.c_str());
        QVERIFY(!std::filesystem::exists(dir / "home" / "data" / "Kandela" / "Kandela.ini"));
    }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(ConsoleProcessTest)
#include "ConsoleProcessTest.moc"
