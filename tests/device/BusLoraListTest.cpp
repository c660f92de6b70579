/*
 * Checks BUS_LORA_LIST, an ordered list of unit records that can be looked up by DevEUI and by
 * serial number. Add appends a record and returns a reference to it with a fresh record number,
 * and Delete and Clear remove records. Each lookup is expected to return the same first match that
 * a linear scan in list order would find. The tests therefore mix adds, deletes, a stable sort and
 * a clear, and compare the lookups against a scan after each step. Creation and destruction hooks,
 * join resets, gateway matching and the log callback are each checked on their own.
 */
#include "device/BusLoraList.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace nocturna {
namespace {

constexpr std::array<std::uint8_t, 4> kSiteA{1, 2, 3, 0};
constexpr std::array<std::uint8_t, 4> kSiteB{9, 9, 9, 9};

// Joins a four-byte site prefix and a serial into a DevEUI; with kSiteA and serial 1 the hook test
// expects the text 0102030000000001.
DevEui Eui(const std::array<std::uint8_t, 4>& site, std::uint32_t serial) {
    return DevEuiFromParts(site, serial);
}

// The indexes must answer exactly what a scan of the list in its order answers.
void ExpectIndexesMatchScan(BUS_LORA_LIST& list, const std::vector<DevEui>& known) {
    for (const DevEui& devEui : known) {
        BUS_LORA* byEui = nullptr;
        BUS_LORA* bySerial = nullptr;
        // Only the first hit in list order is kept for each lookup, so when two sites share a
        // serial the expected answer is whichever holder currently comes first.
        for (std::size_t i = 0; i < list.Count(); ++i) {
            BUS_LORA* record = list.Item(i);
            if (byEui == nullptr && record->devEui == devEui) {
                byEui = record;
            }
            if (bySerial == nullptr && record->SerialNumber() == SerialNumber(devEui)) {
                bySerial = record;
            }
        }
        // A DevEUI that was never added, or has been deleted, leaves both scan pointers null, so
        // both lookups must then return nullptr.
        EXPECT_EQ(list.FindByDevEUI(devEui), byEui) << DevEuiText(devEui);
        EXPECT_EQ(list.FindBySerial(SerialNumber(devEui)), bySerial) << DevEuiText(devEui);
    }
}

// Collects the serials in list order, so the result of a sort can be checked with one comparison.
std::vector<std::uint32_t> Serials(const BUS_LORA_LIST& list) {
    std::vector<std::uint32_t> serials;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        serials.push_back(list.Item(i)->SerialNumber());
    }
    return serials;
}

TEST(BusLoraList, AddAppendsAndLookupsFindTheRecord) {
    BUS_LORA_LIST list;
    // The test expects this reference to stay valid after the next Add, because Item(0) must still
    // equal &first.
    BUS_LORA& first = list.Add(Eui(kSiteA, 12345));
    BUS_LORA& second = list.Add(Eui(kSiteA, 7));

    EXPECT_EQ(list.Count(), 2U);
    EXPECT_EQ(list.Item(0), &first);
    EXPECT_EQ(list.Item(1), &second);
    EXPECT_EQ(first.devEui, Eui(kSiteA, 12345));
    EXPECT_EQ(list.IndexOf(&second), 1);
    EXPECT_TRUE(list.Contains(&first));
    EXPECT_EQ(list.FindByDevEUI(Eui(kSiteA, 7)), &second);
    EXPECT_EQ(list.FindBySerial(12345), &first);
    // Serial 7 under a different site prefix: the DevEUI lookup must not fall back to matching the
    // serial alone.
    EXPECT_EQ(list.FindByDevEUI(Eui(kSiteB, 7)), nullptr);
    EXPECT_EQ(list.FindBySerial(8), nullptr);
}

TEST(BusLoraList, ARecordMadeAgainForTheSameUnitHasANewNumber) {
    BUS_LORA_LIST list;
    const std::uint64_t first = list.Add(Eui(kSiteA, 1)).recordNumber;
    const std::uint64_t other = list.Add(Eui(kSiteA, 2)).recordNumber;
    // Record numbers must not be handed out again, either after a Delete followed by re-adding the
    // same DevEUI or after Clear.
    list.Delete(0);
    const std::uint64_t again = list.Add(Eui(kSiteA, 1)).recordNumber;
    list.Clear();
    const std::uint64_t afterClear = list.Add(Eui(kSiteA, 1)).recordNumber;
    const std::set<std::uint64_t> distinct = {first, other, again, afterClear};
    EXPECT_EQ(distinct.size(), 4u) << "numbers are never reused";
    EXPECT_NE(first, 0u) << "0 is no record";
}

TEST(BusLoraList, OutOfRangeAndForeignRecordsAreHarmless) {
    BUS_LORA_LIST list;
    int destroyed = 0;
    list.SetDestructionHook([&destroyed](BUS_LORA&) { ++destroyed; });
    list.Add(Eui(kSiteA, 1));
    // Built on its own and never added, so its address belongs to no slot of the list.
    const BUS_LORA stranger;

    EXPECT_EQ(list.Item(1), nullptr);
    // Casting -1 gives the largest size_t, so the range check must not wrap around.
    EXPECT_EQ(list.Item(static_cast<std::size_t>(-1)), nullptr);
    EXPECT_EQ(std::as_const(list).Item(5), nullptr);
    EXPECT_EQ(list.IndexOf(&stranger), -1);
    EXPECT_EQ(list.IndexOf(nullptr), -1);
    EXPECT_FALSE(list.Contains(&stranger));

    // Deletes that are out of range do nothing: the count stays at 1 and the destruction hook
    // never runs.
    list.Delete(1);
    list.Delete(static_cast<std::size_t>(-1));
    EXPECT_EQ(list.Count(), 1U);
    EXPECT_EQ(destroyed, 0);
}

// Two sites may use the same serial, so a serial can name several records; the first in
// list order is the one found, through every change of the list.
TEST(BusLoraList, IndexesFollowTheListThroughEveryChange) {
    // Serials 5 and 1 are each shared by both sites, and 0x80000000 and 0xFFFFFFFF sit at the
    // unsigned extremes. The last entry, kSiteB 9, is held back at first, so lookups of a unit
    // that is not in the list are checked until it is added.
    const std::vector<DevEui> known{
        Eui(kSiteA, 5), Eui(kSiteB, 5),           Eui(kSiteA, 0x80000000U), Eui(kSiteA, 1),
        Eui(kSiteB, 1), Eui(kSiteA, 0xFFFFFFFFU), Eui(kSiteB, 9),
    };
    BUS_LORA_LIST list;
    for (std::size_t i = 0; i + 1 < known.size(); ++i) {
        list.Add(known[i]);
    }
    {
        SCOPED_TRACE("after adding");
        ExpectIndexesMatchScan(list, known);
        EXPECT_EQ(list.FindBySerial(5)->devEui, Eui(kSiteA, 5));
    }

    list.Delete(0);  // the first holder of serial 5
    {
        SCOPED_TRACE("after deleting the first of a shared serial");
        ExpectIndexesMatchScan(list, known);
        EXPECT_EQ(list.FindBySerial(5)->devEui, Eui(kSiteB, 5));
    }

    // After Delete(0) and these two adds the list reads B5, A0x80000000, A1, B1, A0xFFFFFFFF, A5,
    // B9, so index 3 is B1.
    list.Add(Eui(kSiteA, 5));  // comes back behind its twin
    list.Add(known.back());
    list.Delete(3);  // Eui(kSiteB, 1), the second of serial 1
    {
        SCOPED_TRACE("after deleting the second of a shared serial");
        ExpectIndexesMatchScan(list, known);
        EXPECT_EQ(list.FindBySerial(1)->devEui, Eui(kSiteA, 1));
    }

    // A stable unsigned sort gives A1, B5, A5, B9, A0x80000000, A0xFFFFFFFF; B5 stays ahead of its
    // twin, so it is the record FindBySerial(5) finds.
    list.SortBySerial();
    {
        SCOPED_TRACE("after sorting");
        ExpectIndexesMatchScan(list, known);
        EXPECT_EQ(list.FindBySerial(5)->devEui, Eui(kSiteB, 5));
    }

    list.Clear();
    {
        SCOPED_TRACE("after clearing");
        EXPECT_EQ(list.Count(), 0U);
        // Once the list is empty every lookup must return nullptr, so the indexes have to be
        // emptied together with the list.
        ExpectIndexesMatchScan(list, known);
    }
}

TEST(BusLoraList, SortBySerialIsUnsignedAndStable) {
    BUS_LORA_LIST list;
    // Added first with serial 5, so a stable sort must keep it ahead of the kSiteA twin that is
    // added last.
    BUS_LORA& later = list.Add(Eui(kSiteB, 5));
    list.Add(Eui(kSiteA, 0xFFFFFFFFU));
    // A signed comparison would place 0x80000000 and 0xFFFFFFFF first; the unsigned order places
    // them last.
    list.Add(Eui(kSiteA, 0x80000000U));
    list.Add(Eui(kSiteA, 1));
    BUS_LORA& twin = list.Add(Eui(kSiteA, 5));

    list.SortBySerial();

    const std::vector<std::uint32_t> expected{1, 5, 5, 0x80000000U, 0xFFFFFFFFU};
    EXPECT_EQ(Serials(list), expected);
    // Equal serials keep the order they were in.
    EXPECT_EQ(list.Item(1), &later);
    EXPECT_EQ(list.Item(2), &twin);
}

TEST(BusLoraList, HooksRunOnCreationAndBeforeDestruction) {
    std::vector<std::string> events;
    {
        BUS_LORA_LIST list;
        list.SetCreationHook(
            [&events](BUS_LORA& record) { events.push_back("made " + record.DevEUIText()); });
        // The lambda captures the list so that each event records Count at the moment the hook
        // runs: 4 inside Delete, and 0 inside Clear and the list's destructor.
        list.SetDestructionHook([&events, &list](BUS_LORA& record) {
            // The record is still whole when its schedule is written.
            events.push_back("gone " + std::to_string(record.SerialNumber()) + " of " +
                             std::to_string(list.Count()));
        });
        list.Add(Eui(kSiteA, 1));
        list.Add(Eui(kSiteA, 2));
        list.Add(Eui(kSiteA, 3));
        list.Add(Eui(kSiteA, 4));
        // Removes the record with serial 2 while the other three records remain.
        list.Delete(1);
        list.Clear();
        list.Add(Eui(kSiteA, 5));
        events.push_back("end");
    }
    const std::vector<std::string> expected{
        "made 0102030000000001",
        "made 0102030000000002",
        "made 0102030000000003",
        "made 0102030000000004",
        "gone 2 of 4",
        // Clear empties the list first, then lets each record go in list order.
        "gone 1 of 0",
        "gone 3 of 0",
        "gone 4 of 0",
        "made 0102030000000005",
        "end",
        // The list's own end saves what is left.
        "gone 5 of 0",
    };
    EXPECT_EQ(events, expected);
}

TEST(BusLoraList, ResetOnJoinClearsReportedValuesButKeepsTheClock) {
    BUS_LORA_LIST list;
    BUS_LORA& unit = list.Add(Eui(kSiteA, 12345));
    unit.type.Set(3);
    unit.mode.Set(1);
    unit.version.Set(0x0107);
    unit.unitTime.Set(1'700'000'000);

    struct Case {
        const char* name;
        std::string json;
        bool found;
    };
    // The matching case comes last, so the misses before it can check that type.received is still
    // set.
    const Case cases[] = {
        {"unknown unit", R"({"devEUI":"0102030000003040"})", false},
        {"blank after the colon", R"({"devEUI": "0102030000003039"})", false},
        {"no devEUI", R"({"deviceName":"bus"})", false},
        {"upper-case text", R"({"devEUI":"0102030000003039","fCnt":0})", true},
    };
    for (const Case& c : cases) {
        BUS_LORA* reset = list.ResetOnJoin(c.json);
        EXPECT_EQ(reset, c.found ? &unit : nullptr) << c.name;
        EXPECT_EQ(unit.type.received, !c.found) << c.name;
    }
    // The mode and version flags are cleared along with type, and VersionText goes empty once its
    // flag is gone; unitTime keeps its flag.
    EXPECT_FALSE(unit.mode.received);
    EXPECT_EQ(unit.VersionText(), "");
    EXPECT_TRUE(unit.unitTime.received);
}

TEST(BusLoraList, ResetOnJoinWithoutDevEuiLeavesAnAllZeroUnitAlone) {
    BUS_LORA_LIST list;
    BUS_LORA& zero = list.Add(DevEui{});
    zero.type.Set(1);
    EXPECT_EQ(list.ResetOnJoin(R"({"devEUI":""})"), nullptr);
    EXPECT_TRUE(zero.type.received);
}

TEST(BusLoraList, HasGatewayComparesTheHexTextInAnyCase) {
    BUS_LORA_LIST list;
    BUS_LORA& unit = list.Add(Eui(kSiteA, 1));
    unit.receptionCount = 2;
    unit.receptions[0].gateway = GatewayFromText("00800000A0001234");
    unit.receptions[1].gateway = GatewayFromText("00800000A00056BC");
    // A gateway of an earlier uplink, beyond the current receptions.
    unit.receptions[2].gateway = GatewayFromText("00800000A0009999");

    struct Case {
        std::string_view text;
        bool heard;
    };
    // Matching ignores letter case; text one digit short, one digit too long, containing the
    // non-hex G, or empty must all fail.
    const Case cases[] = {
        {"00800000A00056BC", true},   {"00800000a00056bc", true},  {"00800000a00056Bc", true},
        {"00800000A0001234", true},   {"00800000A0009999", false}, {"00800000A000123", false},
        {"00800000A00012340", false}, {"00800000A000123G", false}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.HasGateway(c.text), c.heard) << c.text;
    }
}

TEST(BusLoraList, LogReachesTheCallbackOnlyWhileOneIsSet) {
    BUS_LORA_LIST list;
    std::vector<std::string> lines;
    // Without a callback the line is dropped; setting nullptr later switches logging off again.
    list.Log("dropped");
    EXPECT_FALSE(list.IsLogging());
    list.SetLogCallback([&lines](std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(list.IsLogging());
    list.Log("kept");
    list.SetLogCallback(nullptr);
    list.Log("dropped too");
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace nocturna
