// Feeds arbitrary base-station topics and payloads through the station registry as the
// router hands them on, with the windows' readers behind it: the station window, the
// schedule window waiting for a relay's schedule list (which it reads, stores in the
// station's file and reloads), and the map. The relay automation runs once a second of
// the clock, which each input moves.
//
// The first input byte picks the shape of the topic: the bytes up to a line break as the
// whole topic, or one of the tree's leaves under "lbs/" with the fuzzed ID, item and value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzFolder.h"
#include "lbs/LbsTopics.h"
#include "lbs/LoraBaseStationList.h"
#include "lbs/RelayAutomation.h"
#include "lbs/RelayScheduleFile.h"
#include "lbs/ScheduleList.h"
#include "lbs/StationRouting.h"
#include "storage/IniFile.h"
#include "storage/ManualClock.h"

namespace {

using namespace nocturna;

constexpr std::array<std::string_view, 10> kLeaves = {
    "QLT",       "do/1/STT",    "do/3/QLT",   "di/2/STT", "di/1/QLT",
    "em/SN1/UA", "em/SN2/COSS", "em/SN1/QLT", "do/2/SHD", "do/1/MOD"};
constexpr std::uint64_t kClockStepUnitMs = 250;
// A small registry keeps the leak check after each input cheap, and reaches the cap often.
constexpr std::int32_t kStationCap = 60;

class Publisher final : public StationPublisher {
  public:
    void Publish(std::string_view topic, std::string_view text) override {
        bytes += topic.size() + text.size();
    }
    std::size_t bytes = 0;
};

// The open windows: they read what the station window, the schedule window and the map do.
class Windows final : public StationWindowSink, public ScheduleReplySink, public StationMapSink {
  public:
    explicit Windows(LORA_BASE_STATION_LIST& stations, std::filesystem::path folder)
        : stations_(stations), folder_(std::move(folder)) {}

    void StationChanged(LORA_BASE_STATION& station) override {
        last = &station;
        bytes += station.IdText().size() + StationNumber(station.id);
        for (const LBS_METER& meter : station.meters) {
            bytes += meter.Name().size() + (meter.values[0].value > 0.0);
        }
    }
    std::string_view ExpectedTopic() const override { return expected; }
    void HandleReply(std::string_view payload) override {
        const RelaySchedule schedule = ReadScheduleList(payload);
        bytes += BuildScheduleList(schedule).size();
        if (last != nullptr &&
            SaveRelaySchedule(RelayScheduleFilePath(folder_, last->id, 2), schedule)) {
            stations_.ReloadRelaySchedule(*last, 2);
        }
    }
    void StationState(std::string_view upperIdText, bool onLine) override {
        bytes += upperIdText.size() + onLine + stations_.IsOnLine(upperIdText);
    }

    std::string expected;
    LORA_BASE_STATION* last = nullptr;
    std::size_t bytes = 0;

  private:
    LORA_BASE_STATION_LIST& stations_;
    std::filesystem::path folder_;
};

struct Site {
    Site() {
        clock.SetStandardBiasMinutes(-180);
        clock.SetTick(1);
        sinks = {&windows, &windows, &windows};
        stations.SetLogCallback([this](std::string_view line) { windows.bytes += line.size(); });
    }

    const std::filesystem::path folder = fuzz::FuzzFolder("station");
    ManualClock clock;
    TFastIniFile settings{folder / "Kandela.ini"};
    const bool capped = [this] {
        settings.WriteInteger("SETUP", "LbsMaxStations", kStationCap);
        return true;
    }();
    LORA_BASE_STATION_LIST stations{{folder, &settings, nullptr, clock}};
    Windows windows{stations, folder};
    StationSinks sinks;
    StationRouting routing{stations, sinks};
    Publisher publisher;
    RelayAutomation automation{stations, publisher, clock};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Site site;
    if (size == 0) {
        return 0;
    }
    const std::uint8_t shape = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = text.find('\n');
    const std::string_view head = text.substr(0, split);
    const std::string_view payload =
        split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    std::string topic;
    if ((shape & 0x80) != 0) {
        topic = std::string(head);
    } else {
        topic = "lbs/" + std::string(head.substr(0, 20)) + "/" +
                std::string(kLeaves[shape % kLeaves.size()]);
    }
    site.windows.expected = (shape & 0x40) != 0 ? topic : std::string();
    site.routing.HandleMessage(topic, payload);

    // Every relay of the touched station under the schedule, now and then.
    if (site.windows.last != nullptr && (shape & 0x20) != 0) {
        site.stations.SetBySchedule(*site.windows.last, 1 + shape % 3, (shape & 0x10) != 0);
    }
    site.clock.Advance(kClockStepUnitMs * (shape & 0x0F));
    const std::uint64_t second = site.clock.TickMs() / 1000;
    site.clock.SetLocal(
        LocalDateTime{2024, 1 + static_cast<int>(second % 12), 1 + static_cast<int>(second % 28),
                      static_cast<int>(second / 60 % 24), static_cast<int>(second % 60), 0, 0});
    site.automation.Tick();
    if ((shape & 0x3F) == 0x3F) {
        site.stations.Sort();
    }
    return 0;
}
