/*
 * Drives SimulatedUnit only through Receive, which takes one command payload and returns the list
 * of answers that come back. The tests check those answers against the state the unit exposes:
 * Mode, Day, Flash, LastEnd and the loss counters. Command payloads are either built by the
 * FirmwareCommands helpers or written out byte by byte. An empty answer list stands for a command
 * that was ignored or refused, or for a message that was lost.
 */
#include "sim/SimulatedUnit.h"

#include <gtest/gtest.h>

#include "jobs/FirmwareCommands.h"
#include "jobs/FirmwareImage.h"
#include "schedule/DefaultSchedule.h"

namespace nocturna {
namespace {

using Payload = SimulatedUnit::Payload;
using Answers = std::vector<Payload>;

// The two versions make the unit follow the two update protocols tested below: block 1 lands at
// flash offset 8 under kNewVersion and at offset 48 under kOldVersion.
constexpr std::uint16_t kNewVersion = 0x0207;
constexpr std::uint16_t kOldVersion = 0x0105;

// Builds the expected answer to a day read or write: 0x07, then the day as a little-endian 16-bit
// number, then the record's bytes. Day 365 gives 0x07, 0x6D, 0x01.
Payload DayAnswer(std::uint16_t day, const DayRecord& record) {
    Payload payload{0x07, static_cast<std::uint8_t>(day & 0xFF),
                    static_cast<std::uint8_t>(day >> 8)};
    const auto bytes = record.ToBytes();
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return payload;
}

TEST(SimulatedUnitTest, ModeCommandsAreAnsweredWithTheNewMode) {
    SimulatedUnit unit;
    EXPECT_EQ(unit.Receive(Payload{'B', 0xFF, 0x58, 0x02}), (Answers{{1, 2, 2, 255}}));
    EXPECT_EQ(unit.Receive(Payload{'D', 100, 10, 40, 0, 0}), (Answers{{1, 1, 2, 100}}));
    EXPECT_EQ(unit.Receive(Payload{'A'}), (Answers{{1, 0, 2, 100}}));
    EXPECT_EQ(unit.Mode(), 0);
    EXPECT_EQ(unit.Receive(Payload{'E'}), (Answers{{0, 1, 1, 0, 2, 100, 6, 0x07, 0x02, 8, 100}}));
    EXPECT_TRUE(unit.Receive(Payload{'B', 0xFF}).empty()) << "a truncated command is ignored";
    EXPECT_TRUE(unit.Receive(Payload{}).empty());
    EXPECT_TRUE(unit.Receive(Payload{'C', 1, 0, 0, 0}).empty()) << "no answer to a clock change";
}

TEST(SimulatedUnitTest, ScheduleDaysAreReadAndWritten) {
    SimulatedUnit unit;
    // A unit built without settings answers day reads from DefaultDay.
    EXPECT_EQ(unit.Receive(Payload{'F', 5, 0}), (Answers{DayAnswer(5, DefaultDay(5))}));
    DayRecord record;
    record.entries[0] = {100, 1};
    record.entries[1] = {200, 2};
    // A write carries its day in the same little-endian form: 0x6D, 0x01 is 365. The answer echoes
    // the day as stored.
    Payload write{'G', 0x6D, 0x01};
    const auto bytes = record.ToBytes();
    write.insert(write.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(unit.Receive(write), (Answers{DayAnswer(365, record)}));
    EXPECT_EQ(unit.Day(365), record);
    // 0x90, 0x01 is 0x0190 = 400, which is past day 365.
    EXPECT_TRUE(unit.Receive(Payload{'F', 0x90, 0x01}).empty()) << "day 400 does not exist";
    // A write whose record is only two bytes long gets no answer and, as the next check shows,
    // leaves day 5 at its default.
    EXPECT_TRUE(unit.Receive(Payload{'G', 5, 0, 1, 2}).empty());
    EXPECT_EQ(unit.Day(5), DefaultDay(5));
}

TEST(SimulatedUnitTest, UnitsSharingAYearKeepTheirOwnWrites) {
    // Both units share this one year, in which day 7 is changed before either unit is built.
    auto year = std::make_shared<YearSchedule>(DefaultSchedule());
    DayRecord shared;
    shared.entries[0] = {10, 5};
    shared.entries[1] = {20, 6};
    (*year)[7] = shared;
    SimulatedUnit first(SimulatedUnitSettings{.schedule = year});
    SimulatedUnit second(SimulatedUnitSettings{.schedule = year});
    DayRecord own;
    own.entries[0] = {100, 1};
    own.entries[1] = {200, 2};
    first.SetDay(7, own);
    second.SetDay(8, own);
    EXPECT_EQ(first.Day(7), own);
    EXPECT_EQ(first.Day(8), DefaultDay(8));
    EXPECT_EQ(second.Day(7), shared) << "the other unit's write stays its own";
    EXPECT_EQ(second.Day(8), own);
    // The shared year itself sees neither unit's SetDay.
    EXPECT_EQ((*year)[7], shared);
    EXPECT_EQ((*year)[8], DefaultDay(8));
}

TEST(SimulatedUnitTest, NewProtocolUpdateCommands) {
    SimulatedUnit unit(SimulatedUnitSettings{.version = kNewVersion});
    // The new protocol answers a sync with 15 followed by 0xFE, 0xFF.
    EXPECT_EQ(unit.Receive(commands::FirmwareSync()), (Answers{{15, 0xFE, 0xFF}}));
    const Payload block{1, 0, 0, 0, 2, 0, 0, 0};
    // The answer echoes the block number as a little-endian 16-bit value. Block 1 of 8 bytes fills
    // flash offsets 8 to 15.
    EXPECT_EQ(unit.Receive(commands::FirmwareBlock(1, block)), (Answers{{15, 1, 0}}));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), unit.Flash().begin() + 8));
    // The checksum answer is 17, then both query arguments as little-endian 16-bit numbers, then a
    // 32-bit little-endian sum. The block written above sums to 3.
    EXPECT_EQ(unit.Receive(commands::ChecksumQuery(1, 1)), (Answers{{17, 1, 0, 1, 0, 3, 0, 0, 0}}));

    // The end answer reports the unit's own sum over its first 48 flash bytes, not the sender's
    // expected value. LastEnd keeps both values.
    const std::uint32_t own = WordSum(unit.Flash().first(48));
    const Answers end = unit.Receive(commands::FirmwareEnd(48, 0x12345678));
    EXPECT_EQ(end,
              (Answers{{15, 0xFF, 0xFF, static_cast<std::uint8_t>(own),
                        static_cast<std::uint8_t>(own >> 8), static_cast<std::uint8_t>(own >> 16),
                        static_cast<std::uint8_t>(own >> 24)}}));
    ASSERT_TRUE(unit.LastEnd().has_value());
    EXPECT_EQ(unit.LastEnd()->expectedChecksum, 0x12345678u);
    EXPECT_EQ(unit.LastEnd()->flashChecksum, own);
    EXPECT_TRUE(unit.Receive(commands::FirmwareBlock(0xFFFD, block)).empty())
        << "a block past the flash is refused";
}

TEST(SimulatedUnitTest, OldProtocolUpdateCommands) {
    SimulatedUnit unit(SimulatedUnitSettings{.version = kOldVersion});
    EXPECT_TRUE(unit.Receive(commands::FirmwareSync()).empty()) << "old units know no sync";
    const Payload shortBlock(8, 0x11);
    // An old unit refuses an 8-byte block, since its blocks are 48 bytes long.
    EXPECT_TRUE(unit.Receive(commands::FirmwareBlock(1, shortBlock)).empty());
    const Payload block(48, 0x22);
    EXPECT_EQ(unit.Receive(commands::FirmwareBlock(1, block)), (Answers{{15, 1, 0}}));
    // Byte 47 still reads 0xFF, so block 1 starts exactly at 1 × 48 and flash that was never
    // written reads 0xFF.
    EXPECT_EQ(unit.Flash()[47], 0xFF);
    EXPECT_EQ(unit.Flash()[48], 0x22);
    EXPECT_EQ(unit.Flash()[95], 0x22);
    const std::uint32_t sum = WordSum(unit.Flash().subspan(48, 48));
    EXPECT_EQ(unit.Receive(commands::ChecksumQuery(1, 1)),
              (Answers{{17, 1, 0, 1, 0, static_cast<std::uint8_t>(sum),
                        static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum >> 16),
                        static_cast<std::uint8_t>(sum >> 24)}}));
    // Under the old protocol the end answer carries no checksum.
    EXPECT_EQ(unit.Receive(commands::FirmwareEnd(96, 0)), (Answers{{15, 0xFF, 0xFF}}));
}

TEST(SimulatedUnitTest, AStuckFlashCellKeepsItsErasedValue) {
    // stuckFlashByte names a flash offset that ignores writes. Block 1 covers offsets 8 to 15, so
    // offset 10 lies inside it.
    SimulatedUnit unit(SimulatedUnitSettings{.version = kNewVersion, .stuckFlashByte = 10});
    unit.Receive(commands::FirmwareBlock(1, Payload(8, 0x33)));
    EXPECT_EQ(unit.Flash()[9], 0x33);
    EXPECT_EQ(unit.Flash()[10], 0xFF);
    EXPECT_EQ(unit.Flash()[11], 0x33);
}

TEST(SimulatedUnitTest, LossFollowsTheSeededShares) {
    // With every downlink lost, the command never reaches the unit. It is counted as a lost
    // downlink, and no uplink loss is counted.
    SimulatedUnit silent(SimulatedUnitSettings{.downlinkLossPercent = 100});
    EXPECT_TRUE(silent.Receive(Payload{'E'}).empty());
    EXPECT_EQ(silent.LostDownlinks(), 1u);
    EXPECT_EQ(silent.LostUplinks(), 0u);

    const SimulatedUnitSettings lossy{
        .downlinkLossPercent = 20, .uplinkLossPercent = 20, .seed = 5};
    SimulatedUnit unit(lossy);
    SimulatedUnit twin(lossy);
    std::size_t answered = 0;
    for (int i = 0; i < 2000; ++i) {
        const Answers answers = unit.Receive(Payload{'E'});
        EXPECT_EQ(twin.Receive(Payload{'E'}), answers) << "the same seed loses the same messages";
        answered += answers.size();
    }
    // Each command ends as exactly one of three outcomes: answered, lost on the downlink, or lost
    // on the uplink.
    EXPECT_EQ(answered + unit.LostDownlinks() + unit.LostUplinks(), 2000u);
    // 20% of 2000 commands is 400 expected downlink losses.
    EXPECT_GT(unit.LostDownlinks(), 300u);
    EXPECT_LT(unit.LostDownlinks(), 500u);
    // Uplink loss applies only to the roughly 1600 commands that got through. A fifth of those
    // gives about 320 expected losses.
    EXPECT_GT(unit.LostUplinks(), 240u);
    EXPECT_LT(unit.LostUplinks(), 400u);
}

}  // namespace
}  // namespace nocturna
