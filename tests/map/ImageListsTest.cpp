/*
 * Checks IMAGE_LISTS, which loads named picture sets from the Images (unit) and ImagesBs (station)
 * folders under its root; each set folder is described by an images.ini with an optional [info]
 * size and numbered [n] file entries. Loaded sets are cached by name alone, so Get, Find and
 * Reload hand out the same TPngList. A picture that cannot be had is drawn as a placeholder at the
 * set's size, and problems gather in a report that TakeReport empties.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PictureFiles.h"
#include "map/images/ImageLists.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::Picture;
using testing::SavePicture;
using testing::WriteBytes;

class ImageListsTest : public ::testing::Test {
  protected:
    // A set folder with its images.ini and the named pictures drawn at the given size.
    std::filesystem::path MakeSet(std::string_view kindFolder, std::string_view name,
                                  std::string_view ini, std::initializer_list<const char*> files,
                                  int side = 16) {
        // Sets live at root/kind/name; the pictures are plain dark-green squares, so a real
        // picture is easy to tell from the black placeholder.
        const auto folder = dir.Path() / std::string(kindFolder) / std::string(name);
        std::filesystem::create_directories(folder);
        WriteBytes(folder / "images.ini", ini);
        for (const char* file : files) {
            SavePicture(Picture(side, side, Qt::darkGreen, Qt::darkGreen, Qt::darkGreen),
                        folder / file, "PNG");
        }
        return folder;
    }

    testing::TempDir dir;
    IMAGE_LISTS sets{dir.Path()};
};

TEST_F(ImageListsTest, MissingPictureOfASetIsThePlaceholderInItsPlace) {
    MakeSet("Images", "Lamps",
            "[info]\r\nwidth=32\r\nheight=32\r\n[0]\r\nfile=off.png\r\n[1]\r\nfile=missing.png\r\n"
            "[2]\r\nfile=\r\n[3]\r\nfile=selected.png\r\n",
            {"off.png", "selected.png"}, 32);

    TPngList* set = sets.Get("Lamps", ImageSetKind::Unit);

    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->ImageCount(), 4u);
    EXPECT_EQ(set->Width(), 32);
    EXPECT_EQ(set->Image(0).pixelColor(16, 16), QColor(Qt::darkGreen));
    EXPECT_EQ(set->Image(3).pixelColor(16, 16), QColor(Qt::darkGreen));
    // Entry 1 names a missing file and entry 2 an empty name; both become placeholders, yet the
    // count stays at 4 and later entries keep their places.
    for (std::size_t missing : {1u, 2u}) {
        const QImage& image = set->Image(missing);
        // At the set's size, framed and crossed in black; the red words keep clear of the
        // corners at this size (at 16 x 16 they overlap the frame).
        EXPECT_EQ(image.size(), QSize(32, 32));
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(31, 31), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(31, 0), QColor(Qt::black));
    }
    // The name from the ini is kept even when its file is missing.
    EXPECT_EQ(set->FileName(1), "missing.png");
    EXPECT_EQ(set->FileName(0), "off.png");
    const MapReadReport report = sets.TakeReport();
    EXPECT_TRUE(report.Mentions("Images/Lamps [1]"));
    EXPECT_TRUE(report.Mentions("Images/Lamps [2]"));
    EXPECT_FALSE(report.Mentions("Images/Lamps [0]"));
    // Taking the report empties it.
    EXPECT_TRUE(sets.TakeReport().Empty());
    // Cached: asked again, the same set.
    EXPECT_EQ(sets.Get("Lamps", ImageSetKind::Unit), set);
    EXPECT_EQ(sets.Find("Lamps"), set);
}

// The cache key is the name only: the station set is loaded first with its two images and then
// answers the unit request too, though Images/Shared lists four.
TEST_F(ImageListsTest, TheFirstKindLoadedServesBoth) {
    MakeSet("Images", "Shared",
            "[0]\r\nfile=a.png\r\n[1]\r\nfile=a.png\r\n[2]\r\nfile=a.png\r\n[3]\r\nfile=a.png\r\n",
            {"a.png"});
    MakeSet("ImagesBs", "Shared", "[0]\r\nfile=b.png\r\n[1]\r\nfile=b.png\r\n", {"b.png"});
    TPngList* station = sets.Get("Shared", ImageSetKind::Station);
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->ImageCount(), 2u);
    EXPECT_EQ(sets.Get("Shared", ImageSetKind::Unit), station);
    EXPECT_EQ(sets.Count(), 1u);
}

TEST_F(ImageListsTest, SetsThatCannotBeLoaded) {
    MakeSet("Images", "NoIni", "", {});
    std::filesystem::remove(dir.Path() / "Images" / "NoIni" / "images.ini");
    MakeSet("Images", "NoZero", "[info]\r\nwidth=16\r\n[1]\r\nfile=a.png\r\n", {"a.png"});
    MakeSet("ImagesBs", "StationOnly", "[0]\r\nfile=a.png\r\n", {"a.png"});
    // Refused: a folder with no images.ini, a set with no [0] entry, no folder at all, a name
    // climbing out of the kind folder, and a set that exists only for stations.
    EXPECT_EQ(sets.Get("NoIni", ImageSetKind::Unit), nullptr);
    EXPECT_EQ(sets.Get("NoZero", ImageSetKind::Unit), nullptr);
    EXPECT_EQ(sets.Get("Absent", ImageSetKind::Unit), nullptr);
    EXPECT_EQ(sets.Get("../ImagesBs/StationOnly", ImageSetKind::Unit), nullptr);
    EXPECT_EQ(sets.Get("StationOnly", ImageSetKind::Unit), nullptr);
    EXPECT_EQ(sets.Count(), 0u);
    const MapReadReport report = sets.TakeReport();
    // The set without entry 0 and the absent set are both reported.
    EXPECT_TRUE(report.Mentions("Images/NoZero"));
    EXPECT_TRUE(report.Mentions("Images/Absent"));
}

// A width of 0 becomes 32 while a height of 20 is taken as written; the placeholder for the
// missing file and the list image both follow that 32 x 20.
TEST_F(ImageListsTest, SizesFromInfoWithThirtyTwoForZero) {
    MakeSet("Images", "Zero", "[info]\r\nwidth=0\r\nheight=20\r\n[0]\r\nfile=gone.png\r\n", {});
    TPngList* set = sets.Get("Zero", ImageSetKind::Unit);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Width(), 32);
    EXPECT_EQ(set->Height(), 20);
    EXPECT_EQ(set->Image(0).size(), QSize(32, 20));
    EXPECT_EQ(set->ListImage(0).size(), QSize(32, 20));
}

TEST_F(ImageListsTest, ImagesBeyondTheSetShowThePlaceholderAndListImagesHaveTheSetSize) {
    MakeSet("ImagesBs", "Big", "[info]\r\nwidth=20\r\nheight=20\r\n[0]\r\nfile=a.png\r\n",
            {"a.png"}, 40);
    TPngList* set = sets.Get("Big", ImageSetKind::Station);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->ImageCount(), 1u);
    // The map shows a picture as it is; the list views at the set's size.
    EXPECT_EQ(set->Image(0).size(), QSize(40, 40));
    EXPECT_EQ(set->ListImage(0).size(), QSize(20, 20));
    // An index past the last entry gives a placeholder at the set's size and an empty file name
    // rather than failing.
    EXPECT_EQ(set->Image(1).size(), QSize(20, 20));
    EXPECT_EQ(set->Image(1).pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(set->FileName(1), "");
}

// Reload refills the cached object rather than making a new one, so pointers already held see two
// images and a new revision; when the folder is gone it returns false and leaves the set as it
// was.
TEST_F(ImageListsTest, ReloadChangesTheCachedSetInPlace) {
    const auto folder = MakeSet("Images", "Lamps", "[0]\r\nfile=a.png\r\n", {"a.png"});
    TPngList* set = sets.Get("Lamps", ImageSetKind::Unit);
    ASSERT_NE(set, nullptr);
    const auto revision = set->Revision();
    WriteBytes(folder / "images.ini", "[0]\r\nfile=a.png\r\n[1]\r\nfile=a.png\r\n");
    ASSERT_TRUE(sets.Reload("Lamps", ImageSetKind::Unit));
    EXPECT_EQ(sets.Find("Lamps"), set);
    EXPECT_EQ(set->ImageCount(), 2u);
    EXPECT_NE(set->Revision(), revision);
    // A set gone from disk keeps what it had.
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(sets.Reload("Lamps", ImageSetKind::Unit));
    EXPECT_EQ(set->ImageCount(), 2u);
}

}  // namespace
}  // namespace nocturna
