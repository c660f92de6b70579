// The map's background plan: a plan of 20000 x 20000 pixels is read whole, while Qt's guard
// stays as it was for every other picture; what cannot be read says why.

#include <gtest/gtest.h>

#include <QImageReader>
#include <QImageWriter>

#include <array>
#include <cstdint>
#include <string>

#include "map/images/BackgroundPicture.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::TempDir;
using testing::WriteBytes;
using Outcome = BackgroundPicture::Outcome;

// Qt's own limit, in megabytes, when nobody changed it.
constexpr int kQtDefaultLimitMb = 128;

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string BigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Chunk(const std::string& type, const std::string& data) {
    return BigEndian(static_cast<std::uint32_t>(data.size())) + type + data +
           BigEndian(Crc32(type + data));
}

// A PNG whose header claims the size, with no picture data: enough for a reader to learn the
// size and refuse it.
std::string PngHeader(std::uint32_t width, std::uint32_t height) {
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           Chunk("IHDR",
                 BigEndian(width) + BigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
           Chunk("IDAT", "") + Chunk("IEND", "");
}

class BackgroundPictureTest : public ::testing::Test {
  protected:
    TempDir dir;
};

// A JPEG: Qt reads it into four bytes a pixel like any photo or scan, and writes and reads
// it several times faster than a PNG of that size.
TEST_F(BackgroundPictureTest, APlanOf20000By20000IsReadWhole) {
    const auto path = dir / "plan.jpg";
    {
        QImage plan(20000, 20000, QImage::Format_RGB32);
        ASSERT_FALSE(plan.isNull());
        plan.fill(QColor(200, 220, 180));
        QImageWriter writer(QString::fromStdString(path.string()), "jpg");
        ASSERT_TRUE(writer.write(plan)) << writer.errorString().toStdString();
    }
    const BackgroundPicture read = ReadBackgroundPicture(path);
    ASSERT_EQ(read.outcome, Outcome::Read) << read.failure;
    EXPECT_EQ(read.picture.size(), QSize(20000, 20000));
    // The far corner was decoded too (JPEG keeps a colour within a step or two).
    const QColor corner = read.picture.pixelColor(19999, 19999);
    EXPECT_NEAR(corner.red(), 200, 4);
    EXPECT_NEAR(corner.green(), 220, 4);
    EXPECT_NEAR(corner.blue(), 180, 4);
    // Only the plan was let through.
    EXPECT_EQ(QImageReader::allocationLimit(), kQtDefaultLimitMb);
}

TEST_F(BackgroundPictureTest, WhatCannotBeReadSaysWhy) {
    WriteBytes(dir / "damaged.png", "\x89PNG\r\n\x1a\n and then nothing of a picture");
    WriteBytes(dir / "huge.png", PngHeader(30000, 30000));
    std::filesystem::create_directories(dir / "folder.png");
    for (const char* name : {"damaged.png", "huge.png", "folder.png"}) {
        const BackgroundPicture read = ReadBackgroundPicture(dir / name);
        EXPECT_EQ(read.outcome, Outcome::Unreadable) << name;
        EXPECT_FALSE(read.failure.empty()) << name;
        EXPECT_TRUE(read.picture.isNull()) << name;
    }
    EXPECT_NE(ReadBackgroundPicture(dir / "huge.png").failure.find("30000x30000"),
              std::string::npos);
    EXPECT_EQ(ReadBackgroundPicture(dir / "gone.png").outcome, Outcome::Missing);
    EXPECT_EQ(ReadBackgroundPicture({}).outcome, Outcome::None);
}

}  // namespace
}  // namespace nocturna
