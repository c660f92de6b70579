/*
 * Checks how an image set's ini text is read: sizes come from the info section, and images come
 * from numbered sections taken in order until a number is missing, with faults noted in the
 * report. It also checks how set folders and image paths are built from names, and which caption
 * each image of a unit or station set gets. Each fixture read writes the text to a temporary file
 * and reads it into one shared report, so notes from several reads in one test add up.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "map/ImageSet.h"
#include "map/ImageSetIni.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::TempDir;
using testing::WriteBytes;

class ImageSetIniTest : public ::testing::Test {
  protected:
    // Overwrites images.ini on every call, so one test can read several texts in turn; the report
    // is not reset here.
    ImageSetDescription Read(std::string_view content) {
        WriteBytes(dir / "images.ini", content);
        const TFastIniFile file(dir / "images.ini");
        return ReadImageSetIni(file, report);
    }

    TempDir dir;
    MapReadReport report;
};

// The file value " off.png " comes back without its spaces; mask=1 reads as true and a missing
// mask reads as false.
TEST_F(ImageSetIniTest, SizesAndImagesInSectionOrder) {
    const ImageSetDescription set = Read(
        "[info]\r\nwidth=24\r\nheight=40\r\n[0]\r\nfile= off.png \r\n[1]\r\nfile=on.bmp\r\n"
        "mask=1\r\n");
    EXPECT_EQ(set.width, 24);
    EXPECT_EQ(set.height, 40);
    ASSERT_EQ(set.images.size(), 2u);
    EXPECT_EQ(set.images[0].file, "off.png");
    EXPECT_FALSE(set.images[0].mask);
    EXPECT_EQ(set.images[1].file, "on.bmp");
    EXPECT_TRUE(set.images[1].mask);
    EXPECT_TRUE(report.Empty());
}

// Zero, negative, missing and non-numeric sides each fall back to 32, while 100000 is cut down to
// kMaxSetImageSide.
TEST_F(ImageSetIniTest, MissingOrNonPositiveSizesAreThirtyTwo) {
    const std::pair<std::string_view, int> cases[] = {
        {"[info]\r\nwidth=0\r\nheight=-5\r\n", 32},
        {"[info]\r\n", 32},
        {"[info]\r\nwidth=abc\r\nheight=abc\r\n", 32},
        {"[info]\r\nwidth=100000\r\nheight=100000\r\n", kMaxSetImageSide},
    };
    for (const auto& [content, side] : cases) {
        const ImageSetDescription set = Read(content);
        EXPECT_EQ(set.width, side) << content;
        EXPECT_EQ(set.height, side) << content;
    }
    // Checked once after all four reads, so this only shows that at least one of them was noted
    // under info.
    EXPECT_TRUE(report.Mentions("info"));
}

// Section 2 is missing, so reading ends after 0 and 1 and the note names 3, the section left
// unread; with only [1], nothing is read and the note names 1.
TEST_F(ImageSetIniTest, ReadingStopsAtTheFirstMissingSectionAndSaysSo) {
    const ImageSetDescription set =
        Read("[0]\r\nfile=a.png\r\n[1]\r\nfile=b.png\r\n[3]\r\nfile=d.png\r\n");
    ASSERT_EQ(set.images.size(), 2u);
    EXPECT_TRUE(report.Mentions("3"));
    // Resets the report so the second read's note is checked on its own.
    report = MapReadReport{};
    EXPECT_TRUE(Read("[1]\r\nfile=b.png\r\n").images.empty());
    EXPECT_TRUE(report.Mentions("1"));
}

// Sections 0 to 19 are written, yet only kMaxSetImages come back, and the report mentions 16.
TEST_F(ImageSetIniTest, AtMostSixteenImagesAreRead) {
    std::string content;
    for (int i = 0; i < 20; ++i) {
        content += "[" + std::to_string(i) + "]\r\nfile=x.png\r\n";
    }
    EXPECT_EQ(Read(content).images.size(), kMaxSetImages);
    EXPECT_TRUE(report.Mentions("16"));
}

// A unit set lies under Images and a station set under ImagesBs; empty names, dots, slashes,
// backslashes and absolute names give no folder.
TEST(ImageSetFolderTest, SetFolderByKindAndNamesThatWouldLeaveIt) {
    const std::filesystem::path data = "/data";
    EXPECT_EQ(ImageSetFolder(data, ImageSetKind::Unit, "Фонари"),
              std::filesystem::path("/data/Images/Фонари"));
    EXPECT_EQ(ImageSetFolder(data, ImageSetKind::Station, "Mast"),
              std::filesystem::path("/data/ImagesBs/Mast"));
    for (std::string_view name : {"", ".", "..", "../x", "a/b", "a\\b", "/etc"}) {
        EXPECT_FALSE(ImageSetFolder(data, ImageSetKind::Unit, name)) << name;
    }
    // The explicit length keeps the NUL byte inside the view.
    EXPECT_FALSE(ImageSetFolder(data, ImageSetKind::Unit, std::string_view("a\0b", 3)));
}

// Names are trimmed and a backslash counts as a separator; blank, absolute or climbing names give
// no path.
TEST(ImageSetFolderTest, SetImagePathsStayInsideTheSet) {
    const std::filesystem::path set = "/data/Images/Lamps";
    EXPECT_EQ(SetImagePath(set, " on.png "), std::filesystem::path("/data/Images/Lamps/on.png"));
    EXPECT_EQ(SetImagePath(set, "sub\\on.png"),
              std::filesystem::path("/data/Images/Lamps/sub/on.png"));
    for (std::string_view name : {"", "  ", "/etc/passwd", "../x.png", "a/../../x.png"}) {
        EXPECT_FALSE(SetImagePath(set, name)) << name;
    }
}

// An index at or past ImagesOfKind, 4 for units and 2 for stations, gives an empty caption.
TEST(ImageCaptionTest, CaptionsOfEachKind) {
    EXPECT_EQ(ImageCaption(ImageSetKind::Unit, 0), "БУС недоступен");
    EXPECT_EQ(ImageCaption(ImageSetKind::Unit, 3), "БУС выделен на карте");
    EXPECT_EQ(ImageCaption(ImageSetKind::Unit, 4), "");
    EXPECT_EQ(ImageCaption(ImageSetKind::Station, 1), "БС доступна");
    EXPECT_EQ(ImageCaption(ImageSetKind::Station, 2), "");
    EXPECT_EQ(ImagesOfKind(ImageSetKind::Unit), 4u);
    EXPECT_EQ(ImagesOfKind(ImageSetKind::Station), 2u);
    EXPECT_EQ(ImageSetFolderName(ImageSetKind::Station), "ImagesBs");
}

}  // namespace
}  // namespace nocturna
