/*
 * Tests LoadSetImage and PlaceholderImage on pictures written into a fresh temporary directory for
 * each test. The masking follows the file extension: BMP files lose their top-left colour, other
 * non-PNG files their bottom-left colour, and PNG files keep their own alpha. Unreadable, empty or
 * missing files give a null image, and the placeholder is a black-framed, crossed white picture
 * with red text.
 */
#include <gtest/gtest.h>

#include "PictureFiles.h"
#include "map/images/SetImage.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::Picture;
using testing::SavePicture;

class SetImageTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
};

TEST_F(SetImageTest, BitmapMaskMakesTheTopLeftColourTransparent) {
    const auto path = dir / "lamp.BMP";
    // The picture is 4 by 3, so (0,0) is the red top-left pixel, (0,2) the green bottom-left one
    // and (3,1) blue fill; only the red one should turn transparent.
    SavePicture(Picture(4, 3, Qt::blue, Qt::red, Qt::green), path, "BMP");
    const QImage masked = LoadSetImage(path, true);
    ASSERT_FALSE(masked.isNull());
    EXPECT_EQ(masked.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(masked.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(masked.pixel(0, 2)), 255);
    EXPECT_EQ(qAlpha(masked.pixel(3, 1)), 255);
    const QImage plain = LoadSetImage(path, false);
    EXPECT_EQ(qAlpha(plain.pixel(0, 0)), 255);
}

TEST_F(SetImageTest, OtherPicturesMaskTheBottomLeftColour) {
    // Any extension but PNG and BMP goes through the general loader, which reads the content.
    const auto path = dir / "lamp.gif";
    // The content is BMP despite the .gif name; with masking on, the green pixel at (0,2) loses
    // its alpha while red at (0,0) and the blue fill keep theirs.
    SavePicture(Picture(4, 3, Qt::blue, Qt::red, Qt::green), path, "BMP");
    const QImage masked = LoadSetImage(path, true);
    ASSERT_FALSE(masked.isNull());
    EXPECT_EQ(qAlpha(masked.pixel(0, 2)), 0);
    EXPECT_EQ(qAlpha(masked.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(masked.pixel(2, 2)), 255);
}

TEST_F(SetImageTest, PngKeepsItsOwnTransparencyAndIgnoresTheMask) {
    const auto path = dir / "lamp.png";
    // The fill is half-transparent blue and the bottom-left pixel fully transparent; alphas 128,
    // 255 and 0 must come back unchanged although masking is requested.
    SavePicture(Picture(4, 4, QColor(0, 0, 255, 128), Qt::red, Qt::transparent), path, "PNG");
    const QImage image = LoadSetImage(path, true);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 128);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(image.pixel(0, 3)), 0);
}

TEST_F(SetImageTest, FilesThatHoldNoPictureFail) {
    testing::WriteBytes(dir / "broken.png", "not a picture at all");
    testing::WriteBytes(dir / "broken.jpg", "");
    EXPECT_TRUE(LoadSetImage(dir / "broken.png", false).isNull());
    EXPECT_TRUE(LoadSetImage(dir / "broken.jpg", true).isNull());
    EXPECT_TRUE(LoadSetImage(dir / "absent.bmp", true).isNull());
    // A PNG file is read as PNG only.
    SavePicture(Picture(2, 2, Qt::blue, Qt::red, Qt::green), dir / "bitmap.png", "BMP");
    EXPECT_TRUE(LoadSetImage(dir / "bitmap.png", false).isNull());
}

TEST_F(SetImageTest, PlaceholderIsFramedCrossedAndSaysTheFileIsMissing) {
    const QImage image = PlaceholderImage(32, 24);
    ASSERT_EQ(image.size(), QSize(32, 24));
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 23), QPoint(31, 23)}) {
        EXPECT_EQ(image.pixelColor(corner), QColor(Qt::black)) << corner.x() << "," << corner.y();
    }
    // The frame's edges and the end of both diagonals.
    EXPECT_EQ(image.pixelColor(16, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(0, 12), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(30, 22), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(1, 22), QColor(Qt::black));
    // White inside, the red text on it.
    EXPECT_EQ(image.pixelColor(29, 6), QColor(Qt::white));
    EXPECT_GT(testing::RedPixels(image), 0);
}

}  // namespace
}  // namespace nocturna
