/*
 * Drives the registry's parser with topics of the form lbs/<id>/<rest> and checks the record it
 * returns and what that record gains. A well-formed, permitted ID creates its station even when
 * the rest applies nothing. A malformed prefix or ID, or a refusal by the site profile, returns
 * null and creates nothing. Times come as millisecond UTC suffixes after @ and are stored as local
 * seconds, with 0 stored when the suffix is missing or unreadable. Outputs, inputs and meters are
 * addressed by one-based numbers or serials under do/, di/ and em/.
 */
#include <gtest/gtest.h>

#include <string>

#include "StationFixture.h"
#include "lbs/LbsTopics.h"
#include "lbs/LoraBaseStationList.h"

namespace nocturna {
namespace {

using testing::StationFixture;

class StationParseTest : public StationFixture {};

// 2023-11-14 22:13:20.123 UTC; the station's zone is three hours ahead.
constexpr std::string_view kSentMs = "1700000000123";
// The milliseconds are dropped, and the fixture's bias of -180 minutes adds 10800 seconds.
constexpr std::int32_t kLocalSeconds = 1700000000 + 3 * 3600;

TEST_F(StationParseTest, StationQualityWithTimeCreatesTheStationOnLine) {
    // At station level QLT carries the link state, and 0 means on line.
    LORA_BASE_STATION* station = Parse(Topic("QLT"), "0@" + std::string(kSentMs));
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(Stations().Count(), 1u);
    EXPECT_EQ(station->IdText(), kIdText);
    EXPECT_FALSE(station->offline);
    EXPECT_EQ(station->statusTime, kLocalSeconds);

    // Each later QLT sets the flag again; without a suffix the time is "none".
    EXPECT_EQ(Parse(Topic("QLT"), "1"), station);
    EXPECT_TRUE(station->offline);
    EXPECT_EQ(station->statusTime, 0);
    EXPECT_EQ(Stations().Count(), 1u);
}

TEST_F(StationParseTest, NewStationStartsOfflineWithDefaults) {
    // An output's STT is enough to create the station. The new record starts off line with default
    // schedules, every bySchedule flag false and every meter slot free.
    LORA_BASE_STATION* station = Parse(Topic("do/1/STT"), "1");
    ASSERT_NE(station, nullptr);
    EXPECT_TRUE(station->offline);
    EXPECT_FALSE(station->IsOnLine());
    EXPECT_EQ(station->statusTime, 0);
    for (const RelaySchedule& schedule : station->schedules) {
        EXPECT_EQ(schedule, DefaultRelaySchedule());
    }
    for (bool flag : station->bySchedule) {
        EXPECT_FALSE(flag);
    }
    for (const LBS_METER& meter : station->meters) {
        EXPECT_TRUE(meter.IsFree());
    }
}

TEST_F(StationParseTest, OutputAndInputMessagesUpdateTheirItem) {
    // do/2 reaches outputs[1]. For an item, QLT 1 sets its quality flag, and without a suffix its
    // time is reset to 0.
    LORA_BASE_STATION* station = Parse(Topic("do/2/QLT"), "1");
    ASSERT_NE(station, nullptr);
    EXPECT_TRUE(station->outputs[1].quality);
    EXPECT_EQ(station->outputs[1].time, 0) << "no suffix, no time";

    Parse(Topic("do/2/QLT"), "0@" + std::string(kSentMs));
    EXPECT_FALSE(station->outputs[1].quality);
    EXPECT_EQ(station->outputs[1].time, kLocalSeconds);
    // STT sets only the state, so its suffix 5000 is never read as a time.
    Parse(Topic("do/2/STT"), "1@5000");
    EXPECT_TRUE(station->outputs[1].state);
    EXPECT_EQ(station->outputs[1].time, kLocalSeconds) << "STT never changes the time";

    // Any non-zero quality value counts as set, and di/1 reaches inputs[0].
    Parse(Topic("di/1/QLT"), "7@" + std::string(kSentMs));
    EXPECT_TRUE(station->inputs[0].quality);
    EXPECT_EQ(station->inputs[0].time, kLocalSeconds);
    EXPECT_FALSE(station->outputs[0].quality) << "other items stay";
    EXPECT_FALSE(station->inputs[1].quality);
}

TEST_F(StationParseTest, InputStateKeepsTheLowByteOfTheValue) {
    struct Case {
        const char* payload;
        std::uint8_t state;
    };
    // The value is read as an integer and cut to one byte: 256 gives 0, 257 gives 1 and -1 gives
    // 255. A leading space and plus sign are accepted, and text that is no number gives 0.
    for (const Case& c : {Case{"3", 3}, Case{"256", 0}, Case{"257@1000", 1}, Case{"1", 1},
                          Case{"-1", 255}, Case{"x", 0}, Case{" +2", 2}}) {
        LORA_BASE_STATION* station = Parse(Topic("di/2/STT"), c.payload);
        ASSERT_NE(station, nullptr);
        EXPECT_EQ(station->inputs[1].state, c.state) << c.payload;
    }
}

TEST_F(StationParseTest, ItemNumbersOutsideTheirRangeChangeNothingButReturnTheStation) {
    // Outputs accept numbers 1 to 3 and inputs 1 to 2. Leaves must be STT or QLT, and prefixes are
    // case-sensitive. Each case still creates the station and returns it.
    for (const char* rest : {"do/4/STT", "do/0/QLT", "di/3/STT", "di/-1/QLT", "do/x/STT",
                             "xx/1/STT", "do/1/SHD", "do/1/MOD", "DO/1/STT", "do/1/"}) {
        LORA_BASE_STATION_LIST fresh({dir.Path(), &settings, nullptr, clock});
        LORA_BASE_STATION* station = fresh.ParseMessage(Topic(rest), "1@1000");
        ASSERT_NE(station, nullptr) << rest;
        EXPECT_EQ(fresh.Count(), 1u) << "created although nothing applied: " << rest;
        for (const LBS_OUTPUT& output : station->outputs) {
            EXPECT_FALSE(output.quality || output.state || output.time != 0) << rest;
        }
        for (const LBS_INPUT& input : station->inputs) {
            EXPECT_FALSE(input.quality || input.state != 0 || input.time != 0) << rest;
        }
        EXPECT_TRUE(station->offline) << rest;
    }
}

TEST_F(StationParseTest, LeavesAreRecognisedByTheirFirstCharacters) {
    // Only the first three characters of a leaf count, so STTX acts as STT. The item is read from
    // its leading digits, so 3abc is item 3, and anything after the leaf is ignored.
    LORA_BASE_STATION* station = Parse(Topic("do/3/STTX"), "1");
    ASSERT_NE(station, nullptr);
    EXPECT_TRUE(station->outputs[2].state);
    Parse(Topic("do/3abc/QLT/more"), "1");
    EXPECT_TRUE(station->outputs[2].quality) << "item read by its leading integer";
    Parse(Topic("QLTX/anything"), "0");
    EXPECT_FALSE(station->offline);
}

TEST_F(StationParseTest, TopicsThatNameNoStationAreDropped) {
    const std::string id31(31, 'a');
    const std::string id32(32, 'a');
    // The prefix must be exactly lbs/ in lower case with no leading slash, a leaf must follow the
    // ID, and an ID segment of 32 characters is too long.
    for (const std::string& topic :
         {std::string("lbs"), std::string("LBS/") + std::string(kId) + "/QLT",
          std::string("lbx/") + std::string(kId) + "/QLT", std::string("lbs/") + std::string(kId),
          "lbs/" + id32 + "/QLT", "lbs/" + id32, "/lbs/" + std::string(kId) + "/QLT"}) {
        EXPECT_EQ(Parse(topic, "0"), nullptr) << topic;
    }
    EXPECT_EQ(Stations().Count(), 0u);
    EXPECT_NE(Parse("lbs/" + id31 + "/QLT", "0"), nullptr) << "31 characters still fit";
}

TEST_F(StationParseTest, BrokenItemPathReturnsNoneButKeepsTheNewStation) {
    const std::string long31(31, 'd');
    const std::string long32(32, 'd');
    // With a valid ID the station is created before the rest is checked. So a rest with no leaf,
    // no item number or a 32-character segment returns null but still leaves one record.
    for (const std::string& rest : {std::string("do"), std::string("do/1"), std::string("STT"),
                                    long32 + "/1/STT", "do/" + long32 + "/STT", std::string("")}) {
        EXPECT_EQ(Parse(Topic(rest), "1"), nullptr) << rest;
    }
    EXPECT_EQ(Stations().Count(), 1u);
    EXPECT_NE(Parse(Topic(long31 + "/1/STT"), "1"), nullptr) << "31 characters still fit";
}

TEST_F(StationParseTest, IdBytesComeFromTheHexDigitsWithZeroForTheRest) {
    struct Case {
        const char* segment;
        const char* idText;
    };
    // Each character fills one nibble in order: a non-hex character gives 0, characters past the
    // sixteenth are dropped and missing nibbles are 0. So ABC becomes abc followed by thirteen
    // zeros.
    for (const Case& c :
         {Case{"0102030405A6B7C8", "0102030405a6b7c8"},
          Case{"0102030405a6b7c8ffff", "0102030405a6b7c8"}, Case{"ABC", "abc0000000000000"},
          Case{"zz12", "0012000000000000"}, Case{"", "0000000000000000"}}) {
        const StationId id = StationIdFromText(c.segment);
        EXPECT_EQ(StationIdText(id), c.idText) << c.segment;
    }
    // Upper- and lower-case spellings name the same station.
    LORA_BASE_STATION* upper = Parse("lbs/00000000000000AB/QLT", "0");
    // The ID is stored as bytes, so both spellings find the same record.
    EXPECT_EQ(Parse("lbs/00000000000000ab/QLT", "0"), upper);
    EXPECT_EQ(Stations().Count(), 1u);
}

TEST_F(StationParseTest, SiteProfileIsAskedForEveryMessageWithTheIdAsWritten) {
    // The profile enables the check and lists only the upper-case ID 00000000000000AB.
    testing::WriteBytes(dir / "lim.ini",
                        "[SETUP]\r\nACTIVE=1\r\nUSELBS=1\r\n[LBS]\r\n0=00000000000000AB\r\n");
    profile = std::make_unique<LIMITATIONS>(dir / "lim.ini");

    // The profile is consulted before a record is made, so a refused ID adds nothing.
    EXPECT_EQ(Parse("lbs/00000000000000CD/QLT", "0"), nullptr);
    EXPECT_EQ(Stations().Count(), 0u) << "a refused station leaves no trace";

    LORA_BASE_STATION* station = Parse("lbs/00000000000000AB/QLT", "0");
    ASSERT_NE(station, nullptr);
    EXPECT_FALSE(station->offline);
    // The same bytes spelled in lower case are refused, although the station exists.
    EXPECT_EQ(Parse("lbs/00000000000000ab/QLT", "1"), nullptr);
    // The refused QLT 1 never reached the record; had it done so, it would have marked the station
    // off line.
    EXPECT_FALSE(station->offline);
}

TEST_F(StationParseTest, MeterValuesKeepDecimalCommaAndTheirTimes) {
    struct Case {
        const char* payload;
        double value;
        std::int32_t time;
    };
    // Comma and point both serve as the decimal point, and reading stops at the second one, so
    // 1.234,5 gives 1.234. An unreadable time stores 0, and none or an empty payload gives 0.
    // Every case writes the same slot, and UA is values[0].
    for (const Case& c : {Case{"230,5", 230.5, 0}, Case{"230.5", 230.5, 0},
                          Case{"1.234,5", 1.234, 0}, Case{"1,5@1700000000123", 1.5, kLocalSeconds},
                          Case{"-12.25@x", -12.25, 0}, Case{"none", 0.0, 0}, Case{"", 0.0, 0}}) {
        LORA_BASE_STATION* station = Parse(Topic("em/SN001/UA"), c.payload);
        ASSERT_NE(station, nullptr);
        EXPECT_DOUBLE_EQ(station->meters[0].values[0].value, c.value) << c.payload;
        EXPECT_EQ(station->meters[0].values[0].time, c.time) << c.payload;
    }
}

TEST_F(StationParseTest, AValueThatIsNoFiniteNumberKeepsTheLastReading) {
    ASSERT_NE(Parse(Topic("em/SN001/UA"), "230,5@1700000000123"), nullptr);
    // NaN, infinities and values beyond the double range leave both value and time as they were,
    // even with a new time suffix.
    for (const char* payload : {"nan", "NAN@1700000099000", "inf", "-inf", "infinity", "1e999",
                                "-1e999", "1e400@1700000099000"}) {
        LORA_BASE_STATION* station = Parse(Topic("em/SN001/UA"), payload);
        ASSERT_NE(station, nullptr) << payload << ": the station still refreshes its views";
        EXPECT_DOUBLE_EQ(station->meters[0].values[0].value, 230.5) << payload;
        EXPECT_EQ(station->meters[0].values[0].time, kLocalSeconds) << payload;
    }
    // A finite value is taken again; 1e308 is large but a number.
    LORA_BASE_STATION* station = Parse(Topic("em/SN001/UA"), "1e308");
    EXPECT_DOUBLE_EQ(station->meters[0].values[0].value, 1e308);
    EXPECT_EQ(station->meters[0].values[0].time, 0);
}

TEST_F(StationParseTest, EmptyOrMalformedIdsNameNoStation) {
    // Topic IDs are checked more strictly than StationIdFromText. An empty ID, non-hex letters,
    // spaces, wildcards, a 0x prefix or a minus sign refuse the message instead of turning into
    // zero bytes.
    for (const std::string topic :
         {"lbs//QLT", "lbs//do/1/STT", "lbs/zz12/QLT", "lbs/0102 0304/QLT", "lbs/+/QLT",
          "lbs/#/QLT", "lbs/0x0102/QLT", "lbs/01020304050607g8/em/A/UA", "lbs/-1/QLT"}) {
        EXPECT_EQ(Parse(topic, "0"), nullptr) << topic;
    }
    EXPECT_EQ(Stations().Count(), 0u) << "no station 0000000000000000 either";
    EXPECT_EQ(Stations().FindByText("0000000000000000"), nullptr);
    // Short IDs of hex digits only are IDs; the missing bytes are zero.
    LORA_BASE_STATION* shortId = Parse("lbs/00AB01/QLT", "0");
    ASSERT_NE(shortId, nullptr);
    EXPECT_EQ(shortId->IdText(), "00ab010000000000");
}

TEST_F(StationParseTest, EveryMeterCodeFillsItsOwnValue) {
    // Code i receives i + 1 with a decimal comma, so its slot holds i + 1.5 unless a later message
    // overwrites it.
    for (std::size_t code = 0; code < kMeterValueCodes.size(); ++code) {
        Parse(Topic("em/SN001/" + std::string(kMeterValueCodes[code])),
              std::to_string(code + 1) + ",5");
    }
    Parse(Topic("em/SN001/COSSX"), "99");  // still COSS, by its first four characters
    const LBS_METER& meter = Stations().Item(0)->meters[0];
    EXPECT_EQ(meter.Name(), "SN001");
    for (std::size_t code = 0; code < kMeterValueCodes.size(); ++code) {
        const double expected = kMeterValueCodes[code] == "COSS" ? 99.0 : code + 1.5;
        EXPECT_DOUBLE_EQ(meter.values[code].value, expected) << kMeterValueCodes[code];
    }
    EXPECT_TRUE(Stations().Item(0)->meters[1].IsFree());
}

TEST_F(StationParseTest, MeterQualityAndUnknownLeafStillClaimASlot) {
    // A meter's QLT 1 marks that meter off line and stores its time, apart from the station's own
    // flag.
    LORA_BASE_STATION* station = Parse(Topic("em/A1/QLT"), "1@" + std::string(kSentMs));
    ASSERT_NE(station, nullptr);
    EXPECT_TRUE(station->meters[0].offline);
    EXPECT_EQ(station->meters[0].qualityTime, kLocalSeconds);
    // An unknown leaf still claims a slot and names it, but sets no value and no time.
    EXPECT_EQ(Parse(Topic("em/B2/XYZ"), "5"), station);
    EXPECT_EQ(station->meters[1].Name(), "B2") << "named although the leaf is unknown";
    EXPECT_FALSE(station->meters[1].offline);
    for (const LBS_METER_VALUE& value : station->meters[1].values) {
        EXPECT_EQ(value.time, 0);
        EXPECT_EQ(value.value, 0.0);
    }
    // QLT 0 clears the flag, and with no suffix it resets the time to 0.
    Parse(Topic("em/A1/QLT"), "0");
    EXPECT_FALSE(station->meters[0].offline);
    EXPECT_EQ(station->meters[0].qualityTime, 0);
}

TEST_F(StationParseTest, SeventeenthMeterIsIgnored) {
    // Each new serial claims the next free slot in order of first appearance, until no slot is
    // left.
    for (int meter = 1; meter <= 17; ++meter) {
        Parse(Topic("em/M" + std::to_string(meter) + "/UA"), std::to_string(meter));
    }
    LORA_BASE_STATION* station = Stations().Item(0);
    ASSERT_NE(station, nullptr);
    for (std::size_t slot = 0; slot < kMeterSlots; ++slot) {
        EXPECT_EQ(station->meters[slot].Name(), "M" + std::to_string(slot + 1));
        EXPECT_EQ(station->meters[slot].values[0].value, static_cast<double>(slot + 1));
    }
    // Known meters still update; the seventeenth's messages change nothing but name the station.
    EXPECT_EQ(Parse(Topic("em/M17/QLT"), "1"), station);
    EXPECT_EQ(Parse(Topic("em/M3/UA"), "33"), station);
    EXPECT_EQ(station->meters[2].values[0].value, 33.0);
    // M17 never got a slot, so its QLT 1 marked no meter off line.
    for (const LBS_METER& meter : station->meters) {
        EXPECT_NE(meter.Name(), "M17");
        EXPECT_FALSE(meter.offline);
    }
}

TEST_F(StationParseTest, EmptyMeterSerialLeavesTheFreeSlotsClean) {
    // An empty serial claims no slot, so neither its value nor its timed QLT reaches slot 0 before
    // NEW does.
    LORA_BASE_STATION* station = Parse(Topic("em//UA"), "230");
    ASSERT_NE(station, nullptr) << "the station is still reported";
    Parse(Topic("em//QLT"), "1@1000000");
    Parse(Topic("em/NEW/IA"), "5");
    EXPECT_EQ(station->meters[0].Name(), "NEW");
    EXPECT_FALSE(station->meters[0].offline);
    EXPECT_EQ(station->meters[0].qualityTime, 0);
    EXPECT_EQ(station->meters[0].values[0].value, 0.0) << "UA never sent by this meter";
    EXPECT_EQ(station->meters[0].values[3].value, 5.0);
}

TEST_F(StationParseTest, TopicAndPayloadEndAtAZeroByte) {
    using namespace std::literals;
    // The topic is cut at the zero byte to em/AB, a meter path with no leaf, so null is returned.
    LORA_BASE_STATION* station = Parse(Topic("em/AB\0CD/UA"sv), "12\0@1700000000123"sv);
    ASSERT_EQ(station, nullptr) << "the topic ends inside the serial";
    // Here the zero byte comes after the leaf, and the payload is cut to 12, which drops its time
    // suffix.
    station = Parse(Topic("em/AB/UA\0junk"sv), "12\0@1700000000123"sv);
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->meters[0].Name(), "AB");
    EXPECT_EQ(station->meters[0].values[0].time, 0) << "the suffix lay behind the end";
}

}  // namespace
}  // namespace nocturna
