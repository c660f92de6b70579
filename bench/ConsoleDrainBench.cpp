// The real console under a burst: the nocturna executable, offscreen, with its main window,
// debug panel, program log and the received-topics log on, subscribed to a private
// Mosquitto; 100,000 uplinks of 1,000 units are published as one burst. mosquitto_sub
// takes the same burst first, as the yardstick. The console's program log proves that
// every message was routed: it holds one "topic:" line per message received.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchTraffic.h"
#include "storage/Cp1251.h"
#include "storage/IniFile.h"
#include "support/ConsoleProcess.h"
#include "support/MosquittoBroker.h"

namespace {

using namespace nocturna;
using namespace nocturna::bench;

constexpr int kDefaultMessages = 100000;
constexpr std::uint32_t kUnits = 1000;
constexpr auto kNoProgressLimit = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr char kTopicLine[] = "topic: application/1/device/";

// Counts lines of the program log as it grows, reading only what is new.
class LogWatcher {
  public:
    explicit LogWatcher(std::filesystem::path file) : file_(std::move(file)) {}

    // Occurrences of the text so far.
    int Count(const std::string& text) {
        std::ifstream in(file_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keep an unfinished last line for the next read.
        const std::size_t lineEnd = chunk.rfind('\n');
        if (lineEnd == std::string::npos) {
            return count_[text];
        }
        chunk.resize(lineEnd + 1);
        offset_ += chunk.size();
        for (auto& [each, count] : count_) {
            for (std::size_t at = chunk.find(each); at != std::string::npos;
                 at = chunk.find(each, at + each.size())) {
                ++count;
            }
        }
        if (!count_.contains(text)) {
            count_[text] = 0;
        }
        return count_[text];
    }

    void Watch(const std::string& text) { count_[text] = 0; }

  private:
    std::filesystem::path file_;
    std::size_t offset_ = 0;
    std::map<std::string, int> count_;
};

// Waits until the count reaches `target` or stops growing; the time of the last growth.
Steady::time_point WaitForCount(LogWatcher& log, const std::string& text, int target) {
    int seen = log.Count(text);
    Steady::time_point lastGrowth = Steady::now();
    while (seen < target && Steady::now() - lastGrowth < kNoProgressLimit) {
        std::this_thread::sleep_for(kPoll);
        const int now = log.Count(text);
        if (now != seen) {
            seen = now;
            lastGrowth = Steady::now();
        }
    }
    return lastGrowth;
}

}  // namespace

int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : kDefaultMessages;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("nocturna-console-drain-" + std::to_string(::getpid()));
    testing::MosquittoBroker broker(
        folder / "broker",
        testing::MosquittoBroker::Options{{}, {"max_queued_messages 0", "max_queued_bytes 0"}});
    if (!broker.Start()) {
        std::fprintf(stderr, "console-drain: mosquitto did not start\n");
        return 1;
    }
    const std::string burst = Burst(messages, kUnits);

    // The yardstick.
    const pid_t subscriber = StartSubscriber(broker.Port(), messages, "mqttv311");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let it subscribe
    const auto subscriberStart = Steady::now();
    SendBurst(broker.Port(), burst);
    const bool subscriberGotAll = EndedWell(subscriber);
    const double subscriberSeconds =
        std::chrono::duration<double>(Steady::now() - subscriberStart).count();

    // The console, with everything an operator may switch on to watch the traffic.
    const auto data = folder / "data";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(folder / "home");
    {
        TFastIniFile settings(data / "Kandela.ini");
        settings.WriteString("SETUP", "Server", "127.0.0.1");
        settings.WriteString("SETUP", "Port", std::to_string(broker.Port()));
        settings.WriteString("SETUP", "ApplicationID", "1");
        settings.WriteBool("SETUP", "Log", true);
        settings.WriteBool("SETUP", "DebugPanel", true);
        settings.WriteBool("Name", "LogTopics", true);
    }
    LogWatcher log(data / "Nocturna.log");
    const std::string registered = Utf8ToCp1251("Успешная регистрация на MQTT сервере");
    const std::string subscribed = Utf8ToCp1251("Успешная подписка: application/1/device/+/error");
    log.Watch(registered);
    log.Watch(kTopicLine);
    testing::ConsoleProcess console;
    if (!console.Start(NOCTURNA_BINARY, data, folder / "home")) {
        std::fprintf(stderr, "console-drain: the console did not start\n");
        return 1;
    }
    WaitForCount(log, subscribed, 1);
    const auto consoleStart = Steady::now();
    SendBurst(broker.Port(), burst);
    const auto last = WaitForCount(log, kTopicLine, messages);
    const int received = log.Count(kTopicLine);
    const int registrations = log.Count(registered);
    console.Terminate();
    std::filesystem::remove_all(folder);

    const double consoleSeconds = std::chrono::duration<double>(last - consoleStart).count();
    std::printf(
        "console-drain: messages=%d seconds=%.2f mosquitto_sub_seconds=%.2f ratio=%.2f lost=%d\n",
        messages, consoleSeconds, subscriberGotAll ? subscriberSeconds : 0.0,
        subscriberGotAll ? subscriberSeconds / consoleSeconds : 0.0, messages - received);
    std::printf("console-drain-session: registrations=%d\n", registrations);
    return received == messages && registrations == 1 ? 0 : 1;
}
