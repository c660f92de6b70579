#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "device/BusLoraList.h"
#include "map/MapItems.h"
#include "map/MapLink.h"
#include "map/MapObjects.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"

namespace nocturna::testing {

// A picture that records what the map asked of it. Its size follows what it shows: the
// default sizes for the built-in pictures, the set's size for a set image.
class RecordedPicture final : public MapPicture {
  public:
    explicit RecordedPicture(std::int64_t& zCounter) : z_(zCounter) {}

    MapPoint Position() const override { return position; }
    void SetPosition(MapPoint at) override { position = at; }
    MapSize Size() const override {
        if (shown.set != nullptr) {
            return setImageSize;
        }
        const bool unit =
            shown.builtin == BuiltinPicture::BusUnknown || shown.builtin == BuiltinPicture::BusOn ||
            shown.builtin == BuiltinPicture::BusOff || shown.builtin == BuiltinPicture::BusSelected;
        const int side = unit ? kUnitPictureSide : kStationPictureSide;
        return {side, side};
    }
    void Show(const PictureChoice& picture) override {
        shown = picture;
        ++shows;
    }
    void SetHint(std::string_view text) override { hint = text; }
    void BringToFront() override { z = ++z_; }

    MapPoint position;
    PictureChoice shown;
    std::string hint;
    std::int64_t z = 0;
    int shows = 0;
    MapSize setImageSize{32, 32};

  private:
    std::int64_t& z_;
};

class RecordedLinkView final : public MapLinkView {
  public:
    explicit RecordedLinkView(std::int64_t& zCounter) : z_(zCounter) {}
    void Changed() override { ++changes; }
    void BringToFront() override { z = ++z_; }

    int changes = 0;
    std::int64_t z = 0;

  private:
    std::int64_t& z_;
};

// Labels measure 6 pixels per character and 13 pixels high, a round stand-in for Arial 8.
class RecordingItems final : public MapItemFactory {
  public:
    static constexpr int kCharWidth = 6;
    static constexpr int kTextHeight = 13;

    std::unique_ptr<MapPicture> CreatePicture(const PictureChoice& picture) override {
        auto made = std::make_unique<RecordedPicture>(z);
        made->Show(picture);
        made->BringToFront();
        return made;
    }
    std::unique_ptr<MapLinkView> CreateLinkView(const TMapLink&) override {
        auto made = std::make_unique<RecordedLinkView>(z);
        made->BringToFront();
        views.push_back(made.get());
        return made;
    }
    MapSize TextSize(std::string_view text) const override {
        return {static_cast<int>(text.size()) * kCharWidth, kTextHeight};
    }

    std::int64_t z = 0;
    // Every link view made, in order; a view deleted with its link leaves a dangling entry.
    std::vector<RecordedLinkView*> views;
};

// A cache of image sets by name, each with the given number of images.
class FakeImageSets final : public ImageSetSource {
  public:
    class Set final : public ImageSet {
      public:
        explicit Set(std::size_t count) : count_(count) {}
        std::size_t ImageCount() const override { return count_; }

      private:
        std::size_t count_;
    };

    void Add(const std::string& name, std::size_t count) {
        sets[name] = std::make_unique<Set>(count);
    }
    const ImageSet* GetImageSet(std::string_view name, ImageSetKind kind) override {
        asked.emplace_back(std::string(name), kind);
        const auto found = sets.find(std::string(name));
        return found == sets.end() ? nullptr : found->second.get();
    }

    std::map<std::string, std::unique_ptr<Set>> sets;
    std::vector<std::pair<std::string, ImageSetKind>> asked;
};

// A registry, a clock standing at a fixed moment and the map's objects over recording
// pictures, with stations known to the "registry" by a set of IDs.
class MapFixture : public ::testing::Test {
  protected:
    static constexpr std::int64_t kUtcNow = 1700000000;
    static constexpr int kMoscowBias = -180;  // UTC = local + bias
    static constexpr LocalSeconds kPcLocalNow = kUtcNow + 3 * 3600;

    MapFixture() {
        clock.SetUtcSeconds(kUtcNow);
        clock.SetStandardBiasMinutes(kMoscowBias);
    }

    MapObjects& Objects() {
        if (!objects_) {
            objects_ = std::make_unique<MapObjects>(MapContext{
                registry,
                [this](std::string_view id) { return knownStations.count(std::string(id)) > 0; },
                clock, items, &imageSets, '.'});
        }
        return *objects_;
    }

    // A unit in the registry, last heard `ageSeconds` ago.
    BUS_LORA& Heard(std::string_view devEuiText, std::int64_t ageSeconds) {
        BUS_LORA& unit = registry.Add(DevEuiFromText(devEuiText));
        unit.lastPacketTime = kPcLocalNow - ageSeconds;
        return unit;
    }

    static void AddReception(BUS_LORA& unit, std::string_view gatewayText, std::int32_t rssi,
                             double snr) {
        Reception& reception = unit.receptions[static_cast<std::size_t>(unit.receptionCount++)];
        reception.rssi = rssi;
        reception.snr = snr;
        reception.gateway = GatewayFromText(gatewayText);
    }

    static RecordedPicture& Picture(const std::unique_ptr<MapPicture>& icon) {
        return static_cast<RecordedPicture&>(*icon);
    }

    TempDir dir;
    ManualClock clock;
    BUS_LORA_LIST registry;
    RecordingItems items;
    FakeImageSets imageSets;
    std::set<std::string> knownStations;

  private:
    std::unique_ptr<MapObjects> objects_;
};

}  // namespace nocturna::testing
