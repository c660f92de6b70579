/*
 * Drives whole firmware update jobs against a simulated unit and checks what they send and how
 * they end. Each test builds a unit and a job through Prepare. It then advances the job with
 * tasks.Process, DeliverNext, ProcessAt or RunUntil, which carry downlinks to the unit and its
 * answers back. Results are read from the published downlinks (payload and status reference), the
 * job's firmware state, the panel log and the unit's flash. Parameterised suites run one scenario
 * under the new protocol (version 2.7, 8-byte numbering grid) and the old one (1.5, 48-byte
 * blocks).
 */
#include "jobs/FirmwareUpdate.h"

#include <gtest/gtest.h>

#include <random>

#include "JobFixture.h"
#include "jobs/FirmwareCommands.h"
#include "jobs/UpdateStart.h"

namespace nocturna {
namespace {

using testing::Downlink;
using testing::JobFixture;
// The fixture's command sender is called `commands`, so the builders go by another name.
namespace cmd = nocturna::commands;

// Status texts show these as 2.7 and 1.5. In these tests the first gets the new protocol and the
// second the old one.
constexpr std::uint16_t kNewVersion = 0x0207;
constexpr std::uint16_t kOldVersion = 0x0105;
// Upper bound on simulated time for the lossy runs.
constexpr std::uint64_t kSixHoursMs = 6ull * 3600 * 1000;

class FirmwareUpdateTest : public JobFixture {
  protected:
    // A given seed always yields the same file. Masking to 0..0x7F keeps the file from ever
    // resembling the 0xFF padding, so a flash comparison cannot pass on erased bytes.
    std::filesystem::path WriteFirmware(std::size_t length, std::uint32_t seed = 3) {
        std::mt19937 engine(seed);
        fileBytes.resize(length);
        for (auto& byte : fileBytes) {
            byte = static_cast<std::uint8_t>(engine() & 0x7F);  // never an erased byte
        }
        // Every call rewrites the same lamp.bin, which the check of fileName in
        // StartRefusesBadFilesAndASecondUpdate relies on.
        const std::filesystem::path path = dir / "lamp.bin";
        testing::WriteBytes(path, std::string(fileBytes.begin(), fileBytes.end()));
        return path;
    }

    // A unit, a 40000-byte file and its update job (not yet started).
    BUS_TASK& Prepare(SimulatedUnitSettings unitSettings, bool resume = false) {
        unit = &AddUnit(kUnitText, unitSettings);
        // The 40000-byte file gives a job image padded to 40032 bytes.
        const UpdateStart started = StartUpdate(tasks, Record(), WriteFirmware(40000), resume);
        EXPECT_FALSE(started.message.has_value());
        EXPECT_NE(started.job, nullptr);
        // Later checks compare against the job's own image, padding included, rather than against
        // fileBytes.
        image = started.job->firmware.image;
        return *started.job;
    }

    const testing::RecordingJobArea::PanelLog& Panel() const { return area.panels.at(0); }
    // A job that succeeds is deleted and its panel dies, while a failed one stays with the Failed
    // icon, so either condition ends a run.
    bool Finished() const { return !Panel().alive || Panel().icons.back() == JobState::Failed; }
    bool FlashHoldsTheImage() const {
        // Only the image's length is compared, padding included; flash beyond it is ignored.
        const auto flash = unit->Flash().first(image.Size());
        return std::equal(flash.begin(), flash.end(), image.Bytes().begin());
    }

    std::vector<std::uint8_t> fileBytes;
    FirmwareImage image;
    SimulatedUnit* unit = nullptr;
};

struct LossyCase {
    const char* name;
    std::uint16_t version;
    const char* success;
};

class LossyUpdateTest : public FirmwareUpdateTest,
                        public ::testing::WithParamInterface<LossyCase> {};

TEST_P(LossyUpdateTest, UpdateCompletesDespiteLosingAFifthOfAllMessages) {
    Prepare(SimulatedUnitSettings{.version = GetParam().version,
                                  .downlinkLossPercent = 20,
                                  .uplinkLossPercent = 20,
                                  .seed = 2024});
    ASSERT_TRUE(RunUntil([this] { return Finished(); }, kSixHoursMs)) << Panel().Status();
    EXPECT_EQ(Panel().Status(), GetParam().success);
    EXPECT_EQ(Panel().icons.back(), JobState::Done);
    EXPECT_EQ(tasks.Count(), 0u) << "done jobs are deleted";
    EXPECT_TRUE(FlashHoldsTheImage());
    // The unpadded file must also match flash from its first byte.
    EXPECT_TRUE(std::equal(fileBytes.begin(), fileBytes.end(), unit->Flash().begin()));
    ASSERT_TRUE(unit->LastEnd().has_value());
    // The unit received an end command for the padded size of 40032 bytes along with the image
    // checksum.
    EXPECT_EQ(unit->LastEnd()->size, 40032u);
    EXPECT_EQ(unit->LastEnd()->expectedChecksum, image.Checksum());
    // More than 20 losses in each direction shows the run really went through the resend paths.
    EXPECT_GT(unit->LostDownlinks(), 20u);
    EXPECT_GT(unit->LostUplinks(), 20u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, LossyUpdateTest,
                         ::testing::Values(LossyCase{"new", kNewVersion,
                                                     "Обновление: УСПЕШНО ! CS в норме ..."},
                                           LossyCase{"old", kOldVersion, "Обновление: УСПЕШНО !"}),
                         [](const auto& row) { return std::string(row.param.name); });

struct SequenceCase {
    const char* name;
    std::uint16_t version;
    std::size_t blocks;
    std::vector<std::string> firstReferences;
    std::string lastBlockReference;
    std::size_t lastBlockLength;
    std::string endReferencePrefix;
};

class UpdateSequenceTest : public FirmwareUpdateTest,
                           public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(UpdateSequenceTest, StatusLinesNameEveryCommandSent) {
    const SequenceCase& row = GetParam();
    Prepare(SimulatedUnitSettings{.version = row.version});
    ASSERT_TRUE(RunUntil([this] { return Finished(); }, 60000));
    const auto downlinks = Downlinks();
    // No loss is configured, so nothing is resent and the count is exact.
    ASSERT_EQ(downlinks.size(), 1 + row.blocks + 1) << "synchronise, every block, the end";
    for (std::size_t i = 0; i < row.firstReferences.size(); ++i) {
        EXPECT_EQ(downlinks[i].reference, row.firstReferences[i]);
    }
    // Downlink 0 is the synchronisation, so blocks occupy indices 1 through blocks and the last
    // block sits at index blocks.
    const Downlink& lastBlock = downlinks[row.blocks];
    EXPECT_EQ(lastBlock.reference, row.lastBlockReference);
    EXPECT_EQ(lastBlock.payload.size(), row.lastBlockLength);
    const Downlink& end = downlinks.back();
    EXPECT_EQ(end.reference.substr(0, row.endReferencePrefix.size()), row.endReferencePrefix);
    EXPECT_EQ(end.payload, cmd::FirmwareEnd(40032, image.Checksum()));
    EXPECT_TRUE(FlashHoldsTheImage());
}

// In the new protocol, blocks are 224 bytes numbered in 8-byte units (224 / 8 = 28). 178 × 224 =
// 39872 leaves a final block of 160 bytes with number 4984 and a 163-byte payload, for 179 blocks
// in all. In the old protocol there are 834 blocks of 48, numbered 0 to 833, and the last one
// starts at 39984 with a 51-byte payload.
INSTANTIATE_TEST_SUITE_P(
    Protocols, UpdateSequenceTest,
    ::testing::Values(
        SequenceCase{"new",
                     kNewVersion,
                     179,
                     {"Синхронизация 0% ... Попытка 1 ...", "Обновление ПО: 0% 0/40032 NUM=0 (224)",
                      "Обновление ПО: 0% 224/40032 NUM=28 (224)"},
                     "Обновление ПО: 99% 39872/40032 NUM=4984 (160)",
                     163,
                     "Обновление: ПЕРЕЗАГРУЗКА ! Попытка 1 CS=0x"},
        SequenceCase{"old",
                     kOldVersion,
                     834,
                     {"Синхронизация 0% ... Попытка 1 ...", "Обновление ПО: 0% 0/40032 NUM=0 (48)",
                      "Обновление ПО: 0% 48/40032 NUM=1 (48)"},
                     "Обновление ПО: 99% 39984/40032 NUM=833 (48)",
                     51,
                     "Обновление: ПЕРЕЗАГРУЗКА ! Попытка 1"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FirmwareUpdateTest, EndCommandOfTheNewProtocolNamesTheChecksum) {
    Prepare(SimulatedUnitSettings{.version = kNewVersion});
    ASSERT_TRUE(RunUntil([this] { return Finished(); }, 60000));
    // Room for eight hex digits plus the terminating zero; %08X gives uppercase digits with
    // leading zeros, as the status shows.
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", image.Checksum());
    EXPECT_EQ(Downlinks().back().reference,
              "Обновление: ПЕРЕЗАГРУЗКА ! Попытка 1 CS=0x" + std::string(digits));
}

TEST_F(FirmwareUpdateTest, ResumeBisectsToTheFirstBlockTheUnitLacks) {
    BUS_TASK& job = Prepare(SimulatedUnitSettings{.version = kOldVersion}, true);
    // 4800 bytes are 100 old 48-byte blocks, numbers 0 to 99.
    unit->LoadFlash(0, image.Bytes().first(4800));  // 100 good blocks from an earlier run
    tasks.Process();
    // Twelve checksum answers: block 0 alone, the whole image 0..833, then ten bisection steps.
    for (int reply = 0; reply < 12; ++reply) {
        ASSERT_TRUE(DeliverNext());
    }
    EXPECT_EQ(job.firmware.sent, 4800u);
    EXPECT_FALSE(job.firmware.checkMode);
    EXPECT_EQ(job.phase, kPhaseSync);

    const auto downlinks = Downlinks();
    ASSERT_EQ(downlinks.size(), 13u);
    // Each query covers blocks 0..last. Blocks 0..99 match, so 416, 208 and 104 fail and 52, 78,
    // 91 and 97 pass. 100 fails because it includes the erased block 100, then 98 and 99 pass.
    // That leaves block 100 as the first one missing and 4800 bytes as sent.
    const std::uint16_t lasts[] = {0, 833, 416, 208, 104, 52, 78, 91, 97, 100, 98, 99};
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(downlinks[i].payload, cmd::ChecksumQuery(0, lasts[i])) << i;
    }
    EXPECT_EQ(downlinks[0].reference, "Проверка CS: 0...0 (0%) Попытка 1 ...");
    EXPECT_EQ(downlinks[2].reference, "Проверка CS: 0...416 (50%) Попытка 1 ...");
    EXPECT_EQ(downlinks[12].payload, cmd::FirmwareSyncOld());
    // 4800 / 40032 is 11.99%, shown as 11%.
    EXPECT_EQ(downlinks[12].reference, "Синхронизация 11% ... Попытка 1 ...");

    ASSERT_TRUE(RunUntil([this] { return Finished(); }, 60000));
    EXPECT_EQ(Panel().Status(), "Обновление: УСПЕШНО !");
    const auto all = Downlinks();
    EXPECT_EQ(all.at(13).payload, cmd::FirmwareBlock(100, image.Bytes().subspan(4800, 48)));
    // After the 13 downlinks so far come 834 − 100 = 734 blocks, then one end command.
    EXPECT_EQ(all.size(), 13 + 734 + 1u) << "only the blocks the unit lacked";
    EXPECT_TRUE(FlashHoldsTheImage());
}

TEST_F(FirmwareUpdateTest, ResumeOnAUnitHoldingTheWholeImageOnlyEnds) {
    Prepare(SimulatedUnitSettings{.version = kNewVersion}, true);
    unit->LoadFlash(0, image.Bytes());
    ASSERT_TRUE(RunUntil([this] { return Finished(); }, 60000));
    EXPECT_EQ(Panel().Status(), "Обновление: УСПЕШНО ! CS в норме ...");
    const auto downlinks = Downlinks();
    ASSERT_EQ(downlinks.size(), 3u);
    // In the new protocol the whole image is units 0..5003 of 8 bytes. Once both ranges match, the
    // job goes straight to the end command.
    EXPECT_EQ(downlinks[0].payload, cmd::ChecksumQuery(0, 0));
    EXPECT_EQ(downlinks[1].payload, cmd::ChecksumQuery(0, 5003));
    EXPECT_EQ(downlinks[2].payload, cmd::FirmwareEnd(40032, image.Checksum()));
}

TEST_F(FirmwareUpdateTest, ResumeOnAUnitWithAWrongFirstBlockStartsOver) {
    Prepare(SimulatedUnitSettings{.version = kNewVersion}, true);
    // No flash was loaded into the unit, so block 0's checksum disagrees and the job synchronises
    // from offset 0 without bisecting.
    tasks.Process();
    ASSERT_TRUE(DeliverNext());
    ASSERT_TRUE(DeliverNext());
    const auto downlinks = Downlinks();
    ASSERT_EQ(downlinks.size(), 3u);
    EXPECT_EQ(downlinks[0].payload, cmd::ChecksumQuery(0, 0));
    EXPECT_EQ(downlinks[1].payload, cmd::FirmwareSync());
    EXPECT_EQ(downlinks[2].reference, "Обновление ПО: 0% 0/40032 NUM=0 (224)");
}

TEST_F(FirmwareUpdateTest, WrongFinalChecksumFailsTheJob) {
    // With stuckFlashByte set, the transfer runs to the end, but the unit's checksum does not
    // match the image.
    Prepare(SimulatedUnitSettings{.version = kNewVersion, .stuckFlashByte = 1000});
    ASSERT_TRUE(RunUntil([this] { return Finished(); }, 60000));
    EXPECT_EQ(Panel().Status(), "Обновление: ОШИБКА! В БУС ошибочная CS !");
    EXPECT_EQ(Panel().icons.back(), JobState::Failed);
    ASSERT_EQ(tasks.Count(), 1u) << "a failed job stays for the operator";
    EXPECT_EQ(tasks.Item(0)->State(), JobState::Failed);
    // Processing again neither restarts nor clears the failed job.
    tasks.Process();
    EXPECT_EQ(tasks.Item(0)->State(), JobState::Failed);
}

TEST_F(FirmwareUpdateTest, FinalAckWithoutChecksumSucceedsOnlyForARunningJob) {
    BUS_TASK& job = Prepare(SimulatedUnitSettings{.version = kNewVersion});
    // Block 65535 with no checksum is the final acknowledgement. Before the first Process the job
    // is still waiting and ignores it.
    tasks.OnUpdateAck(Eui(kUnitText), 65535, false, 0);
    EXPECT_EQ(job.State(), JobState::Waiting) << "a waiting job takes no acknowledgement";
    tasks.Process();
    tasks.OnUpdateAck(Eui(kUnitText), 65535, false, 0);
    // Without a checksum, the success text omits the checksum remark.
    EXPECT_EQ(Panel().Status(), "Обновление: УСПЕШНО !");
    EXPECT_EQ(Panel().icons.back(), JobState::Done);
}

struct StaleAckCase {
    const char* name;
    std::uint16_t version;
    std::uint16_t blockAfterFirst;
};

class StaleAckTest : public FirmwareUpdateTest,
                     public ::testing::WithParamInterface<StaleAckCase> {};

TEST_P(StaleAckTest, AnOldBlockNumberResendsTheCurrentBlock) {
    BUS_TASK& job = Prepare(SimulatedUnitSettings{.version = GetParam().version});
    tasks.Process();
    ASSERT_TRUE(DeliverNext());  // synchronised: block 0 goes out
    ASSERT_TRUE(DeliverNext());  // block 0 acknowledged: the next block goes out
    const std::size_t sent = publisher.published.size();
    const std::uint32_t confirmed = job.firmware.sent;
    // Acknowledging block 0 again is stale. The job resends exactly the block it last sent and
    // keeps its confirmed count.
    tasks.OnUpdateAck(Eui(kUnitText), 0, false, 0);
    ASSERT_EQ(publisher.published.size(), sent + 1);
    const auto downlinks = Downlinks();
    EXPECT_EQ(downlinks[sent].payload, downlinks[sent - 1].payload);
    // Payload byte 1 is the low byte of the block number: 224 / 8 = 28 in the new protocol, 1 in
    // the old.
    EXPECT_EQ(downlinks[sent].payload.at(1), GetParam().blockAfterFirst);
    EXPECT_EQ(job.firmware.sent, confirmed);
}

INSTANTIATE_TEST_SUITE_P(Protocols, StaleAckTest,
                         ::testing::Values(StaleAckCase{"new", kNewVersion, 28},
                                           StaleAckCase{"old", kOldVersion, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(FirmwareUpdateTest, BlockSizeFollowsTheDataRateAndTheConfiguredMaximum) {
    struct Row {
        std::uint8_t dataRate;
        std::uint32_t maxSize;
        std::uint32_t remaining;
        std::uint32_t size;
    };
    // Rates 0, 2 and 8 give 32 bytes and rate 3 gives 96. Rates 4, 5 and 7 allow the configured
    // maximum. The result never exceeds the bytes remaining, as the last row with 40 shows.
    const Row rows[] = {{5, 96, 40032, 96},   {5, 224, 40032, 224}, {3, 224, 40032, 96},
                        {0, 224, 40032, 32},  {2, 224, 40032, 32},  {4, 224, 40032, 224},
                        {7, 224, 40032, 224}, {8, 224, 40032, 32},  {5, 224, 40, 40}};
    for (const Row& row : rows) {
        EXPECT_EQ(NewProtocolBlockSize(row.dataRate, row.maxSize, row.remaining), row.size)
            << int(row.dataRate) << " " << row.maxSize << " " << row.remaining;
    }

    // A stored MaxSize of 100 yields 96-byte blocks and 20 yields 32, as the first block's
    // reference shows.
    const std::pair<std::int32_t, const char*> stored[] = {
        {100, "Обновление ПО: 0% 0/40032 NUM=0 (96)"},
        {20, "Обновление ПО: 0% 0/40032 NUM=0 (32)"}};
    for (const auto& [maxSize, reference] : stored) {
        store.WriteInteger("TASK", "MaxSize", maxSize);
        Prepare(SimulatedUnitSettings{.version = kNewVersion});
        const std::size_t base = publisher.published.size();
        tasks.Process();
        ASSERT_TRUE(DeliverNext());
        ASSERT_EQ(Downlinks().size(), base + 2);
        EXPECT_EQ(Downlinks()[base + 1].reference, reference);
        // Clear removes the job, and Exchange lets the unit answer the block in flight, so nothing
        // carries into the next round.
        tasks.Clear();
        Exchange();  // the unit answers the block, but no job is left to move on
    }
}

TEST_F(FirmwareUpdateTest, ALateAckNeverConfirmsMoreThanTheUnitGotAfterTheRateRose) {
    // Rate 0 makes the first block 32 bytes.
    dataRate = 0;
    BUS_TASK& job = Prepare(SimulatedUnitSettings{.version = kNewVersion});
    tasks.Process();
    ASSERT_TRUE(DeliverNext());  // synchronised at the slowest rate: block 0 with 32 bytes
    const Downlink small = Downlinks().back();
    ASSERT_EQ(small.payload.size(), 3u + 32);
    DropNext();
    // The unit writes the block now, but its reply is held back until after the rate has risen.
    const auto lateAck = unit->Receive(small.payload);  // written, but the answer is slow

    dataRate = 5;
    // One timeout later the job synchronises again.
    ProcessAt(clock.TickMs() + job.timeout);
    ASSERT_TRUE(DeliverNext());  // synchronised again, now at a fast rate
    EXPECT_EQ(Downlinks().back().reference, "Обновление ПО: 0% 0/40032 NUM=0 (32)")
        << "the repeat is no larger than what the late answer may acknowledge";
    DropNext();
    ASSERT_EQ(lateAck.size(), 1u);
    Uplink(kUnitText, lateAck[0]);
    // The late reply confirms exactly the 32 bytes. The next block starts at unit 32 / 8 = 4 and
    // uses the full 224 bytes.
    EXPECT_EQ(job.firmware.sent, 32u);
    EXPECT_EQ(Downlinks().back().reference, "Обновление ПО: 0% 32/40032 NUM=4 (224)");

    ASSERT_TRUE(RunUntil([this] { return Finished(); }, 60000));
    EXPECT_EQ(Panel().Status(), "Обновление: УСПЕШНО ! CS в норме ...");
    EXPECT_TRUE(FlashHoldsTheImage());
}

TEST_F(FirmwareUpdateTest, LostBlocksResynchroniseButNeverFailTheJob) {
    BUS_TASK& job = Prepare(SimulatedUnitSettings{.version = kNewVersion});
    // Two attempts are enough to fail an unanswered synchronisation. Even so, five lost blocks in
    // a row leave the job running, each time back at attempt 1.
    job.attempts = 2;
    tasks.Process();
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(DeliverNext()) << "the synchronisation is answered";
        DropNext();  // and the block is lost
        ProcessAt(clock.TickMs() + job.timeout);
        EXPECT_EQ(job.State(), JobState::Running);
        EXPECT_EQ(job.Status(), "Синхронизация 0% ... Попытка 1 ...");
    }
}

TEST_F(FirmwareUpdateTest, UnansweredSynchronisationFailsAfterTheAttempts) {
    BUS_TASK& job =
        Prepare(SimulatedUnitSettings{.version = kNewVersion, .downlinkLossPercent = 100});
    job.attempts = 3;
    job.timeout = 10000;
    // Synchronisations go out at 100000, 110000 and 120000. The job fails only at 130000, one full
    // timeout after the third, so 129999 is still inside it.
    ProcessAt(100000);
    ProcessAt(110000);
    ProcessAt(120000);
    EXPECT_EQ(job.Status(), "Синхронизация 0% ... Попытка 3 ...");
    ProcessAt(129999);
    EXPECT_EQ(job.State(), JobState::Running);
    ProcessAt(130000);
    EXPECT_EQ(job.State(), JobState::Failed);
    EXPECT_EQ(job.Status(), "Ошибка выполнения!");
    // Exactly the three synchronisations were published, and nothing after the failure.
    EXPECT_EQ(publisher.published.size(), 3u);
}

TEST_F(FirmwareUpdateTest, AUnitThatLeftTheRegistryFailsTheNextStep) {
    BUS_TASK& job = Prepare(SimulatedUnitSettings{.version = kNewVersion});
    tasks.Process();
    // With the unit gone from the registry, the next timeout step fails the job instead of
    // resending.
    registry.Clear();
    ProcessAt(clock.TickMs() + job.timeout);
    EXPECT_EQ(job.State(), JobState::Failed);
    // Only the first synchronisation was ever published.
    EXPECT_EQ(publisher.published.size(), 1u);
}

// Every data block sent so far carries the image's own bytes at the offset its number names
// on the protocol's grid, and none reaches past the image.
::testing::AssertionResult BlocksMatchTheImage(const std::vector<Downlink>& downlinks,
                                               const FirmwareImage& image, std::uint32_t unit) {
    // Each payload starts with a leading byte followed by the block number, low byte first.
    constexpr std::size_t kHeader = 3;
    for (const Downlink& downlink : downlinks) {
        const auto& payload = downlink.payload;
        if (payload.size() <= kHeader || payload[0] != 0x49) {
            continue;  // synchronisation, end or checksum query
        }
        const std::uint32_t number = payload[1] | payload[2] << 8;
        // 0xFFFE and 0xFFFF are the numbers FirmwareSync and FirmwareEnd use, and those share the
        // leading byte, so they are not data blocks.
        if (number >= 0xFFFE) {
            continue;
        }
        // Computed in 64 bits so that offset plus length cannot wrap before the bounds check.
        const std::uint64_t offset = std::uint64_t{number} * unit;
        const std::size_t length = payload.size() - kHeader;
        if (offset + length > image.Size()) {
            return ::testing::AssertionFailure() << downlink.reference << ": past the image";
        }
        if (!std::equal(payload.begin() + kHeader, payload.end(),
                        image.Bytes().begin() + static_cast<std::ptrdiff_t>(offset))) {
            return ::testing::AssertionFailure() << downlink.reference << ": other bytes";
        }
    }
    return ::testing::AssertionSuccess();
}

struct VersionChangeCase {
    const char* name;
    std::uint16_t started;
    std::uint16_t reported;
    // Numbering grid of the protocol the job started with: 8 bytes for new, 48 for old.
    std::uint32_t unit;
    int dataRate;
    std::uint32_t confirmed;  // when the version changes
    const char* status;
};

class VersionChangeTest : public FirmwareUpdateTest,
                          public ::testing::WithParamInterface<VersionChangeCase> {};

// 40000 confirmed bytes lie off the old protocol's 48-byte grid: switching grids there would
// send a 48-byte block reaching 16 bytes past the 40032-byte image under a wrong number.
TEST_P(VersionChangeTest, AVersionChangeMidTransferFailsTheJobCleanly) {
    const VersionChangeCase& row = GetParam();
    // Rate 0 makes the new protocol send 32-byte blocks, so exactly 40000 bytes are reached after
    // 1250 blocks. The old case uses rate 5 and stops at 833 × 48 = 39984.
    dataRate = row.dataRate;
    BUS_TASK& job = Prepare(SimulatedUnitSettings{.version = row.started});
    tasks.Process();
    while (job.firmware.sent < row.confirmed) {
        ASSERT_TRUE(DeliverNext()) << job.Status();
    }
    ASSERT_EQ(job.firmware.sent, row.confirmed);
    const SimulatedUnit reporter(SimulatedUnitSettings{.version = row.reported});
    // A second simulated unit with the other version builds the report, which arrives under the
    // same unit identity.
    Uplink(kUnitText, reporter.Report());
    const std::size_t before = publisher.published.size();
    Exchange();  // the unit acknowledges the block in flight
    EXPECT_EQ(job.State(), JobState::Failed);
    // Versions print as high byte, dot, low byte: 0x0207 is 2.7 and 0x0105 is 1.5.
    EXPECT_EQ(job.Status(), row.status);
    EXPECT_EQ(publisher.published.size(), before) << "nothing more is sent";
    // Every block sent still lies on the starting protocol's grid and inside the image.
    EXPECT_TRUE(BlocksMatchTheImage(Downlinks(), image, row.unit));
    // A later timeout neither revives the failed job nor sends anything.
    ProcessAt(clock.TickMs() + job.timeout);
    EXPECT_EQ(job.State(), JobState::Failed);
    EXPECT_EQ(publisher.published.size(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionChangeTest,
    ::testing::Values(
        VersionChangeCase{"new_to_old", kNewVersion, kOldVersion, 8, 0, 40000,
                          "Обновление: ОШИБКА! Версия ПО БУС изменилась (была 2.7, теперь 1.5)"},
        VersionChangeCase{"old_to_new", kOldVersion, kNewVersion, 48, 5, 39984,
                          "Обновление: ОШИБКА! Версия ПО БУС изменилась (была 1.5, теперь 2.7)"}),
    [](const auto& row) { return std::string(row.param.name); });

// The operator deletes the unit; its next acknowledgement makes a new record that knows no
// version (0.0, the old protocol). The job must not go on with that record.
TEST_F(FirmwareUpdateTest, ARecordMadeAgainByItsOwnAcknowledgementFailsTheJob) {
    dataRate = 0;
    BUS_TASK& job = Prepare(SimulatedUnitSettings{.version = kNewVersion});
    tasks.Process();
    // At rate 0 blocks are 32 bytes, so sent stops at exactly 40000 = 1250 × 32.
    while (job.firmware.sent < 40000) {
        ASSERT_TRUE(DeliverNext()) << job.Status();
    }
    // Deleting the record leaves the job pointing to a unit the registry no longer holds.
    registry.Delete(static_cast<std::size_t>(registry.IndexOf(&Record())));
    const std::size_t before = publisher.published.size();
    Exchange();
    const BUS_LORA* again = registry.FindByDevEUI(Eui(kUnitText));
    ASSERT_NE(again, nullptr) << "the acknowledgement made a new record";
    EXPECT_FALSE(again->version.received);
    EXPECT_EQ(job.State(), JobState::Failed);
    EXPECT_EQ(job.Status(), "Обновление: ОШИБКА! БУС удалён из списка устройств");
    EXPECT_EQ(publisher.published.size(), before);
    // Every block sent still lies on the new protocol's 8-byte grid.
    EXPECT_TRUE(BlocksMatchTheImage(Downlinks(), image, 8));
}

TEST_F(FirmwareUpdateTest, TheProtocolIsTheOneOfTheVersionAtTheStart) {
    // Reported 1.5 when the job started: old protocol, even if the record were read later.
    BUS_TASK& job = Prepare(SimulatedUnitSettings{.version = kOldVersion});
    tasks.Process();
    EXPECT_EQ(job.firmware.protocol, UpdateProtocol::Old);
    // The old protocol synchronises with FirmwareSyncOld.
    EXPECT_EQ(Downlinks().back().payload, cmd::FirmwareSyncOld());
}

TEST_F(FirmwareUpdateTest, AnUpdateJobWithoutAnImageFailsAtOnce) {
    AddUnit(kUnitText);
    // Added directly rather than through StartUpdate, so the job carries no image and fails on its
    // first Process before publishing anything.
    BUS_TASK& job = tasks.AddJob(Eui(kUnitText), JobKind::FirmwareUpdate);
    tasks.Process();
    EXPECT_EQ(job.State(), JobState::Failed);
    EXPECT_TRUE(publisher.published.empty());
}

TEST_F(FirmwareUpdateTest, StartRefusesBadFilesAndASecondUpdate) {
    AddUnit(kUnitText);
    const std::filesystem::path missing = dir / "missing.bin";
    UpdateStart result = StartUpdate(tasks, Record(), missing, false);
    ASSERT_TRUE(result.message.has_value());
    // The message names the full path.
    EXPECT_EQ(result.message->text, "Не удалось открыть файл:\n" + missing.string());
    EXPECT_EQ(result.message->caption, "Ошибка");
    EXPECT_EQ(result.job, nullptr);

    // One byte too short, one byte too long, and empty.
    for (const std::size_t length : {std::size_t{32767}, std::size_t{59393}, std::size_t{0}}) {
        const auto path = WriteFirmware(length);
        result = StartUpdate(tasks, Record(), path, false);
        ASSERT_TRUE(result.message.has_value()) << length;
        EXPECT_EQ(result.message->text, "Ошибка длины файла:\n" + path.string());
        EXPECT_EQ(result.message->caption, "Ошибка");
    }
    // Refused starts leave no job behind.
    EXPECT_EQ(tasks.Count(), 0u);

    result = StartUpdate(tasks, Record(), WriteFirmware(32768), true);
    ASSERT_NE(result.job, nullptr);
    EXPECT_FALSE(result.message.has_value());
    // 32768 is padded to 683 × 48 = 32784 bytes, the total shown in the header.
    EXPECT_EQ(result.job->Header(), "12345: Обновление ПО (Всего байтов: 32784)");
    // Starting with resume set puts the job in check mode, which begins with checksum queries, as
    // the resume tests show.
    EXPECT_TRUE(result.job->firmware.checkMode);
    EXPECT_EQ(result.job->firmware.fileName, (dir / "lamp.bin").string());
    EXPECT_EQ(tasks.FindUpdateJob(Eui(kUnitText)), result.job);

    result = StartUpdate(tasks, Record(), WriteFirmware(59392), false);
    ASSERT_TRUE(result.message.has_value());
    // A second update for the same unit is refused while the first job exists, and the caption
    // names the unit's EUI.
    EXPECT_EQ(result.message->text, "Программирование уже выполняется ...");
    EXPECT_EQ(result.message->caption, "БУС 0102030400003039");
    EXPECT_EQ(tasks.Count(), 1u);
}

TEST(UpdateHintTest, HintTextsByPhase) {
    struct Row {
        UpdateProgress progress;
        const char* hint;
    };
    // Row 2: 20016 bytes in 61 s leave 20016 more, so 61 s remain. Row 5: 48 bytes in 2 s leave
    // 40032 − 4800 = 35232 bytes, which is 1468 s or 24:28. Percentages truncate: 30000 / 40032 is
    // 74.9%, shown as 74. Only the file name is shown, never its directory.
    const Row rows[] = {
        {{"/data/fw/lamp.bin", 0, 40032, 32, 0, 500, true},
         "Обновление ПО\nФайл: lamp.bin\nВыполнено: 0 %\nВыполняется синхронизация...\n"
         "Записано: 0 из 40032"},
        {{"/data/fw/lamp.bin", 20016, 40032, 224, 20016, 61000, false},
         "Обновление ПО\nФайл: lamp.bin\nЗаписано в сеансе: 20016 (50%)\n"
         "Заняло времени: 00:01:01\nОсталось времени: 00:01:01\nВыполнено: 50 %\n"
         "Послано: 20016 из 40032\nРазмер пакета: 224"},
        {{"lamp.bin", 30000, 40032, 224, 10000, 999, false},
         "Обновление ПО\nФайл: lamp.bin\nВыполнено: 74 %\nПослано: 30000 из 40032\n"
         "Размер пакета: 224"},
        {{"lamp.bin", 40032, 40032, 160, 40032, 3723000, false},
         "Обновление ПО\nФайл: lamp.bin\nЗаписано в сеансе: 40032 (100%)\n"
         "Заняло времени: 01:02:03\nОсталось времени: 00:00:00\nВыполнено: 100 %\n"
         "Данные записаны!\nВыполняется перезагрузка ..."},
        {{"lamp.bin", 4800, 40032, 48, 48, 2000, true},
         "Обновление ПО\nФайл: lamp.bin\nЗаписано в сеансе: 48 (0%)\n"
         "Заняло времени: 00:00:02\nОсталось времени: 00:24:28\nВыполнено: 11 %\n"
         "Выполняется синхронизация...\nЗаписано: 4800 из 40032"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(UpdateHint(row.progress), row.hint);
    }
    // The check hint shows the block range being verified and the image's total block count.
    EXPECT_EQ(CheckHint("/data/fw/lamp.bin", 0, 416, 834),
              "Обновление ПО\nФайл: lamp.bin\nПроверка записанного...\nБлоки: 0...416\n"
              "Всего блоков в прошивке: 834");
}

}  // namespace
}  // namespace nocturna
