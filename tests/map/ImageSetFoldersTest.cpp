#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "map/ImageSetFolders.h"
#include "storage/IniFile.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

struct NameCase {
    const char* typed;
    const char* cleaned;
};

void PrintTo(const NameCase& names, std::ostream* out) {
    *out << '"' << names.typed << "\" -> \"" << names.cleaned << '"';
}

class CleanImageSetNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CleanImageSetNameTest, KeepsDigitsLatinAndCyrillicLetters) {
    EXPECT_EQ(CleanImageSetName(GetParam().typed), GetParam().cleaned);
}

INSTANTIATE_TEST_SUITE_P(Names, CleanImageSetNameTest,
                         ::testing::Values(NameCase{"Street lights #1", "Street_lights__1"},
                                           NameCase{"a[b-c", "a_b_c"},
                                           NameCase{"Фонари2", "Фонари2"},
                                           // Ё lies outside А..я in code page 1251.
                                           NameCase{"Ёлка", "_лка"}, NameCase{"../up", "___up"},
                                           NameCase{"", ""}));

TEST(ImageSetNameTest, ADigitFirstIsRefused) {
    EXPECT_TRUE(StartsWithDigit("1st"));
    EXPECT_FALSE(StartsWithDigit("st1"));
    EXPECT_FALSE(StartsWithDigit(""));
}

class ImageSetFoldersTest : public ::testing::Test {
  protected:
    std::filesystem::path Kind() const { return dir / "Images"; }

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

    const TFastIniFile ini(Kind() / "Lamps" / "images.ini");
    EXPECT_EQ(ini.ReadInteger("info", "width", 0), 24);
    EXPECT_EQ(ini.ReadInteger("info", "height", 0), 20);
    EXPECT_EQ(ini.ReadString("0", "file", ""), "off.png");
    EXPECT_EQ(ini.ReadString("1", "file", ""), "on.png");
    EXPECT_FALSE(ini.SectionExists("2"));
    EXPECT_EQ(ReadBytes(Kind() / "Lamps" / "off.png"), "A");
    EXPECT_EQ(ReadBytes(Kind() / "Lamps" / "on.png"), "B");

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
    WriteBytes(Kind() / "loose.ini", "");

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
    ASSERT_TRUE(ReplaceImageSet(Kind(), "Lamps", changed));

    const TFastIniFile ini(Kind() / "Lamps" / "images.ini");
    EXPECT_EQ(ini.ReadInteger("info", "width", 0), 20);
    EXPECT_EQ(ini.ReadString("1", "file", ""), "new1.png");
    EXPECT_EQ(ReadBytes(Kind() / "Lamps" / "old0.png"), "0");
    EXPECT_EQ(ReadBytes(Kind() / "Lamps" / "new1.png"), "N");
    EXPECT_FALSE(std::filesystem::exists(Kind() / "Lamps" / "old1.png"));
    EXPECT_FALSE(std::filesystem::exists(Kind() / "$$$"));
}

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
