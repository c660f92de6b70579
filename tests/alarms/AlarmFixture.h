#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "alarms/AlarmCentre.h"
#include "device/BusLoraList.h"
#include "lbs/LoraBaseStationList.h"
#include "storage/IniFile.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"

namespace nocturna::testing {

// The real unit and station registries, a manual clock without a time-zone bias (so PC local
// seconds are the UTC seconds) and an alarm centre over a private data folder.
class AlarmFixture : public ::testing::Test {
  public:
    static std::int64_t Moment(int y, unsigned mo, unsigned d, int h, int mi, int s) {
        using namespace std::chrono;
        const sys_days day{year{y} / month{mo} / std::chrono::day{d}};
        return day.time_since_epoch().count() * 86400LL + h * 3600 + mi * 60 + s;
    }

  protected:
    static constexpr std::string_view kStationId = "0102030405a6b7c8";
    static constexpr std::uint16_t kHealthyTenthsOfWatt = 600;  // a 60 W lamp at full level

    AlarmFixture() {
        SetTime(Moment(2026, 12, 17, 21, 0, 0));
        Restart();
    }

    void SetTime(std::int64_t utc) {
        using namespace std::chrono;
        const sys_seconds moment{seconds{utc}};
        const sys_days day = floor<days>(moment);
        const year_month_day date{day};
        const hh_mm_ss time{moment - day};
        clock.SetUtcSeconds(utc);
        clock.SetTick(static_cast<std::uint64_t>(utc) * 1000);
        clock.SetLocal({static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                        static_cast<int>(unsigned(date.day())),
                        static_cast<int>(time.hours().count()),
                        static_cast<int>(time.minutes().count()),
                        static_cast<int>(time.seconds().count()), 0});
    }
    void Advance(std::int64_t seconds) { SetTime(clock.UtcSeconds() + seconds); }
    std::int64_t Now() const { return clock.UtcSeconds(); }

    // The console closed and started again over the same folder and registries.
    void Restart() {
        centre.reset();
        centre = std::make_unique<AlarmCentre>(
            AlarmCentre::Context{units, Stations(), clock, dir.Path(), &settings});
    }

    LORA_BASE_STATION_LIST& Stations() {
        if (!stations_) {
            stations_ = std::make_unique<LORA_BASE_STATION_LIST>(
                LORA_BASE_STATION_LIST::Context{dir.Path(), nullptr, nullptr, clock});
        }
        return *stations_;
    }

    // A unit that reports now in schedule mode, burning at full level as its schedule asks
    // all day, with good mains, a working sensor and a clock in step.
    BUS_LORA& HealthyUnit(std::string_view devEui = "0000000100003039") {
        BUS_LORA& unit = units.Add(DevEuiFromText(devEui));
        DayRecord allDay{};
        allDay.entries[0] = {0, 100};
        for (std::size_t day = 0; day < unit.Schedule().Days().size(); ++day) {
            unit.EditSchedule().SetDay(day, allDay);
        }
        unit.mode.Set(static_cast<std::int32_t>(UnitMode::Schedule));
        unit.dimming.Set(100);
        unit.power.Set(kHealthyTenthsOfWatt);
        unit.voltage.Set(230);
        unit.climate.Set({400, 10130, 8000});
        Report(unit);
        return unit;
    }

    // The unit's uplink decoded now. Its clock runs on as the PC's does unless a test has
    // just set it.
    void Report(BUS_LORA& unit) {
        const auto seen = clockSeen_.find(&unit);
        if (seen == clockSeen_.end()) {
            unit.unitTime.Set(static_cast<std::uint32_t>(Now()));
        } else if (seen->second == unit.unitTime.value) {
            unit.unitTime.Set(
                static_cast<std::uint32_t>(unit.unitTime.value + (Now() - unit.pcTimeAtReport)));
        }
        clockSeen_[&unit] = unit.unitTime.value;
        unit.lastPacketTime = Now();
        unit.pcTimeAtReport = Now();
        centre->UnitReported(unit);
    }

    LORA_BASE_STATION* StationMessage(std::string_view rest, std::string_view payload) {
        LORA_BASE_STATION* station = Stations().ParseMessage(
            "lbs/" + std::string(kStationId) + "/" + std::string(rest), payload);
        if (station != nullptr) {
            centre->StationReported(*station);
        }
        return station;
    }

    std::vector<Alarm> Alarms() const { return centre->Book().All(); }

    TempDir dir;
    ManualClock clock;
    TFastIniFile settings{dir / "Kandela.ini"};
    BUS_LORA_LIST units;
    std::unique_ptr<AlarmCentre> centre;

  private:
    std::unique_ptr<LORA_BASE_STATION_LIST> stations_;
    std::unordered_map<const BUS_LORA*, std::uint32_t> clockSeen_;
};

}  // namespace nocturna::testing
