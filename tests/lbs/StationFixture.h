#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lbs/LoraBaseStationList.h"
#include "lbs/StationPublisher.h"
#include "storage/IniFile.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"

namespace nocturna::testing {

// Keeps every publication in order.
class RecordingPublisher final : public StationPublisher {
  public:
    void Publish(std::string_view topic, std::string_view text) override {
        sent.emplace_back(topic, text);
    }
    std::vector<std::pair<std::string, std::string>> sent;
};

// A registry over a private data folder and settings file, with a clock three hours ahead
// of UTC and no site profile unless a test installs one.
class StationFixture : public ::testing::Test {
  protected:
    static constexpr int kMoscowBias = -180;  // UTC minus local standard time, minutes
    static constexpr std::string_view kId = "0102030405A6B7C8";
    static constexpr std::string_view kIdText = "0102030405a6b7c8";

    StationFixture() { clock.SetStandardBiasMinutes(kMoscowBias); }

    LORA_BASE_STATION_LIST& Stations() {
        if (!stations_) {
            stations_ = std::make_unique<LORA_BASE_STATION_LIST>(
                LORA_BASE_STATION_LIST::Context{dir.Path(), &settings, profile.get(), clock});
        }
        return *stations_;
    }

    LORA_BASE_STATION* Parse(std::string_view topic, std::string_view payload) {
        return Stations().ParseMessage(topic, payload);
    }

    // "lbs/" + kId + "/" + rest.
    static std::string Topic(std::string_view rest) {
        return "lbs/" + std::string(kId) + "/" + std::string(rest);
    }

    TempDir dir;
    ManualClock clock;
    TFastIniFile settings{dir / "Kandela.ini"};
    std::unique_ptr<LIMITATIONS> profile;

  private:
    std::unique_ptr<LORA_BASE_STATION_LIST> stations_;
};

}  // namespace nocturna::testing
