/*
 * Tests the alarm centre from AlarmFixture: acknowledging and clearing alarms in either order,
 * restoring them after a restart, handling the saved file, and dropping old cleared alarms. It
 * also tests the file text, the CSV list and the notice pacer on their own. The fixture tests
 * raise and clear alarms by setting a unit's voltage and reporting the unit, with Advance moving
 * the clock between steps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AlarmFixture.h"
#include "alarms/AlarmFile.h"
#include "alarms/AlarmNotices.h"

namespace nocturna {
namespace {

using testing::AlarmFixture;

class AlarmBookTest : public AlarmFixture {
  protected:
    // Two units at 180 V: two active alarms.
    void TwoLowVoltages() {
        for (const char* devEui : {"0000000100000065", "0000000100000066"}) {
            BUS_LORA& unit = HealthyUnit(devEui);
            unit.voltage.Set(180);
            Report(unit);
        }
        // ASSERT inside a helper ends only the helper; the test goes on after a failure there.
        ASSERT_EQ(centre->Book().ActiveCount(), 2U);
    }
    BUS_LORA& Unit(std::size_t index) { return *units.Item(index); }
};

TEST_F(AlarmBookTest, AcknowledgeAndClearInEitherOrder) {
    TwoLowVoltages();
    const std::uint64_t first = centre->Book().FindActive(AlarmKind::Voltage, "101", {})->id;
    const std::uint64_t second = centre->Book().FindActive(AlarmKind::Voltage, "102", {})->id;
    EXPECT_EQ(centre->Book().ActiveUnacknowledgedCount(), 2U);

    // The first is acknowledged while active, then clears.
    Advance(10);
    // The first alarm is acknowledged at start + 10.
    EXPECT_TRUE(centre->Acknowledge(first, "ivanov"));
    EXPECT_FALSE(centre->Acknowledge(first, "petrov"));  // once is enough
    EXPECT_EQ(centre->Book().ActiveUnacknowledgedCount(), 1U);
    // It clears at start + 20, which gives acknowledgedAt + 10 == cleared below.
    Advance(10);
    Unit(0).voltage.Set(230);
    Report(Unit(0));
    // The second clears first, then is acknowledged.
    Unit(1).voltage.Set(230);
    Report(Unit(1));
    EXPECT_EQ(centre->Book().ActiveCount(), 0U);
    // The second alarm cleared at start + 20 and is acknowledged at start + 30, so cleared + 10 ==
    // acknowledgedAt.
    Advance(10);
    EXPECT_TRUE(centre->Acknowledge(second, "petrov"));

    const Alarm* a = centre->Book().Find(first);
    const Alarm* b = centre->Book().Find(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->acknowledgedBy, "ivanov");
    EXPECT_EQ(a->acknowledgedAt + 10, a->cleared);
    EXPECT_EQ(b->acknowledgedBy, "petrov");
    EXPECT_EQ(b->cleared + 10, b->acknowledgedAt);
    // An id the book does not hold is refused.
    EXPECT_FALSE(centre->Acknowledge(12345, "x"));

    // The fault comes back: a new alarm, the old ones stay as they were.
    Unit(0).voltage.Set(180);
    Report(Unit(0));
    // The two cleared alarms plus the new one. Both old ones are acknowledged, so AcknowledgeAll
    // finds just the new one.
    EXPECT_EQ(centre->Book().Size(), 3U);
    EXPECT_EQ(centre->AcknowledgeAll("sidorov"), 1U);
    EXPECT_EQ(centre->Book().ActiveUnacknowledgedCount(), 0U);
}

TEST_F(AlarmBookTest, ARestartRestoresActiveAlarmsAndTheirRepeatsStayOne) {
    TwoLowVoltages();
    const std::uint64_t first = centre->Book().FindActive(AlarmKind::Voltage, "101", {})->id;
    centre->Acknowledge(first, "ivanov");
    Unit(1).voltage.Set(230);
    Report(Unit(1));
    // Snapshot: one acknowledged active alarm and one cleared alarm.
    const auto before = Alarms();

    Advance(60);
    Restart();
    EXPECT_TRUE(centre->Restored());
    EXPECT_EQ(Alarms(), before);
    EXPECT_EQ(centre->Book().ActiveCount(), 1U);
    // The unit reports the same fault after the restart: still the one alarm.
    Report(Unit(0));
    centre->Tick();
    EXPECT_EQ(Alarms(), before);
    // New alarms do not take the ids of restored ones.
    Unit(1).voltage.Set(170);
    Report(Unit(1));
    EXPECT_EQ(centre->Book().Size(), 3U);
    // The new id is above every id saved before the restart.
    EXPECT_GT(centre->Book().All().back().id, before.back().id);
}

TEST_F(AlarmBookTest, CrashSafeFileNeverOverwrittenWhenUnreadable) {
    TwoLowVoltages();
    ASSERT_TRUE(centre->Save());
    const auto file = dir / kAlarmFileName;
    ASSERT_TRUE(std::filesystem::exists(file));
    // After a save, no temporary file is left beside the alarm file.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

    // A file the console cannot read (here: a folder in its place) is left alone.
    centre.reset();
    std::filesystem::remove(file);
    // A directory now stands where the alarm file was, so the restart cannot read it.
    std::filesystem::create_directory(file);
    Restart();
    EXPECT_FALSE(centre->Restored());
    Unit(0).voltage.Set(230);
    Report(Unit(0));
    centre->Save();
    // The later save leaves the directory in place instead of writing a file over it.
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(AlarmBookTest, ClearedAlarmsAreForgottenAfterADay) {
    TwoLowVoltages();
    Unit(0).voltage.Set(230);
    Report(Unit(0));
    // Gone from the registry, so the day that follows raises nothing new for them.
    units.Clear();
    // The cleared alarm's age is now exactly kClearedKeptSeconds.
    Advance(kClearedKeptSeconds);
    centre->Tick();
    EXPECT_EQ(centre->Book().Size(), 2U);  // the cleared one is exactly a day old
    // One second more, and the next Tick drops it; the still-active alarm stays.
    Advance(1);
    centre->Tick();
    ASSERT_EQ(centre->Book().Size(), 1U);
    EXPECT_TRUE(centre->Book().All().front().IsActive());
}

TEST(AlarmFileTest, RoundTripsEveryFieldAndSkipsBrokenLines) {
    Alarm a;
    a.id = 7;
    a.kind = AlarmKind::MeterOffline;
    a.object = "0102030405a6b7c8";
    // A ";" in a field, quotes in the text and a CR LF in b's text must all come back unchanged.
    a.part = "SN;7";
    a.text = "Счётчик \"SN;7\" не подключен";
    a.began = 1'800'000'000;
    a.cleared = 1'800'000'100;
    a.acknowledgedBy = "ivanov";
    a.acknowledgedAt = 1'800'000'050;
    Alarm b;
    b.id = 9;
    b.kind = AlarmKind::BrokerDown;
    b.object = "MQTT";
    b.text = "line\r\nbreak";
    b.began = 1'800'000'200;
    const std::string text = AlarmFileText({a, b});
    EXPECT_EQ(ParseAlarmFile(text), (std::vector<Alarm>{a, b}));
    // The two appended lines are skipped, and the result is still just a and b.
    EXPECT_EQ(ParseAlarmFile(text + "12;99;x;;t;1;0;;0\r\nnot;a;line\r\n"),
              (std::vector<Alarm>{a, b}));
}

TEST(AlarmListTest, ActiveFirstNewestOnTopAndOnlyADayOfClearedOnes) {
    const AlarmSeconds now = AlarmFixture::Moment(2026, 12, 17, 12, 0, 0);
    const auto make = [](std::uint64_t id, AlarmKind kind, const char* object, const char* text,
                         AlarmSeconds began, AlarmSeconds cleared) {
        Alarm alarm;
        alarm.id = id;
        alarm.kind = kind;
        alarm.object = object;
        alarm.text = text;
        alarm.began = began;
        alarm.cleared = cleared;
        return alarm;
    };
    Alarm acked = make(3, AlarmKind::Voltage, "102", "Напряжение 180 В, низкое", now - 60, 0);
    acked.acknowledgedBy = "ivanov";
    acked.acknowledgedAt = now - 30;
    // id 1 cleared 90 000 s before now, more than a day's 86 400 s, so the list leaves it out.
    const std::vector<Alarm> alarms = {
        make(1, AlarmKind::UnitSilent, "101", "old", now - 200'000, now - 90'000),
        make(2, AlarmKind::LampFault, "101", "Лампа не горит", now - 3600, now - 600),
        acked,
        make(4, AlarmKind::StationSilent, "0102030405a6b7c8", "БС", now - 7200, 0),
    };
    // Active alarms come first, newest start first (id 3, then id 4), then the cleared id 2. A
    // text with a comma is quoted, and an acknowledgement is shown as its time and name.
    EXPECT_EQ(AlarmListCsv(alarms, now),
              "kind,object,text,began,cleared,acknowledged\r\n"
              "Напряжение,102,\"Напряжение 180 В, низкое\",2026-12-17 11:59:00,,"
              "2026-12-17 11:59:30 ivanov\r\n"
              "Нет связи с БС,0102030405a6b7c8,БС,2026-12-17 10:00:00,,\r\n"
              "Лампа,101,Лампа не горит,2026-12-17 11:00:00,2026-12-17 11:50:00,\r\n");
}

TEST(AlarmNoticePacerTest, AtMostOneNoticeAMinuteSummingUp) {
    AlarmNoticePacer pacer;
    // A running total of 0 gives no notice.
    EXPECT_EQ(pacer.Tick(0, 1'000), "");
    EXPECT_EQ(pacer.Tick(3, 3'000), "Новых аварий: 3");
    // 9 comes only 1 000 after the notice at 3 000, so nothing is shown yet.
    EXPECT_EQ(pacer.Tick(9, 4'000), "");
    EXPECT_EQ(pacer.Tick(15, 62'999), "");
    // Exactly 60 000 after the last notice; it reports 15 − 3 = 12, all the alarms since that
    // notice.
    EXPECT_EQ(pacer.Tick(15, 63'000), "Новых аварий: 12");
    EXPECT_EQ(pacer.Tick(15, 200'000), "");
    // The total has not changed at 200 000, so no notice. At 200 001 the total rises by one, and
    // since a minute has long passed, the notice comes at once.
    EXPECT_EQ(pacer.Tick(16, 200'001), "Новых аварий: 1");
}

}  // namespace
}  // namespace nocturna
