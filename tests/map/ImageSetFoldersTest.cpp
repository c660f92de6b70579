/*
 * Checks the functions that manage image-set folders on disk: CleanImageSetName and
 * StartsWithDigit vet a typed name, WriteImageSet creates a set folder with its images.ini and
 * copied pictures, ReplaceImageSet rebuilds an existing set, ListImageSets finds the sets, and
 * ImageSetFiles reads back the picture paths by index. Replace builds the new set in a temporary
 * folder before it takes the set's place, and the tests check that neither a set called $$$ nor a
 * folder left by an interrupted change is mistaken for that temporary folder. Pictures are plain
 * byte files, so copies are checked byte for byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "map/ImageSetFolders.h"
#include "storage/IniFile.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// One parameter: the name as typed and the name that cleaning must give.
struct NameCase {
    const char* typed;
    const char* cleaned;
};

// Lets gtest print a case readably when it fails.
void PrintTo(const NameCase& names, std::ostream* out) {
    *out << '"' << names.typed << "\" -> \"" << names.cleaned << '"';
}

class CleanImageSetNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CleanImageSetNameTest, KeepsDigitsLatinAndCyrillicLetters) {
    EXPECT_EQ(CleanImageSetName(GetParam().typed), GetParam().cleaned);
}

// Each character outside digits and letters becomes one underscore, so the length is kept: the two
// spaces and the # give three underscores, and ../ gives ___, leaving no path step.
INSTANTIATE_TEST_SUITE_P(Names, CleanImageSetNameTest,
                         ::testing::Values(NameCase{"Street lights #1", "Street_lights__1"},
                                           NameCase{"a[b-c", "a_b_c"},
                                           NameCase{"Фонари2", "Фонари2"},
                                           // Ё lies outside А..я in code page 1251.
                                           NameCase{"Ёлка", "_лка"}, NameCase{"../up", "___up"},
                                           NameCase{"", ""}));

TEST(ImageSetNameTest, ADigitFirstIsRefused) {
    // Only a leading digit counts, and an empty name is not refused by this check.
    EXPECT_TRUE(StartsWithDigit("1st"));
    EXPECT_FALSE(StartsWithDigit("st1"));
    EXPECT_FALSE(StartsWithDigit(""));
}

class ImageSetFoldersTest : public ::testing::Test {
  protected:
    std::filesystem::path Kind() const { return dir / "Images"; }

    // Writes arbitrary bytes under a picture's name; nothing here decodes them, only copies them.
    std::filesystem::path Picture(const std::filesystem::path& folder, const std::string& name,
                                  std::string_view bytes) {
        std::filesystem::create_directories(folder);
        WriteBytes(folder / name, bytes);
        return folder / name;
    }

    TempDir dir;
};

TEST_F(ImageSetFoldersTest, WritesTheIniAndCopiesThePictures) {
    const auto source = dir / "pictures";
    const ImageSetContent content{
        {Picture(source, "off.png", "A"), Picture(source, "on.png", "B")}, 24, 20};
    ASSERT_TRUE(WriteImageSet(Kind(), "Lamps", content));

    // The written ini has [info] with width and height, then one [n] section per picture in order,
    // and nothing past the last.
    const TFastIniFile ini(Kind() / "Lamps" / "images.ini");
    EXPECT_EQ(ini.ReadInteger("info", "width", 0), 24);
    EXPECT_EQ(ini.ReadInteger("info", "height", 0), 20);
    EXPECT_EQ(ini.ReadString("0", "file", ""), "off.png");
    EXPECT_EQ(ini.ReadString("1", "file", ""), "on.png");
    EXPECT_FALSE(ini.SectionExists("2"));
    EXPECT_EQ(ReadBytes(Kind() / "Lamps" / "off.png"), "A");
    EXPECT_EQ(ReadBytes(Kind() / "Lamps" / "on.png"), "B");

    // Asked for four entries, ImageSetFiles returns four, with no value where the ini names no
    // file.
    const auto files = ImageSetFiles(Kind() / "Lamps", 4);
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0], Kind() / "Lamps" / "off.png");
    EXPECT_EQ(files[1], Kind() / "Lamps" / "on.png");
    EXPECT_FALSE(files[2].has_value());
}

TEST_F(ImageSetFoldersTest, ListsOnlyFoldersWithAnIni) {
    const auto source = dir / "pictures";
    ASSERT_TRUE(WriteImageSet(Kind(), "Lamps", {{Picture(source, "a.png", "A")}, 16, 16}));
    ASSERT_TRUE(WriteImageSet(Kind(), "Masts", {{Picture(source, "b.png", "B")}, 16, 16}));
    std::filesystem::create_directories(Kind() / "Empty");
    // A folder without images.ini and a loose ini file at kind level are not sets; a kind folder
    // that does not exist gives an empty list.
    WriteBytes(Kind() / "loose.ini", "");

    // The listing order is not fixed, so the result is sorted before it is compared.
    std::vector<std::filesystem::path> sets = ListImageSets(Kind());
    std::sort(sets.begin(), sets.end());
    EXPECT_EQ(sets, (std::vector<std::filesystem::path>{Kind() / "Lamps", Kind() / "Masts"}));
    EXPECT_TRUE(ListImageSets(dir / "ImagesBs").empty());
}

TEST_F(ImageSetFoldersTest, ReplacingKeepsTheNameWithTheNewPictures) {
    const auto source = dir / "pictures";
    ASSERT_TRUE(WriteImageSet(
        Kind(), "Lamps",
        {{Picture(source, "old0.png", "0"), Picture(source, "old1.png", "1")}, 16, 16}));
    // The editor gives one picture of the set itself and one new picture.
    const ImageSetContent changed{
        {Kind() / "Lamps" / "old0.png", Picture(source, "new1.png", "N")}, 20, 20};
    // old0.png comes from inside the set being replaced and must survive; old1.png, no longer
    // named, is removed, and no temporary $$$ folder is left behind.
    ASSERT_TRUE(ReplaceImageSet(Kind(), "Lamps", changed));

    const TFastIniFile ini(Kind() / "Lamps" / "images.ini");
    EXPECT_EQ(ini.ReadInteger("info", "width", 0), 20);
    EXPECT_EQ(ini.ReadString("1", "file", ""), "new1.png");
    EXPECT_EQ(ReadBytes(Kind() / "Lamps" / "old0.png"), "0");
    EXPECT_EQ(ReadBytes(Kind() / "Lamps" / "new1.png"), "N");
    EXPECT_FALSE(std::filesystem::exists(Kind() / "Lamps" / "old1.png"));
    EXPECT_FALSE(std::filesystem::exists(Kind() / "$$$"));
}

// Every entry of the kind's folder, sorted: what the operator finds there.
std::vector<std::string> Entries(const std::filesystem::path& folder) {
    // directory_iterator gives no fixed order, hence the sort.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "$$$" is a name cloning takes as typed; changing another set, or that set itself, must
// leave it whole.
TEST_F(ImageSetFoldersTest, ASetNamedLikeTheOldTemporaryFolderSurvivesAChange) {
    const auto source = dir / "pictures";
    ASSERT_TRUE(WriteImageSet(Kind(), "$$$", {{Picture(source, "d0.png", "D")}, 16, 16}));
    ASSERT_TRUE(WriteImageSet(Kind(), "Lamps", {{Picture(source, "l0.png", "L")}, 16, 16}));

    // Changing another set must leave $$$ untouched.
    ASSERT_TRUE(ReplaceImageSet(Kind(), "Lamps", {{Picture(source, "l1.png", "M")}, 16, 16}));
    EXPECT_EQ(ReadBytes(Kind() / "$$$" / "d0.png"), "D");
    EXPECT_EQ(ReadBytes(Kind() / "Lamps" / "l1.png"), "M");

    // The set "$$$" changed with its own picture kept and one added.
    ASSERT_TRUE(ReplaceImageSet(
        Kind(), "$$$", {{Kind() / "$$$" / "d0.png", Picture(source, "d1.png", "E")}, 16, 16}));
    // Replacing $$$ with its own picture as a source keeps that picture, and the kind folder then
    // holds just the two sets.
    EXPECT_EQ(ReadBytes(Kind() / "$$$" / "d0.png"), "D");
    EXPECT_EQ(ReadBytes(Kind() / "$$$" / "d1.png"), "E");
    EXPECT_EQ(Entries(Kind()), (std::vector<std::string>{"$$$", "Lamps"}));
}

// A change cut short leaves its temporary folder; it is no set, and the next change clears
// it away.
TEST_F(ImageSetFoldersTest, ALeftTemporaryFolderIsNoSetAndGoesAtTheNextChange) {
    const auto source = dir / "pictures";
    ASSERT_TRUE(WriteImageSet(Kind(), "Lamps", {{Picture(source, "a.png", "A")}, 16, 16}));
    ASSERT_TRUE(ReplaceImageSet(Kind(), "Lamps", {{Picture(source, "b.png", "B")}, 16, 16}));
    // A completed change leaves nothing in the kind folder but the set.
    EXPECT_EQ(Entries(Kind()), (std::vector<std::string>{"Lamps"}));
    // What a crash between writing and renaming would leave.
    const auto cut = Kind() / "\\$$$";
    std::filesystem::create_directories(cut);
    WriteBytes(cut / "images.ini", "[0]\r\nfile=b.png\r\n");
    // The leftover has an images.ini, yet it is not listed as a set.
    EXPECT_EQ(ListImageSets(Kind()), (std::vector<std::filesystem::path>{Kind() / "Lamps"}));
    // The next change removes the leftover.
    ASSERT_TRUE(ReplaceImageSet(Kind(), "Lamps", {{Picture(source, "c.png", "C")}, 16, 16}));
    EXPECT_EQ(Entries(Kind()), (std::vector<std::string>{"Lamps"}));
}

// Two different files both called lamp.png, plus one named lamp_2.png, must end up as three files
// without overwriting each other.
TEST_F(ImageSetFoldersTest, PicturesOfOneNameFromTwoFoldersStayTwoFiles) {
    const auto on = Picture(dir / "day", "lamp.png", "ON");
    const auto off = Picture(dir / "night", "lamp.png", "OFF");
    const auto plain = Picture(dir / "night", "lamp_2.png", "PLAIN");
    // The same file for two images is one file in the set.
    ASSERT_TRUE(WriteImageSet(Kind(), "Lamps", {{on, off, plain, on}, 16, 16}));
    const auto files = ImageSetFiles(Kind() / "Lamps", 4);
    ASSERT_EQ(files.size(), 4u);
    std::vector<std::string> read;
    for (const auto& file : files) {
        ASSERT_TRUE(file.has_value());
        read.push_back(ReadBytes(*file));
    }
    EXPECT_EQ(read, (std::vector<std::string>{"ON", "OFF", "PLAIN", "ON"}));
    // The source used at entries 0 and 3 maps to one file, so the set holds three pictures.
    EXPECT_EQ(files[0], files[3]);
    EXPECT_EQ(Entries(Kind() / "Lamps").size(), 4u);  // three pictures and "images.ini"

    // Changing the set keeps them apart too.
    ASSERT_TRUE(ReplaceImageSet(
        Kind(), "Lamps",
        {{*files[1], *files[0], Picture(dir / "dusk", "lamp.png", "DUSK")}, 16, 16}));
    // Replace takes the set's own two files in swapped order plus a third lamp.png, and each entry
    // must give back its own bytes in the new order.
    read.clear();
    for (const auto& file : ImageSetFiles(Kind() / "Lamps", 3)) {
        ASSERT_TRUE(file.has_value());
        read.push_back(ReadBytes(*file));
    }
    EXPECT_EQ(read, (std::vector<std::string>{"OFF", "ON", "DUSK"}));
}

// Names that would write outside the kind folder, and an empty name, fail before anything is
// created, including the temporary folder.
TEST_F(ImageSetFoldersTest, ANameThatLeavesTheKindFolderWritesNothing) {
    const auto source = dir / "pictures";
    const ImageSetContent content{{Picture(source, "a.png", "A")}, 16, 16};
    EXPECT_FALSE(WriteImageSet(Kind(), "../outside", content));
    EXPECT_FALSE(WriteImageSet(Kind(), "..", content));
    EXPECT_FALSE(ReplaceImageSet(Kind(), "", content));
    EXPECT_FALSE(std::filesystem::exists(dir / "outside"));
    EXPECT_FALSE(std::filesystem::exists(Kind() / "$$$"));
}

}  // namespace
}  // namespace nocturna
