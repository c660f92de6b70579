#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/MessageRouter.h"
#include "device/ModeSets.h"
#include "device/UplinkDecoder.h"
#include "jobs/BusTaskList.h"
#include "jobs/ScheduleStorage.h"
#include "sim/SimulatedUnit.h"
#include "storage/Cp1251.h"
#include "storage/ManualClock.h"
#include "storage/TextCodecs.h"
#include "support/LinkFakes.h"
#include "support/TempDir.h"

namespace nocturna::testing {

// What every job panel was told, kept after the panel itself is gone.
class RecordingJobArea final : public JobArea {
  public:
    struct PanelLog {
        std::string header;
        std::vector<std::string> statuses;
        std::vector<JobState> icons;
        std::string hint;
        bool alive = true;

        const std::string& Status() const {
            static const std::string none;
            return statuses.empty() ? none : statuses.back();
        }
    };

    std::unique_ptr<JobPanel> CreatePanel(BUS_TASK&) override {
        panels.emplace_back();
        return std::make_unique<Panel>(panels.back(), panels.size() - 1);
    }
    void Restack(std::span<JobPanel* const> order) override {
        std::vector<std::size_t> indexes;
        for (JobPanel* panel : order) {
            indexes.push_back(static_cast<Panel*>(panel)->index);
        }
        restacks.push_back(std::move(indexes));
    }

    std::deque<PanelLog> panels;  // in creation order
    std::vector<std::vector<std::size_t>> restacks;

  private:
    class Panel final : public JobPanel {
      public:
        Panel(PanelLog& log, std::size_t panelIndex) : index(panelIndex), log_(log) {}
        ~Panel() override { log_.alive = false; }
        void SetHeader(std::string_view text) override { log_.header = text; }
        void SetStatus(std::string_view text) override { log_.statuses.emplace_back(text); }
        void SetIcon(JobState state) override { log_.icons.push_back(state); }
        void SetHint(std::string_view text) override { log_.hint = text; }

        const std::size_t index;

      private:
        PanelLog& log_;
    };
};

class RecordingEditors final : public ScheduleEditors {
  public:
    void RefreshRow(const BUS_LORA& unit, int day) override {
        rows.emplace_back(unit.SerialNumber(), day);
    }
    void RefreshAll(const BUS_LORA& unit) override { whole.push_back(unit.SerialNumber()); }

    std::vector<std::pair<std::uint32_t, int>> rows;
    std::vector<std::uint32_t> whole;
};

// The broker as the console sees it. With `loopback` set, every publication is delivered to
// its simulated unit at once, inside the publishing call, as if the answer came back before
// the sender returned; tests use it to show the queue survives answers arriving mid-walk.
class LoopbackPublisher final : public DownlinkPublisher {
  public:
    bool IsLoggedIn() const override { return loggedIn; }
    void Publish(std::string_view topic, std::string_view payload) override {
        published.emplace_back(topic, payload);
        if (loopback) {
            loopback();
        }
    }

    bool loggedIn = true;
    std::function<void()> loopback;
    std::vector<std::pair<std::string, std::string>> published;  // topic, wire JSON
};

struct Downlink {
    std::string devEuiText;
    std::vector<std::uint8_t> payload;
    std::string reference;  // UTF-8
};

// The console's device link and job queue as the main window wires them, a clock that
// moves only when told, and simulated units behind a fake broker. Downlinks go out through
// the real command sender into the tx JSON; the units' answers come back as rx JSON
// through the real router and decoder.
class JobFixture : public ::testing::Test {
  protected:
    static constexpr char kUnitText[] = "0102030400003039";       // serial 12345
    static constexpr char kOtherUnitText[] = "0102030400003a98";  // serial 15000
    static constexpr std::uint64_t kTimerMs = 100;                // the main window's job timer

    JobFixture() {
        clock.SetTick(5000);
        clock.SetUtcSeconds(1700000000);
    }

    static DevEui Eui(std::string_view text) { return DevEuiFromText(text); }

    // A unit behind the broker; its own report is its first uplink, so it is registered.
    SimulatedUnit& AddUnit(const std::string& devEuiText, SimulatedUnitSettings unitSettings = {}) {
        auto& unit = units[devEuiText];
        unit = std::make_unique<SimulatedUnit>(unitSettings);
        Uplink(devEuiText, unit->Report());
        return *unit;
    }

    BUS_LORA& Record(std::string_view devEuiText = kUnitText) {
        BUS_LORA* record = registry.FindByDevEUI(Eui(devEuiText));
        EXPECT_NE(record, nullptr);
        return *record;
    }

    void Uplink(std::string_view devEuiText, std::span<const std::uint8_t> payload) {
        const std::string json =
            R"({"applicationID":"1","applicationName":"lamps","devEUI":")" +
            std::string(devEuiText) +
            R"(","rxInfo":[{"gatewayID":"0080000000a00001","rssi":-70,"loRaSNR":6.5}],)"
            R"("txInfo":{"frequency":868100000,"dr":)" +
            std::to_string(dataRate) + R"(},"adr":true,"fCnt":7,"fPort":2,"data":")" +
            Base64Encode(payload) + R"("})";
        router.RouteMessage("application/1/device/" + std::string(devEuiText) + "/rx", json);
    }

    static Downlink Decode(const std::pair<std::string, std::string>& message) {
        const auto& [topic, wire] = message;
        const std::string json = Cp1251ToUtf8(wire);
        const std::size_t unitAt = topic.find("/device/") + 8;
        return Downlink{topic.substr(unitAt, topic.find('/', unitAt) - unitAt),
                        Base64Decode(Member(json, "\"data\": \"")),
                        Member(json, "\"reference\":\"")};
    }

    std::vector<Downlink> Downlinks() const {
        std::vector<Downlink> all;
        for (const auto& message : publisher.published) {
            all.push_back(Decode(message));
        }
        return all;
    }

    // Hands the oldest downlink not yet delivered to its unit and the answers back to the
    // console; false when there is none.
    bool DeliverNext() {
        if (delivered_ >= publisher.published.size()) {
            return false;
        }
        const Downlink downlink = Decode(publisher.published[delivered_++]);
        const auto unit = units.find(downlink.devEuiText);
        if (unit != units.end()) {
            for (const auto& answer : unit->second->Receive(downlink.payload)) {
                Uplink(downlink.devEuiText, answer);
            }
        }
        return true;
    }
    // The oldest undelivered downlink is lost on the way.
    void DropNext() {
        if (delivered_ < publisher.published.size()) {
            ++delivered_;
        }
    }
    // Delivers until nothing more is sent. A console and a unit that keep talking without
    // end are a fault, not a long test.
    void Exchange() {
        constexpr int kMaxExchange = 100000;
        for (int delivered = 0; DeliverNext(); ++delivered) {
            if (delivered == kMaxExchange) {
                ADD_FAILURE() << "the exchange never settles";
                return;
            }
        }
    }

    // Runs the job timer and the message exchange until `done` or the time limit.
    bool RunUntil(const std::function<bool()>& done, std::uint64_t limitMs) {
        for (std::uint64_t elapsed = 0; elapsed <= limitMs; elapsed += kTimerMs) {
            tasks.Process();
            Exchange();
            if (done()) {
                return true;
            }
            clock.Advance(kTimerMs);
        }
        return false;
    }

    // The timer step without any unit answering.
    void ProcessAt(std::uint64_t tickMs) {
        clock.SetTick(tickMs);
        tasks.Process();
    }

    TempDir dir;
    ManualClock clock;
    ScriptedRandom random;
    LoopbackPublisher publisher;
    LinkSinks sinks;
    LinkSettings settings;
    TFastIniFile store{dir / "Kandela.ini"};
    BUS_SET_MODE_LIST modeSets;
    BUS_LORA_LIST registry;
    CommandSender commands{CommandSender::Context{publisher, sinks, settings, store, clock, random,
                                                  modeSets, dir.Path()}};
    RecordingJobArea area;
    BUS_TASK_LIST tasks{BUS_TASK_LIST::Context{registry, commands, clock, store, &area}};
    RecordingEditors editors;
    ScheduleStorage schedules{tasks, &editors};
    UplinkDecoder decoder{UplinkDecoder::Context{registry, sinks, settings, commands, clock, &tasks,
                                                 &schedules, '.'}};
    MessageRouter router{MessageRouter::Context{registry, decoder, sinks, settings, commands,
                                                modeSets, clock, dir.Path(), &tasks, nullptr}};
    std::map<std::string, std::unique_ptr<SimulatedUnit>> units;
    int dataRate = 5;

  private:
    static std::string Member(const std::string& json, std::string_view opening) {
        const std::size_t start = json.find(opening);
        if (start == std::string::npos) {
            return {};
        }
        const std::size_t from = start + opening.size();
        return json.substr(from, json.find('"', from) - from);
    }

    std::size_t delivered_ = 0;
};

}  // namespace nocturna::testing
