/*
 * Exercises the alarm centre's rules through the fixture's real unit and station registries and
 * its manual clock, which starts at 17 December 2026, 21:00 UTC. Each test moves time with Advance
 * and feeds readings through Report or StationMessage. It calls Tick for the rules the timer
 * judges, then reads the alarm book with FindActive, ActiveCount, Size and Find. An uplink or
 * station message can raise or clear an alarm on its own: the voltage case raises on the first
 * Report, and every heal clears without a Tick. Time-based rules wait for Tick.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AlarmFixture.h"
#include "alarms/AlarmRules.h"

namespace nocturna {
namespace {

using testing::AlarmFixture;

// Adds nothing of its own; every test runs on a fresh fixture with its own folder, clock and
// centre.
class AlarmRulesTest : public AlarmFixture {};

// One rule of a unit: the fault is made, the unit reports it (and keeps reporting it) until
// the delay has passed, then the fault ends and the unit reports again.
struct UnitCase {
    // Label passed to SCOPED_TRACE so a failure names its case.
    const char* name;
    // Kind looked up with FindActive; the object is the unit's serial number and the detail is
    // empty.
    AlarmKind kind;
    // Applied before the first report and again after every 20 s step, so a reading tied to `now`
    // (the clock cases) stays at the same offset from PC time.
    std::function<void(BUS_LORA&, std::int64_t now)> fault;
    // The loop reports at 0, 20, 40 s for a delay of 60 and expects nothing; the report at 60 s
    // must raise. A delay of 0 skips the loop, so the first report decides.
    std::int64_t delay;               // seconds the fault must hold
    std::optional<std::string> text;  // none: the condition is no fault at all
    // Puts the broken reading back so the next Report clears the alarm.
    std::function<void(BUS_LORA&, std::int64_t now)> heal;
};

// Each case uses a new healthy unit, so a case never sees alarms or schedule edits left by an
// earlier one.
TEST_F(AlarmRulesTest, EachUnitRuleRaisesOnceAfterItsDelayAndClearsWhenTheFaultEnds) {
    // Restores both dimming and power, because the lamp cases break one or the other.
    const auto fullPower = [](BUS_LORA& u, std::int64_t) {
        u.dimming.Set(100);
        u.power.Set(kHealthyTenthsOfWatt);
    };
    const auto goodVolts = [](BUS_LORA& u, std::int64_t) { u.voltage.Set(230); };
    const auto goodSensor = [](BUS_LORA& u, std::int64_t) { u.climate.Set({400, 10130, 8000}); };
    // Sets the unit time to now, which differs from the last value Report saw, so Report keeps it
    // as given and the drift is zero.
    const auto clockInStep = [](BUS_LORA& u, std::int64_t now) {
        u.unitTime.Set(static_cast<std::uint32_t>(now));
    };
    // Power is in tenths of a watt: 60 (6.0 W) raises, while 300, half of kHealthyTenthsOfWatt,
    // does not. Voltages 198 and 253 are the inclusive edges of the allowed range.
    const UnitCase cases[] = {
        {"lamp reports off while its schedule says full", AlarmKind::LampFault,
         [](BUS_LORA& u, std::int64_t) { u.dimming.Set(0); }, 60,
         "Лампа не горит (по расписанию уровень 100)", fullPower},
        {"lamp draws a tenth of its power", AlarmKind::LampFault,
         [](BUS_LORA& u, std::int64_t) { u.power.Set(60); }, 60,
         "Мощность 6,0 Вт ниже нормы (по расписанию уровень 100)", fullPower},
        {"lamp at just half the power of a 60 W lamp is no fault", AlarmKind::LampFault,
         [](BUS_LORA& u, std::int64_t) { u.power.Set(300); }, 60, std::nullopt, fullPower},
        {"a lamp switched off by hand is no fault", AlarmKind::LampFault,
         [](BUS_LORA& u, std::int64_t) {
             // In manual mode the lamp rule leaves a dark lamp alone, even though the schedule
             // still asks for 100.
             u.mode.Set(static_cast<std::int32_t>(UnitMode::Manual));
             u.dimming.Set(0);
             u.power.Set(0);
         },
         60, std::nullopt, fullPower},
        {"a dark lamp its schedule keeps dark is no fault", AlarmKind::LampFault,
         [](BUS_LORA& u, std::int64_t) {
             // The fixture filled every day with level 100, so every day must be darkened. Only
             // entry 0's level changes and its start time stays the same.
             for (std::size_t day = 0; day < u.Schedule().Days().size(); ++day) {
                 DayRecord dark = u.Schedule().Day(day);
                 dark.entries[0].level = 0;
                 u.EditSchedule().SetDay(day, dark);
             }
             u.dimming.Set(0);
         },
         60, std::nullopt, fullPower},
        {"180 V", AlarmKind::Voltage, [](BUS_LORA& u, std::int64_t) { u.voltage.Set(180); }, 0,
         "Напряжение 180 В вне диапазона 198–253 В", goodVolts},
        {"254 V", AlarmKind::Voltage, [](BUS_LORA& u, std::int64_t) { u.voltage.Set(254); }, 0,
         "Напряжение 254 В вне диапазона 198–253 В", goodVolts},
        {"198 V is within", AlarmKind::Voltage,
         [](BUS_LORA& u, std::int64_t) { u.voltage.Set(198); }, 0, std::nullopt, goodVolts},
        {"253 V is within", AlarmKind::Voltage,
         [](BUS_LORA& u, std::int64_t) { u.voltage.Set(253); }, 0, std::nullopt, goodVolts},
        {"sensor missing (0xA000)", AlarmKind::SensorError,
         [](BUS_LORA& u, std::int64_t) {
             u.climate.Set({0xA000, 10130, 8000});
         },
         0, "Ошибка датчика температуры: НЕТ", goodSensor},
        {"sensor shorted (0x8000)", AlarmKind::SensorError,
         [](BUS_LORA& u, std::int64_t) {
             u.climate.Set({0x8000, 10130, 8000});
         },
         0, "Ошибка датчика температуры: КЗ", goodSensor},
        {"frost of -10 degrees is a reading", AlarmKind::SensorError,
         [](BUS_LORA& u, std::int64_t) {
             u.climate.Set({0xFF60, 10130, 8000});
         },
         0, std::nullopt, goodSensor},
        {"clock 35 s ahead after the set-time job had its ten minutes", AlarmKind::ClockError,
         [](BUS_LORA& u, std::int64_t now) {
             // Re-applied each 20 s so every report finds the unit exactly 35 s ahead; 600 s is
             // the delay the clock rule waits.
             u.unitTime.Set(static_cast<std::uint32_t>(now + 35));
         },
         600, "Часы БУС расходятся с ПК на 35 с", clockInStep},
        {"clock 9 s behind is in step", AlarmKind::ClockError,
         [](BUS_LORA& u, std::int64_t now) { u.unitTime.Set(static_cast<std::uint32_t>(now - 9)); },
         600, std::nullopt, clockInStep},
    };
    // Gives each case its own DevEui: serial 1 gives "0000000100000001", so units never share an
    // object key.
    int serial = 1;
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Sixteen hex digits plus the terminating null.
        char devEui[17];
        std::snprintf(devEui, sizeof devEui, "00000001%08x", serial++);
        BUS_LORA& unit = HealthyUnit(devEui);
        // Unit alarms are keyed by the serial number as decimal text.
        const std::string object = std::to_string(unit.SerialNumber());
        c.fault(unit, Now());
        // The fault goes on through the delay, reported every 20 s and seen by the timer.
        for (std::int64_t held = 0; held < c.delay; held += 20) {
            Report(unit);
            centre->Tick();
            // Still inside the delay, so the rule must not have raised yet.
            EXPECT_EQ(centre->Book().FindActive(c.kind, object, {}), nullptr) << "after " << held;
            Advance(20);
            c.fault(unit, Now());
        }
        // At this report the fault has held exactly `delay` seconds; for 60 that is the fourth
        // report, at start + 60.
        Report(unit);
        centre->Tick();
        const Alarm* alarm = centre->Book().FindActive(c.kind, object, {});
        if (!c.text) {
            EXPECT_EQ(alarm, nullptr);
            EXPECT_EQ(centre->Book().ActiveCount(), 0U);
            units.Delete(static_cast<std::size_t>(units.IndexOf(&unit)));
            continue;
        }
        ASSERT_NE(alarm, nullptr);
        EXPECT_EQ(alarm->text, *c.text);
        // The start time is the report that raised the alarm, not the moment the fault began.
        EXPECT_EQ(alarm->began, Now());
        // Kept to look the alarm up again once it is cleared.
        const std::uint64_t id = alarm->id;
        const std::size_t size = centre->Book().Size();
        // Repeats of the fault raise nothing new.
        for (int repeat = 0; repeat < 3; ++repeat) {
            Advance(20);
            c.fault(unit, Now());
            Report(unit);
            centre->Tick();
        }
        // An unchanged book size shows the repeats added no entries.
        EXPECT_EQ(centre->Book().Size(), size);
        EXPECT_EQ(centre->Book().ActiveCount(), 1U);
        Advance(20);
        c.heal(unit, Now());
        // No Tick here: the uplink alone clears the alarm.
        Report(unit);
        // A cleared alarm stays in the book, found by id, with its clear time set.
        const Alarm* cleared = centre->Book().Find(id);
        ASSERT_NE(cleared, nullptr);
        EXPECT_EQ(cleared->cleared, Now());
        EXPECT_EQ(centre->Book().ActiveCount(), 0U);
        // Done with it, so it does not fall silent while the next cases run.
        units.Delete(static_cast<std::size_t>(units.IndexOf(&unit)));
    }
}

TEST_F(AlarmRulesTest, ASilentUnitAlarmsAtExactlyThePeriodAndClearsWhenItIsHeard) {
    BUS_LORA& unit = HealthyUnit();
    const std::string object = std::to_string(unit.SerialNumber());
    // No report after this, so the last packet is 1799 s old.
    Advance(1799);  // the summary table's default alarm period is 1800 s
    centre->Tick();
    EXPECT_EQ(centre->Book().ActiveCount(), 0U);
    // At exactly 1800 s the period is reached and the Tick raises.
    Advance(1);
    centre->Tick();
    const Alarm* alarm = centre->Book().FindActive(AlarmKind::UnitSilent, object, {});
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->text, "Нет пакетов от БУС 1800 с и более");
    Advance(600);
    centre->Tick();
    // Further silence keeps the same single entry and does not raise again.
    EXPECT_EQ(centre->Book().Size(), 1U);
    // Any uplink clears the alarm, and the book's only entry carries the clear time.
    Report(unit);
    EXPECT_EQ(centre->Book().ActiveCount(), 0U);
    EXPECT_EQ(centre->Book().All().front().cleared, Now());
}

TEST_F(AlarmRulesTest, ASilentStationAMeterNotConnectedAndARelayOffItsSchedule) {
    // 21:00 local: the default relay schedule (on at 20:00) wants relay 1 on.
    LORA_BASE_STATION* station = StationMessage("QLT", "1");
    ASSERT_NE(station, nullptr);
    // Only relay 1 is marked; relay 2 keeps its default, and the check below shows it raises
    // nothing.
    station->bySchedule[0] = true;
    // Relay 1 reports off while the schedule wants it on.
    StationMessage("do/1/STT", "0");
    // A meter quality of 1 raises MeterOffline at once, with no Tick, and uses the meter id as
    // detail.
    StationMessage("em/SN-7/QLT", "1");
    const Alarm* meter = centre->Book().FindActive(AlarmKind::MeterOffline, kStationId, "SN-7");
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->text, "Счётчик SN-7 не подключен");
    // The relay has to stay off its schedule for the 120 s delay.
    Advance(119);
    centre->Tick();
    EXPECT_EQ(centre->Book().FindActive(AlarmKind::RelayMismatch, kStationId, "1"), nullptr);
    Advance(1);
    centre->Tick();
    const Alarm* relay = centre->Book().FindActive(AlarmKind::RelayMismatch, kStationId, "1");
    ASSERT_NE(relay, nullptr);
    EXPECT_EQ(relay->text, "Реле 1 выключено, по расписанию включено");
    // Relays the station drives itself are left to it.
    EXPECT_EQ(centre->Book().FindActive(AlarmKind::RelayMismatch, kStationId, "2"), nullptr);

    // Relay on and meter quality 0 clear both alarms on the messages themselves.
    StationMessage("do/1/STT", "1");
    StationMessage("em/SN-7/QLT", "0");
    EXPECT_EQ(centre->Book().ActiveCount(), 0U);

    // 900 s without a message: silent.
    Advance(899);
    centre->Tick();
    EXPECT_EQ(centre->Book().ActiveCount(), 0U);
    Advance(1);
    centre->Tick();
    const Alarm* silent = centre->Book().FindActive(AlarmKind::StationSilent, kStationId, {});
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->text, "Нет сообщений от БС 900 с и более");
    StationMessage("QLT", "1");
    EXPECT_EQ(centre->Book().ActiveCount(), 0U);
    // Three entries: the meter, the relay and the silence alarm, all cleared.
    EXPECT_EQ(centre->Book().Size(), 3U);
}

TEST_F(AlarmRulesTest, TheBrokerDownLongerThanItsDelay) {
    // The outage starts at the Tick after the broker is reported down.
    centre->SetBrokerUp(false);
    Advance(0);
    centre->Tick();
    // 59 s down is still inside the 60 s delay.
    Advance(59);
    centre->Tick();
    EXPECT_EQ(centre->Book().ActiveCount(), 0U);
    Advance(1);
    centre->Tick();
    const Alarm* alarm = centre->Book().FindActive(AlarmKind::BrokerDown, "MQTT", {});
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->text, "Нет связи с брокером MQTT");
    // Back within the delay: the next outage waits its whole delay again.
    centre->SetBrokerUp(true);
    centre->Tick();
    EXPECT_EQ(centre->Book().ActiveCount(), 0U);
    // Down at T, up at T+30, down again at T+30 and checked at T+60. The second outage is only 30
    // s old, so nothing is raised.
    centre->SetBrokerUp(false);
    centre->Tick();
    Advance(30);
    centre->SetBrokerUp(true);
    centre->Tick();
    centre->SetBrokerUp(false);
    Advance(30);
    centre->Tick();
    EXPECT_EQ(centre->Book().ActiveCount(), 0U);
}

TEST_F(AlarmRulesTest, ARuleSwitchedOffRaisesNothingAndClearsWhatItRaised) {
    // Written before the unit reports; the single alarm after the 150 V report shows the rule is
    // on.
    settings.WriteBool(kAlarmSection, "VoltageOn", true);
    BUS_LORA& unit = HealthyUnit();
    unit.voltage.Set(150);
    Report(unit);
    EXPECT_EQ(centre->Book().ActiveCount(), 1U);
    // The centre takes the new value only after ReloadSettings; the Tick then clears what the rule
    // raised.
    settings.WriteBool(kAlarmSection, "VoltageOn", false);
    centre->ReloadSettings();
    centre->Tick();
    EXPECT_EQ(centre->Book().ActiveCount(), 0U);
    // A further report at 150 V adds no entry; the one entry counted is the cleared alarm.
    Report(unit);
    EXPECT_EQ(centre->Book().Size(), 1U);
}

TEST(ScheduledUnitLevelTest, TheLatestEntryThatHasBegunElseTheDayBefore) {
    // A stand-alone unit that is not in any list, holding only its own schedule.
    BUS_LORA unit;
    // Empties every day, so any day not set below gives level 0.
    for (std::size_t day = 0; day < unit.Schedule().Days().size(); ++day) {
        unit.EditSchedule().SetDay(day, DayRecord{});
    }
    // 17 December is day 350 of 2026; 16 December day 349.
    DayRecord sixteenth{};
    // An entry time of n * 1800 takes effect at n:00, as the at(7, 0) and at(19, 0) checks show.
    sixteenth.entries[0] = {8 * 1800, 0};
    sixteenth.entries[1] = {20 * 1800, 80};
    DayRecord seventeenth{};
    seventeenth.entries[0] = {7 * 1800, 0};
    seventeenth.entries[1] = {19 * 1800, 100};
    seventeenth.entries[2] = {23 * 1800, 50};
    unit.EditSchedule().SetDay(349, sixteenth);
    unit.EditSchedule().SetDay(350, seventeenth);
    const auto at = [](int h, int m) { return AlarmFixture::Moment(2026, 12, 17, h, m, 0); };
    // No entry of the 17th has begun at 06:59, so the 16th's latest entry, level 80 from 20:00,
    // still holds.
    EXPECT_EQ(ScheduledUnitLevel(unit, at(6, 59)), 80);
    EXPECT_EQ(ScheduledUnitLevel(unit, at(7, 0)), 0);
    EXPECT_EQ(ScheduledUnitLevel(unit, at(18, 59)), 0);
    EXPECT_EQ(ScheduledUnitLevel(unit, at(19, 0)), 100);
    EXPECT_EQ(ScheduledUnitLevel(unit, at(23, 30)), 50);
    // At 01:00 on the 16th no entry of that day has begun, so the empty 15th gives 0.
    EXPECT_EQ(ScheduledUnitLevel(unit, AlarmFixture::Moment(2026, 12, 16, 1, 0, 0)), 0);
}

// A schedule read from the unit's file: level 77 all day, every day. Counts its reads.
class CountingScheduleSource : public ScheduleSource {
  public:
    // Ignores which unit asks and fills all kDaysPerYear days the same way.
    void LoadInto(const DevEui&, UnitSchedule& schedule) override {
        // Every load counts, so a second read of the same unit shows up in the total.
        ++reads;
        DayRecord allDay{};
        allDay.entries[0] = {0, 77};
        for (std::size_t day = 0; day < kDaysPerYear; ++day) {
            schedule.SetDay(day, allDay);
        }
    }
    int reads = 0;
};

// After a power cut a whole city reports at once; the lamp rule of a unit whose schedule file
// is not read yet waits for the timer instead of reading the file on the uplink, and the timer
// reads a bounded number each second until every waiting lamp is judged.
TEST_F(AlarmRulesTest, ALampWhoseScheduleIsUnreadIsJudgedByTheTimerInBoundedSteps) {
    // A count large enough that a single second cannot read every schedule.
    constexpr int kUnits = 5000;
    const auto source = std::make_shared<CountingScheduleSource>();
    std::vector<BUS_LORA*> dark;
    for (int n = 0; n < kUnits; ++n) {
        char devEui[17];
        std::snprintf(devEui, sizeof devEui, "00000002%08x", n);
        BUS_LORA& unit = units.Add(DevEuiFromText(devEui));
        // All units share one source, so `reads` totals the file reads of every unit.
        unit.SetScheduleSource(source);
        unit.mode.Set(static_cast<std::int32_t>(UnitMode::Schedule));
        // A dark lamp in schedule mode: the lamp rule has a reading to judge, but it needs the
        // schedule to do so.
        unit.dimming.Set(0);
        dark.push_back(&unit);
    }
    for (BUS_LORA* unit : dark) {
        Report(*unit);
    }
    EXPECT_EQ(source->reads, 0) << "no file is read on the uplink";

    centre->Tick();
    EXPECT_GT(source->reads, 0);
    EXPECT_LT(source->reads, kUnits) << "one second reads a part of them";
    int ticks = 1;
    // Each pass is one more second. The limit of 100 ticks stops the loop if reads ever stall.
    while (source->reads < kUnits && ticks < 100) {
        Advance(1);
        centre->Tick();
        ++ticks;
    }
    // Exactly kUnits, so no schedule was read twice.
    EXPECT_EQ(source->reads, kUnits) << "every one is read once";

    // The rule judged them with their own schedule once its delay passed.
    Advance(60);
    centre->Tick();
    const std::string object = std::to_string(dark.back()->SerialNumber());
    const Alarm* alarm = centre->Book().FindActive(AlarmKind::LampFault, object, {});
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->text, "Лампа не горит (по расписанию уровень 77)");
    // Every one of the 5000 dark units is alarmed.
    EXPECT_EQ(centre->Book().ActiveCount(), static_cast<std::size_t>(kUnits));
}

// A unit that reported neither a dark lamp nor its power gives the lamp rule nothing to
// judge, so its schedule file is never read for it.
TEST_F(AlarmRulesTest, ALampWithoutReadingsNeverReadsItsSchedule) {
    const auto source = std::make_shared<CountingScheduleSource>();
    BUS_LORA& unit = units.Add(DevEuiFromText("0000000300000001"));
    unit.SetScheduleSource(source);
    // Only a voltage is reported: no dimming and no power.
    unit.voltage.Set(230);
    Report(unit);
    centre->Tick();
    // Well past the lamp delay, so a read made at any point would have been counted.
    Advance(120);
    centre->Tick();
    EXPECT_EQ(source->reads, 0);
}

}  // namespace
}  // namespace nocturna
