/*
 * Provides the shared fixture for the device-link tests. It holds a fake publisher, recording
 * sinks and jobs, an INI store, a mode-set list in a temporary directory and a unit registry, all
 * wired into a CommandSender, an UplinkDecoder and a MessageRouter. Tests feed topics and payloads
 * into router, then inspect what the recorders, the publisher and the registry received. Helpers
 * build rx JSON in the network server's layout and decode the payloads the fake publisher got.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "device/MessageRouter.h"
#include "device/ModeSets.h"
#include "device/UplinkDecoder.h"
#include "jobs/ScheduleStorage.h"
#include "storage/Cp1251.h"
#include "storage/ManualClock.h"
#include "storage/TextCodecs.h"
#include "support/LinkFakes.h"
#include "support/TempDir.h"

namespace nocturna::testing {

// The device link wired the way the main window wires it, with recording windows, a fake
// broker connection and a clock that stands still unless moved.
class LinkFixture : public ::testing::Test {
  protected:
    static constexpr std::int64_t kUtcNow = 1700000000;
    // A bias of -180 minutes puts local time three hours ahead of UTC, which gives kPcLocalNow =
    // 1700000000 + 10800.
    static constexpr int kMoscowBias = -180;  // UTC = local + bias
    static constexpr LocalSeconds kPcLocalNow = kUtcNow + 3 * 3600;
    static constexpr char kDevEuiText[] = "0102030400003039";  // serial 12345

    // The clock is pinned to these values so that stamps the code writes, such as
    // 03.05.2024;14.07.09.0031 in the join log, can be compared exactly.
    LinkFixture() {
        clock.SetUtcSeconds(kUtcNow);
        clock.SetStandardBiasMinutes(kMoscowBias);
        clock.SetTick(5000);
        clock.SetLocal(LocalDateTime{2024, 5, 3, 14, 7, 9, 31});
        // Keeps every line the registry logs so tests can check them with Logged().
        registry.SetLogCallback([this](std::string_view line) { logLines.emplace_back(line); });
    }

    // An rx message as the network server writes it.
    static std::string RxJson(std::string_view devEuiText, std::string_view base64,
                              int gateways = 1) {
        std::string json = R"({"applicationID":"1","applicationName":"lamps","deviceName":"bus",)"
                           R"("devEUI":")" +
                           std::string(devEuiText) + R"(","rxInfo":[)";
        // Gateway i gets rssi -(60+10i) and SNR (7-5i).5, so two gateways give -60/-70 and
        // 7.5/2.5. Its ID ends in 10+i.
        for (int i = 0; i < gateways; ++i) {
            json += std::string(i ? "," : "") + R"({"gatewayID":"00800000a00009)" +
                    std::to_string(10 + i) + R"(","name":"gw","rssi":-)" +
                    std::to_string(60 + 10 * i) + R"(,"loRaSNR":)" + std::to_string(7 - 5 * i) +
                    ".5}";
        }
        json += R"(],"txInfo":{"frequency":868100000,"dr":5},"adr":true,"fCnt":42,"fPort":2,)"
                R"("data":")" +
                std::string(base64) + R"("})";
        return json;
    }

    static std::string Payload(std::vector<std::uint8_t> bytes) { return Base64Encode(bytes); }

    // The payloads published so far, decoded from the tx JSON on the wire.
    std::vector<std::vector<std::uint8_t>> SentPayloads() const {
        std::vector<std::vector<std::uint8_t>> payloads;
        for (const auto& [topic, json] : publisher.published) {
            // 9 is the length of "data": " including its space, the layout of the tx JSON. The
            // payload runs to the next quote and is Base64-decoded.
            const auto start = json.find("\"data\": \"") + 9;
            payloads.push_back(Base64Decode(json.substr(start, json.find('"', start) - start)));
        }
        return payloads;
    }

    bool Logged(std::string_view line) const {
        return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
    }
    bool Debugged(std::string_view line) const {
        return std::find(recorder.debugLines.begin(), recorder.debugLines.end(), line) !=
               recorder.debugLines.end();
    }

    // Members are built in declaration order, so each one must come after everything it refers to.
    // store needs dir, sinks needs recorder, commands needs store and settings, the decoder needs
    // commands and the router needs the decoder. Reordering them would pass references to objects
    // not yet built.
    TempDir dir;
    ManualClock clock;
    ScriptedRandom random;
    FakePublisher publisher;
    RecordingSinks recorder;
    RecordingJobs jobs;
    LinkSinks sinks = recorder.All();
    LinkSettings settings;
    TFastIniFile store{dir / "Kandela.ini"};
    BUS_SET_MODE_LIST modeSets;
    BUS_LORA_LIST registry;
    std::vector<std::string> logLines;
    ScheduleStorage scheduleStore{jobs};
    CommandSender commands{CommandSender::Context{publisher, sinks, settings, store, clock, random,
                                                  modeSets, dir.Path()}};
    // '.' is the decimal separator this decoder uses for shown values. MessageRouterTest builds a
    // second decoder with ','.
    UplinkDecoder decoder{UplinkDecoder::Context{registry, sinks, settings, commands, clock, &jobs,
                                                 &scheduleStore, '.'}};
    // The station callback is null here, so tests that route station topics build their own
    // router.
    MessageRouter router{MessageRouter::Context{registry, decoder, sinks, settings, commands,
                                                modeSets, clock, dir.Path(), &jobs, nullptr}};
};

}  // namespace nocturna::testing
