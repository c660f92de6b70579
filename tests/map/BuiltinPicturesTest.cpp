/*
 * Checks the built-in map pictures: their drawn defaults, and Apply, which swaps in picture files
 * by slot, falls back to the default for files that are missing or unreadable, notes each failure
 * in the report and changes the revision; Reset returns every slot to its default.
 */
#include <gtest/gtest.h>

#include <set>

#include "PictureFiles.h"
#include "map/images/BuiltinPictures.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

// Unit pictures are 16 pixels square and station pictures 20; each has alpha and more than four
// colours, so a flat fill would fail.
TEST(BuiltinPicturesTest, DefaultsAreSixteenForUnitsAndTwentyForStations) {
    const BuiltinPictures pictures;
    const std::pair<BuiltinPicture, int> sizes[] = {
        {BuiltinPicture::BusUnknown, 16}, {BuiltinPicture::BusOn, 16},
        {BuiltinPicture::BusOff, 16},     {BuiltinPicture::BusSelected, 16},
        {BuiltinPicture::BsUnknown, 20},  {BuiltinPicture::BsOk, 20}};
    for (const auto& [picture, side] : sizes) {
        const QImage& image = pictures.Picture(picture);
        ASSERT_FALSE(image.isNull()) << BuiltinPictureName(picture);
        EXPECT_EQ(image.size(), QSize(side, side)) << BuiltinPictureName(picture);
        EXPECT_TRUE(image.hasAlphaChannel());
        std::set<QRgb> colours;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 4u) << BuiltinPictureName(picture);
    }
    // Each state looks different.
    for (std::size_t i = 0; i < kBuiltinPictureCount; ++i) {
        for (std::size_t j = i + 1; j < kBuiltinPictureCount; ++j) {
            // QImage equality compares pixels, so every pair of distinct slots must differ in
            // content.
            EXPECT_NE(pictures.Picture(static_cast<BuiltinPicture>(i)),
                      pictures.Picture(static_cast<BuiltinPicture>(j)));
        }
    }
}

TEST(BuiltinPicturesTest, MissingReplacementFallsBackToTheDefaultAndClearsItsName) {
    testing::TempDir dir;
    // A Cyrillic file name checks that non-ASCII paths load.
    const auto replacement = dir / "лампа.png";
    testing::SavePicture(testing::Picture(24, 24, Qt::magenta, Qt::magenta, Qt::magenta),
                         replacement, "PNG");
    testing::WriteBytes(dir / "broken.bmp", "BM not really");
    BuiltinPictures pictures;
    const auto revision = pictures.Revision();
    BuiltinPictures::Paths paths;
    paths[static_cast<std::size_t>(BuiltinPicture::BusOn)] = replacement.string();
    paths[static_cast<std::size_t>(BuiltinPicture::BusOff)] = (dir / "gone.png").string();
    paths[static_cast<std::size_t>(BuiltinPicture::BsOk)] = (dir / "broken.bmp").string();
    MapReadReport report;

    pictures.Apply(paths, report);

    EXPECT_EQ(pictures.Picture(BuiltinPicture::BusOn).size(), QSize(24, 24));
    EXPECT_EQ(pictures.Picture(BuiltinPicture::BusOn).pixelColor(5, 5), QColor(Qt::magenta));
    EXPECT_EQ(pictures.Picture(BuiltinPicture::BusOff),
              BuiltinPictures::DefaultPicture(BuiltinPicture::BusOff));
    // Apply writes back into paths: the entry for the missing file is emptied.
    EXPECT_TRUE(paths[static_cast<std::size_t>(BuiltinPicture::BusOff)].empty());
    // A file that is there but holds no picture keeps its name: only a missing one is cleared.
    EXPECT_EQ(pictures.Picture(BuiltinPicture::BsOk),
              BuiltinPictures::DefaultPicture(BuiltinPicture::BsOk));
    EXPECT_EQ(paths[static_cast<std::size_t>(BuiltinPicture::BsOk)], (dir / "broken.bmp").string());
    EXPECT_EQ(paths[static_cast<std::size_t>(BuiltinPicture::BusOn)], replacement.string());
    // One note each for the missing and the unreadable file; the good replacement adds none.
    EXPECT_EQ(report.Notes().size(), 2u);
    EXPECT_NE(pictures.Revision(), revision);
    pictures.Reset();
    // Reset drops the 24-pixel replacement for the 16-pixel default.
    EXPECT_EQ(pictures.Picture(BuiltinPicture::BusOn).size(), QSize(16, 16));
}

}  // namespace
}  // namespace nocturna
