/*
 * Tests BUS_SET_MODE_LIST, the list of wanted modes per serial, and its file SetMode.ini. Put
 * keeps one entry per serial, replacing it in place or appending it. Index operations ignore
 * positions out of range, and serial lookups must follow sorts, deletions and clears. Load reads
 * sections named 0, 1, 2 and so on until one is missing or has no SN, and Save rewrites the file
 * from scratch in list order. ParseSerialRange is checked in a separate parameterized suite.
 */
#include "device/ModeSets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/IniFile.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The defaults match a default-built ModeSetEntry: dimming 255, on level 10, off level 40.
ModeSetEntry Entry(std::int32_t serial, std::int32_t mode, std::uint8_t dimming = 255,
                   std::uint8_t levelOn = 10, std::uint8_t levelOff = 40) {
    return ModeSetEntry{serial, mode, dimming, levelOn, levelOff};
}

// Copies every entry in list order through Item, so comparisons check order as well as content.
std::vector<ModeSetEntry> Entries(const BUS_SET_MODE_LIST& list) {
    std::vector<ModeSetEntry> entries;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        entries.push_back(*list.Item(i));
    }
    return entries;
}

std::vector<std::int32_t> Serials(const BUS_SET_MODE_LIST& list) {
    std::vector<std::int32_t> serials;
    for (const auto& entry : Entries(list)) {
        serials.push_back(entry.serial);
    }
    return serials;
}

TEST(ModeSetEntry, NewEntryHasTheListDefaults) {
    EXPECT_EQ(ModeSetEntry{}, Entry(0, 0, 255, 10, 40));
}

TEST(ModeSetList, PutReplacesTheEntryOfTheSameSerialAndAppendsOthers) {
    BUS_SET_MODE_LIST list;
    list.Put(Entry(5, 0));
    list.Put(Entry(3, 1, 100));
    list.Put(Entry(5, 2, 7));

    // Serial 5 is replaced at its original position, not moved to the end.
    EXPECT_EQ(Entries(list), (std::vector{Entry(5, 2, 7), Entry(3, 1, 100)}));
    EXPECT_EQ(list.IndexOfSerial(3), 1);
    EXPECT_EQ(list.IndexOfSerial(4), -1);
    ASSERT_NE(list.FindBySerial(5), nullptr);
    EXPECT_EQ(list.FindBySerial(5)->dimming, 7);
    EXPECT_EQ(list.FindBySerial(4), nullptr);
}

TEST(ModeSetList, IndexOperationsIgnoreIndexesOutOfRange) {
    BUS_SET_MODE_LIST list;
    list.Put(Entry(1, 0));
    list.Put(Entry(2, 0));

    // Item and Delete at position 2 of a two-entry list do nothing.
    EXPECT_EQ(list.Item(2), nullptr);
    list.Delete(2);
    EXPECT_EQ(Serials(list), (std::vector<std::int32_t>{1, 2}));
    list.Delete(0);
    EXPECT_EQ(Serials(list), (std::vector<std::int32_t>{2}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

// Lookups must see the new positions after SortBySerial and Delete. Deleting index 0 moves 20 to
// index 0, and DeleteSerials ignores serials absent from the list, such as 99.
TEST(ModeSetList, LookupsFollowSortsAndDeletions) {
    BUS_SET_MODE_LIST list;
    for (const std::int32_t serial : {50, 10, 40, 20, 30}) {
        list.Put(Entry(serial, 0));
    }
    list.SortBySerial();
    EXPECT_EQ(list.IndexOfSerial(10), 0);
    EXPECT_EQ(list.IndexOfSerial(50), 4);
    list.Delete(0);
    EXPECT_EQ(list.IndexOfSerial(10), -1);
    EXPECT_EQ(list.IndexOfSerial(20), 0);
    list.DeleteSerials({20, 40, 99});
    EXPECT_EQ(Serials(list), (std::vector<std::int32_t>{30, 50}));
    EXPECT_EQ(list.IndexOfSerial(50), 1);
    EXPECT_EQ(list.FindBySerial(40), nullptr);
    list.Put(Entry(40, 1));
    // The re-added 40 is appended after 30 and 50, so it sits at index 2.
    EXPECT_EQ(list.IndexOfSerial(40), 2);
    list.Clear();
    EXPECT_EQ(list.IndexOfSerial(30), -1);
    list.Put(Entry(30, 2));
    EXPECT_EQ(list.FindBySerial(30)->mode, 2);
}

TEST(ModeSetList, CopyFromReplacesTheWholeList) {
    BUS_SET_MODE_LIST source;
    source.Put(Entry(9, 1, 50));
    source.Put(Entry(8, 2, 0));
    BUS_SET_MODE_LIST target;
    target.Put(Entry(1, 0));

    target.CopyFrom(source);
    EXPECT_EQ(Entries(target), Entries(source));

    // Copying a list onto itself leaves it unchanged.
    target.CopyFrom(target);
    EXPECT_EQ(Entries(target), Entries(source));
}

TEST(ModeSetList, SortsBySerialAscendingIncludingNegativeSerials) {
    BUS_SET_MODE_LIST list;
    // Serials are signed, so -2 sorts first.
    for (const std::int32_t serial : {300, -2, 7, 12345, 0}) {
        list.Put(Entry(serial, 0));
    }
    list.SortBySerial();
    EXPECT_EQ(Serials(list), (std::vector<std::int32_t>{-2, 0, 7, 300, 12345}));
}

class ModeSetFileTest : public ::testing::Test {
  protected:
    std::filesystem::path File() const { return dir_ / "SetMode.ini"; }
    // Writes the text to SetMode.ini and loads it into a fresh list.
    BUS_SET_MODE_LIST LoadText(std::string_view text) {
        WriteBytes(File(), text);
        BUS_SET_MODE_LIST list;
        list.Load(File());
        return list;
    }

    TempDir dir_;
};

TEST_F(ModeSetFileTest, LoadStopsAtTheFirstMissingSection) {
    // There is no [2] section, so loading stops and [3] is never read. Keys missing from a section
    // give M=0, D=0, ON=10 and OF=40, so D defaults to 0 here rather than the 255 of a new entry.
    const auto list = LoadText(
        "[0]\r\nSN=5\r\nM=1\r\nD=100\r\nON=20\r\nOF=60\r\n"
        "[1]\r\nSN=7\r\n"
        "[3]\r\nSN=9\r\nM=2\r\n");
    EXPECT_EQ(Entries(list), (std::vector{Entry(5, 1, 100, 20, 60), Entry(7, 0, 0, 10, 40)}));
}

TEST_F(ModeSetFileTest, LoadStopsAtTheFirstSectionWithoutSerial) {
    // Section [1] has no SN, so loading ends there even though [2] is complete.
    const auto list = LoadText("[0]\r\nSN=1\r\n[1]\r\nM=2\r\nD=5\r\n[2]\r\nSN=3\r\n");
    EXPECT_EQ(Serials(list), (std::vector<std::int32_t>{1}));
}

TEST_F(ModeSetFileTest, ALaterSectionForTheSameSerialReplacesTheEarlierEntry) {
    // The later [2] replaces serial 5 in place, so the order stays 5, 6.
    const auto list = LoadText(
        "[0]\r\nSN=5\r\nM=1\r\n"
        "[1]\r\nSN=6\r\n"
        "[2]\r\nSN=5\r\nM=2\r\nD=30\r\n");
    EXPECT_EQ(Entries(list), (std::vector{Entry(5, 2, 30, 10, 40), Entry(6, 0, 0, 10, 40)}));
}

TEST_F(ModeSetFileTest, LoadReplacesWhatTheListHeld) {
    BUS_SET_MODE_LIST list;
    list.Put(Entry(99, 2));
    WriteBytes(File(), "[0]\r\nSN=1\r\n");
    list.Load(File());
    EXPECT_EQ(Serials(list), (std::vector<std::int32_t>{1}));
}

// Load empties the list even when the file is missing, and it never creates the file.
TEST_F(ModeSetFileTest, AMissingFileGivesAnEmptyListAndIsNotCreated) {
    BUS_SET_MODE_LIST list;
    list.Put(Entry(99, 2));
    list.Load(File());
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(File()));
}

// Values at the ends of their ranges and a negative serial check that Save and Load agree on every
// field.
TEST_F(ModeSetFileTest, SaveWritesEveryEntryInListOrderAndLoadReadsThemBack) {
    BUS_SET_MODE_LIST list;
    list.Put(Entry(12345, 2, 0, 1, 2));
    list.Put(Entry(-7, 1, 100, 10, 40));
    list.Put(Entry(3, 0, 255, 255, 0));
    ASSERT_TRUE(list.Save(File()));

    BUS_SET_MODE_LIST loaded;
    loaded.Load(File());
    EXPECT_EQ(Entries(loaded), Entries(list));

    const TFastIniFile store(File());
    ASSERT_EQ(store.SectionCount(), 3u);
    EXPECT_EQ(store.SectionAt(0)->Name(), "0");
    EXPECT_EQ(store.ReadInteger("0", "SN", -1), 12345);
    EXPECT_EQ(store.ReadInteger("0", "D", -1), 0);
    EXPECT_EQ(store.ReadInteger("1", "M", -1), 1);
    EXPECT_EQ(store.ReadInteger("2", "ON", -1), 255);
    EXPECT_EQ(store.ReadInteger("2", "OF", -1), 0);
}

// Save drops foreign sections and extra keys, writing only SN, M, D, ON and OF per entry as CRLF
// lines.
TEST_F(ModeSetFileTest, SaveLeavesNothingOfTheOldFile) {
    WriteBytes(File(),
               "[Other]\r\nX=1\r\n[0]\r\nSN=1\r\nExtra=5\r\n[1]\r\nSN=2\r\n[2]\r\nSN=3\r\n");
    BUS_SET_MODE_LIST list;
    list.Put(Entry(42, 1, 9, 8, 7));
    ASSERT_TRUE(list.Save(File()));

    EXPECT_EQ(ReadBytes(File()), "[0]\r\nSN=42\r\nM=1\r\nD=9\r\nON=8\r\nOF=7\r\n");
}

// A range text with the pair it should give, or nullopt when it must be rejected.
struct RangeCase {
    const char* name;
    const char* text;
    std::optional<std::pair<std::int32_t, std::int32_t>> expected;
};

class SerialRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SerialRangeTest, Parses) {
    EXPECT_EQ(ParseSerialRange(GetParam().text), GetParam().expected);
}

using Range = std::pair<std::int32_t, std::int32_t>;

// Blanks around the numbers and the '-' are allowed, the order is kept as written, and the second
// number stops after its digits. A first part that is not a number reads as 0, yet an empty first
// part fails, as does a missing second number or a missing '-'.
INSTANTIATE_TEST_SUITE_P(
    ModeSets, SerialRangeTest,
    ::testing::Values(
        RangeCase{"Spaced", "7 - 9", Range{7, 9}}, RangeCase{"Tight", "5-26", Range{5, 26}},
        RangeCase{"Surrounded", "  1-10 \t", Range{1, 10}}, RangeCase{"Single", "7-7", Range{7, 7}},
        RangeCase{"Reversed", "9-7", Range{9, 7}},
        RangeCase{"SecondRunsToItsDigits", "1-10-20", Range{1, 10}},
        RangeCase{"FirstNotANumber", "abc-9", Range{0, 9}},
        RangeCase{"NoSecond", "7-", std::nullopt}, RangeCase{"BlankSecond", "7 -   ", std::nullopt},
        RangeCase{"NoFirst", "-9", std::nullopt}, RangeCase{"NoSeparator", "7", std::nullopt},
        RangeCase{"Empty", "", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace nocturna
