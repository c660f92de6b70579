/*
 * Tests RelayTarget, which picks the state a relay should have at a given day and second. It also
 * tests RelayAutomation, whose Tick compares that target with each scheduled relay's stored state
 * and publishes a CRL command when they differ. The stored state is set both by the station's
 * reports and by each command sent. The fixture feeds station messages through Parse, sets the
 * local time on its clock and records each published topic and value.
 */
#include "lbs/RelayAutomation.h"

#include <gtest/gtest.h>

#include <string>

#include "StationFixture.h"

namespace nocturna {
namespace {

using testing::RecordingPublisher;
using testing::StationFixture;

constexpr LBS_SCHED_POINT kEmpty{};
constexpr std::int32_t kHour = 3600;

// Every point of every day is value-initialized, so no day of this schedule has a valid point.
RelaySchedule EmptySchedule() {
    return RelaySchedule{};
}

TEST(RelayTargetTest, FollowsTheDayAndFallsBackToTheDayBefore) {
    RelaySchedule gapped = EmptySchedule();
    // Day 5 holds 08:00 on and 20:00 off with a gap between them. Day 4's only point sits in slot
    // 3, so the fallback must find the last valid point of the day before, not its last slot.
    gapped[5].points = {LBS_SCHED_POINT{8 * kHour, 1}, kEmpty, LBS_SCHED_POINT{20 * kHour, 0},
                        kEmpty, kEmpty};
    gapped[4].points[3] = {22 * kHour, 1};
    RelaySchedule newYear = EmptySchedule();
    newYear[0].points[0] = {6 * kHour, 0};
    // Slots 364 and 365 hold different states, so the 05:00 case on day 0 shows which one 1
    // January falls back to: 23:00 on in slot 365 gives true.
    newYear[364].points[0] = {1 * kHour, 0};
    newYear[365].points[0] = {23 * kHour, 1};
    RelaySchedule emptyDay = DefaultRelaySchedule();
    emptyDay[100] = DAY_RECORD_LBS{};
    RelaySchedule emptyYesterday = EmptySchedule();
    emptyYesterday[10].points[0] = {12 * kHour, 1};

    struct Case {
        const char* name;
        const RelaySchedule& schedule;
        int day;
        std::int32_t second;
        std::optional<bool> target;
    };
    for (const Case& c : {
             // The target is the state of the latest valid point at or before the given second.
             // Before the day's first point, the last valid point of the day before decides. An
             // empty day, an empty day before, or day 366 gives no target.
             Case{"default, before eight: yesterday's 20:00 on", DefaultRelaySchedule(), 50,
                  8 * kHour - 1, true},
             Case{"default, at eight: off", DefaultRelaySchedule(), 50, 8 * kHour, false},
             Case{"default, just before twenty", DefaultRelaySchedule(), 50, 20 * kHour - 1, false},
             Case{"default, at twenty", DefaultRelaySchedule(), 50, 20 * kHour, true},
             Case{"default, last second", DefaultRelaySchedule(), 50, 86399, true},
             Case{"gap: on after eight", gapped, 5, 12 * kHour, true},
             Case{"gap: off after twenty", gapped, 5, 21 * kHour, false},
             Case{"gap: early takes the day before", gapped, 5, 7 * kHour, true},
             Case{"1 January early uses day 365", newYear, 0, 5 * kHour, true},
             Case{"1 January after its point", newYear, 0, 6 * kHour, false},
             Case{"empty day: left alone early", emptyDay, 100, 1, std::nullopt},
             Case{"empty day: left alone late", emptyDay, 100, 23 * kHour, std::nullopt},
             Case{"day after the empty day, early", emptyDay, 101, 1, std::nullopt},
             Case{"empty day before: left alone", emptyYesterday, 10, 11 * kHour, std::nullopt},
             Case{"empty day before: own point later", emptyYesterday, 10, 13 * kHour, true},
             Case{"no such day", DefaultRelaySchedule(), 366, 0, std::nullopt},
         }) {
        EXPECT_EQ(RelayTarget(c.schedule, c.day, c.second), c.target) << c.name;
    }
}

class RelayAutomationTest : public StationFixture {
  protected:
    // An on-line station whose relay 1 follows the default schedule and reports off.
    LORA_BASE_STATION& OnLineStation() {
        // QLT "0" brings the station on line and STT "0" reports relay 1 off. Only relay 1 is put
        // under the schedule.
        LORA_BASE_STATION* station = Parse(Topic("QLT"), "0");
        Parse(Topic("do/1/STT"), "0");
        station->bySchedule[0] = true;
        return *station;
    }

    void RunAt(int year, int month, int day, int hour, int minute, int second) {
        // Each run sets the local time first, so Tick sees that date and second.
        clock.SetLocal({year, month, day, hour, minute, second, 0});
        automation.Tick();
    }

    RecordingPublisher publisher;
    RelayAutomation automation{Stations(), publisher, clock};
    // Relay index 0 is addressed as do/1 in its command topic.
    const std::string crl1 = "lbs/0102030405a6b7c8/do/1/CRL";
};

TEST_F(RelayAutomationTest, SwitchesAtTheScheduleTimeOncePerChange) {
    LORA_BASE_STATION& station = OnLineStation();
    // 07:59:59 is before the day's 08:00 point, so the default day before, with its 20:00 on,
    // decides the target.
    RunAt(2024, 6, 1, 7, 59, 59);  // yesterday's 20:00 on is still in force
    ASSERT_EQ(publisher.sent.size(), 1u);
    EXPECT_EQ(publisher.sent[0], std::make_pair(crl1, std::string("1")));
    EXPECT_TRUE(station.outputs[0].state) << "set when the command goes out";

    // The stored state already matches the target, so nothing is sent.
    RunAt(2024, 6, 1, 7, 59, 59);
    EXPECT_EQ(publisher.sent.size(), 1u) << "no change, no command";

    RunAt(2024, 6, 1, 8, 0, 0);
    ASSERT_EQ(publisher.sent.size(), 2u);
    EXPECT_EQ(publisher.sent[1], std::make_pair(crl1, std::string("0")));
    EXPECT_FALSE(station.outputs[0].state);

    // The station insists on the old state: the command goes out again.
    Parse(Topic("do/1/STT"), "1");
    // The STT report sets the stored state to on, so the off target differs again and is sent
    // again one second later.
    RunAt(2024, 6, 1, 8, 0, 1);
    ASSERT_EQ(publisher.sent.size(), 3u);
    EXPECT_EQ(publisher.sent[2], std::make_pair(crl1, std::string("0")));
}

TEST_F(RelayAutomationTest, FirstOfJanuaryBeforeItsPointUsesDay365) {
    LORA_BASE_STATION& station = OnLineStation();
    station.schedules[0][364].points = {LBS_SCHED_POINT{1 * kHour, 0}, kEmpty, kEmpty, kEmpty,
                                        kEmpty};
    station.schedules[0][365].points = {LBS_SCHED_POINT{23 * kHour, 1}, kEmpty, kEmpty, kEmpty,
                                        kEmpty};
    // 2023 is not a leap year: its 31 December is day 364, yet 1 January looks at slot 365.
    RunAt(2023, 1, 1, 7, 0, 0);
    // Slot 365's 23:00 on decides the target at 07:00, so the command is "1".
    ASSERT_EQ(publisher.sent.size(), 1u);
    EXPECT_EQ(publisher.sent[0].second, "1");
}

TEST_F(RelayAutomationTest, EmptyDayLeavesTheRelayAloneWhateverItReports) {
    LORA_BASE_STATION& station = OnLineStation();
    // DayOfYear gives the zero-based slot for 10 March 2024. Emptying that slot leaves no target
    // all day, so neither reported state leads to a command.
    station.schedules[0][DayOfYear(std::chrono::year{2024} / 3 / 10)] = DAY_RECORD_LBS{};
    for (const char* reported : {"0", "1"}) {
        Parse(Topic("do/1/STT"), reported);
        for (int hour : {0, 7, 8, 12, 20, 23}) {
            RunAt(2024, 3, 10, hour, 0, 0);
        }
    }
    EXPECT_TRUE(publisher.sent.empty());
}

TEST_F(RelayAutomationTest, OfflineStationIsNeverSwitched) {
    LORA_BASE_STATION& station = OnLineStation();
    // QLT "1" takes the station off line. Its relay keeps its stored off state through the 08:00
    // and 20:00 changes.
    Parse(Topic("QLT"), "1");
    ASSERT_TRUE(station.offline);
    for (int hour : {7, 8, 20}) {
        RunAt(2024, 6, 1, hour, 0, 0);
    }
    EXPECT_TRUE(publisher.sent.empty());
    EXPECT_FALSE(station.outputs[0].state);

    Parse(Topic("QLT"), "0");
    // At 21:00 the default target is on while the relay is stored off, so exactly one command goes
    // out.
    RunAt(2024, 6, 1, 21, 0, 0);
    EXPECT_EQ(publisher.sent.size(), 1u) << "back on line, back under the schedule";
}

TEST_F(RelayAutomationTest, OnlyRelaysUnderTheScheduleAreDriven) {
    LORA_BASE_STATION& station = OnLineStation();
    // Replacing the flags takes relay 1 off the schedule and puts relay index 2, addressed as
    // do/3, under it.
    station.bySchedule = {false, false, true};
    station.schedules[2] = EmptySchedule();
    // Slot 152 is 1 June 2024, since 31 + 29 + 31 + 30 + 31 = 152 days come before it in this leap
    // year.
    station.schedules[2][152].points[0] = {0, 1};  // 1 June 2024, from midnight on
    RunAt(2024, 6, 1, 21, 0, 0);
    ASSERT_EQ(publisher.sent.size(), 1u);
    EXPECT_EQ(publisher.sent[0],
              std::make_pair(std::string("lbs/0102030405a6b7c8/do/3/CRL"), std::string("1")));
    EXPECT_FALSE(station.outputs[0].state) << "relay 1 is off the schedule";
}

TEST_F(RelayAutomationTest, StationsAreRunInListOrder) {
    // Station bb is parsed before aa, so the list order here is arrival order, not id order.
    Parse("lbs/00000000000000bb/QLT", "0");
    Parse("lbs/00000000000000aa/QLT", "0");
    for (std::size_t i = 0; i < Stations().Count(); ++i) {
        Stations().Item(i)->bySchedule[1] = true;
    }
    RunAt(2024, 6, 1, 12, 0, 0);  // target off, reported off: nothing
    EXPECT_TRUE(publisher.sent.empty());
    // At 20:00 both default targets turn on, giving one command per station in list order.
    RunAt(2024, 6, 1, 20, 0, 0);
    ASSERT_EQ(publisher.sent.size(), 2u);
    EXPECT_EQ(publisher.sent[0].first, "lbs/00000000000000bb/do/2/CRL");
    EXPECT_EQ(publisher.sent[1].first, "lbs/00000000000000aa/do/2/CRL");
}

TEST_F(RelayAutomationTest, InvalidDateRunsNothing) {
    OnLineStation();
    // 30 February does not exist, so the tick sends nothing even though an on-line station has a
    // scheduled relay.
    RunAt(2024, 2, 30, 21, 0, 0);
    EXPECT_TRUE(publisher.sent.empty());
}

}  // namespace
}  // namespace nocturna
