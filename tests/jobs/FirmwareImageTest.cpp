/*
 * Checks the padded firmware image and the update command builders. A file is padded with 0xFF to
 * whole 48-byte old-protocol blocks, and checksums add little-endian 32-bit words with wraparound.
 * Block views are refused when they would leave the image, and only lengths from 32768 to 59392
 * bytes pass. Update commands carry block numbers, sizes and checksums low byte first after a
 * three-byte header.
 */
#include "jobs/FirmwareImage.h"

#include <gtest/gtest.h>

#include <numeric>

#include "jobs/FirmwareCommands.h"

namespace nocturna {
namespace {

// Fills the buffer with 1, 2, 3 and so on, wrapping modulo 256, so each position's byte is
// predictable.
std::vector<std::uint8_t> Counting(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
    return bytes;
}

TEST(FirmwareImageTest, PaddedWithErasedBytesToWholeOldBlocks) {
    // 40000 is not a multiple of 48: 833 blocks hold 39984 bytes, so an 834th block brings the
    // size to 40032 and adds 32 erased bytes. 40032 is also 5004 units of 8.
    const std::vector<std::uint8_t> file = Counting(40000);
    const FirmwareImage image(file);
    EXPECT_EQ(image.Size(), 40032u);
    EXPECT_EQ(image.BlockCount(kOldProtocolBlockUnit), 834u);
    EXPECT_EQ(image.BlockCount(kNewProtocolBlockUnit), 5004u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), image.Bytes().begin()));
    for (std::size_t at = 40000; at < 40032; ++at) {
        ASSERT_EQ(image.Bytes()[at], 0xFF) << at;
    }
    EXPECT_EQ(FirmwareImage(Counting(48)).Size(), 48u) << "a whole block needs no padding";
    // 59392 is 1237 blocks of 48 plus 16 bytes, so it rounds up to 1238 × 48 = 59424.
    EXPECT_EQ(FirmwareImage::PaddedSize(59392), 59424u);
}

TEST(FirmwareImageTest, ChecksumsAddLittleEndianWordsModulo32Bits) {
    // 0x00000001 + 0x00000102 = 0x103, and in the next case 0xFFFFFFFF + 2 wraps to 1.
    EXPECT_EQ(WordSum(std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00}),
              0x103u);
    EXPECT_EQ(WordSum(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00}),
              1u)
        << "the sum wraps";
    EXPECT_EQ(WordSum(std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}), 0x44332211u);

    const FirmwareImage image(Counting(96));
    const auto bytes = image.Bytes();
    EXPECT_EQ(image.Checksum(), WordSum(bytes));
    EXPECT_EQ(image.BlockChecksum(0, 0, kOldProtocolBlockUnit), WordSum(bytes.first(48)));
    EXPECT_EQ(image.BlockChecksum(1, 1, kOldProtocolBlockUnit), WordSum(bytes.subspan(48)));
    // Block numbers are inclusive and count in the given unit: blocks 3 to 5 of 8 bytes start at
    // offset 24 and span 24 bytes.
    EXPECT_EQ(image.BlockChecksum(3, 5, kNewProtocolBlockUnit), WordSum(bytes.subspan(24, 24)));
    EXPECT_EQ(image.BlockChecksum(0, 99, kOldProtocolBlockUnit), image.Checksum())
        << "a range past the end is cut to the image";
    // Block 5 of 48 bytes would start at 240, past the 96-byte image, so nothing is summed.
    EXPECT_EQ(image.BlockChecksum(5, 9, kOldProtocolBlockUnit), 0u);
}

TEST(FirmwareImageTest, BlocksNeverReachPastTheImage) {
    const FirmwareImage image(Counting(96));
    struct Case {
        std::uint32_t offset;
        std::uint32_t length;
        bool inside;
    };
    // An empty block exactly at the end counts as inside, but one byte further does not.
    // 0xFFFFFFF0 + 32 must be rejected rather than wrap around to a small offset.
    const Case cases[] = {{0, 48, true},   {48, 48, true}, {88, 8, true},  {96, 0, true},
                          {64, 48, false}, {96, 8, false}, {97, 0, false}, {0xFFFFFFF0, 32, false}};
    for (const Case& c : cases) {
        const auto block = image.Block(c.offset, c.length);
        ASSERT_EQ(block.has_value(), c.inside) << c.offset << "+" << c.length;
        if (block) {
            EXPECT_EQ(block->data(), image.Bytes().data() + c.offset);
            EXPECT_EQ(block->size(), c.length);
        }
    }
}

TEST(FirmwareImageTest, LengthsTheUnitsAccept) {
    // Only 32768 through 59392 bytes are accepted, and an empty file is refused as well.
    EXPECT_FALSE(IsValidFirmwareLength(32767));
    EXPECT_TRUE(IsValidFirmwareLength(32768));
    EXPECT_TRUE(IsValidFirmwareLength(59392));
    EXPECT_FALSE(IsValidFirmwareLength(59393));
    EXPECT_FALSE(IsValidFirmwareLength(0));
}

TEST(FirmwareCommandsTest, UpdateCommandBytes) {
    using commands::Payload;
    EXPECT_EQ(commands::FirmwareSync(), (Payload{0x49, 0xFE, 0xFF}));
    EXPECT_EQ(commands::FirmwareSyncOld(), (Payload{0x4E, 0x00, 0x00, 0x00, 0x00}));
    // After the three header bytes, 40032 = 0x9C60 and then the checksum follow as little-endian
    // 32-bit words.
    EXPECT_EQ(commands::FirmwareEnd(40032, 0x11223344),
              (Payload{0x49, 0xFF, 0xFF, 0x60, 0x9C, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11}));
    // The block number 0x0102 goes low byte first, followed by the data unchanged, so a 48-byte
    // block makes a 51-byte payload.
    EXPECT_EQ(commands::FirmwareBlock(0x0102, std::vector<std::uint8_t>{7, 8, 9}),
              (Payload{0x49, 0x02, 0x01, 7, 8, 9}));
    EXPECT_EQ(commands::FirmwareBlock(834, Counting(48)).size(), 51u);
}

}  // namespace
}  // namespace nocturna
