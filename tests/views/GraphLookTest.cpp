// The strip chart's appearance settings: the fifteen keys, their defaults, and the owner's
// section, through a real settings file.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "storage/IniFile.h"
#include "support/TempDir.h"
#include "views/graph/GraphLook.h"

namespace nocturna::views {
namespace {

using nocturna::testing::TempDir;

// Reads in binary so the "\r\n" line ends reach the byte-for-byte comparison exactly as written.
std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The documented defaults, colours as 0x00BBGGRR.
GraphLook DocumentedDefaults() {
    // Every test starts from this struct and changes only the fields its file or call sets, so one
    // wrong default shows up in all of them.
    GraphLook look;
    look.background = 0xFF8000;  // (0, 128, 255)
    look.gradient = 0xFFFFFF;
    look.useGradient = true;
    look.kind = 1;  // "Заливка снизу"
    look.fill = 0xFFFFFF;
    look.horizontalLines = 4;
    look.verticalLines = 1;
    look.labels = 5;
    look.penWidth = 1;
    look.graph = 0;
    look.textBackground = 0x00FFFF;  // (255, 255, 0)
    look.text = 0;
    look.textFrame = 0;
    look.axes = 0;
    look.currentLine = 0xFF00FF;  // (255, 0, 255)
    return look;
}

TEST(GraphLook, DefaultsAreTheDocumentedOnes) {
    // Compares all fifteen fields at once through GraphLook's equality.
    EXPECT_EQ(DefaultGraphLook(), DocumentedDefaults());
}

TEST(GraphLook, ASectionWithoutKeysGivesTheDefaults) {
    TempDir dir;
    // A fresh temporary directory holds no such file, so every key is missing and each field must
    // fall back to its default.
    TFastIniFile store(dir.Path() / "Kandela.ini");
    EXPECT_EQ(LoadGraphLook(store, "Graph"), DocumentedDefaults());
}

TEST(GraphLook, ReadsTheOwnersSectionOnly) {
    TempDir dir;
    const auto file = dir.Path() / "Kandela.ini";
    {
        std::ofstream out(file, std::ios::binary);
        // Both sections share keys, so Graph's Kind=0 and QHorLines=9 must not leak into Strip.
        // 1193046 is the decimal form of 0x123456, and 255 is 0x0000FF.
        out << "[Graph]\r\nKind=0\r\nQHorLines=9\r\n"
               "[Strip]\r\nKind=2\r\nUseGradient=0\r\nQHorLines=0\r\nQHorTextes=1\r\n"
               "PenWidth=3\r\nBackgroundColor=1193046\r\nCurLineColor=255\r\n";
    }
    TFastIniFile store(file);
    // Only the seven keys present in [Strip] change. The other eight fields keep their defaults.
    GraphLook expected = DocumentedDefaults();
    expected.kind = 2;
    expected.useGradient = false;
    expected.horizontalLines = 0;
    expected.labels = 1;
    expected.penWidth = 3;
    expected.background = 0x123456;
    expected.currentLine = 0x0000FF;
    EXPECT_EQ(LoadGraphLook(store, "Strip"), expected);
}

TEST(GraphLook, WritesAllFifteenKeysIntoTheSection) {
    TempDir dir;
    const auto file = dir.Path() / "Kandela.ini";
    GraphLook look = DocumentedDefaults();
    look.kind = 2;
    look.background = 0xEFEFEF;
    look.horizontalLines = 0;
    {
        TFastIniFile store(file);
        // Colours are written as decimals: 0xEFEFEF gives 15724527, 0x00FFFF gives 65535 and
        // 0xFF00FF gives 16711935. AxiesColor comes before TextFrameColor in the file, which is
        // not the struct's field order.
        SaveGraphLook(store, "Graph", look);
        // A failed save would make the file comparison meaningless. The closing brace then ends
        // the store before the file is read.
        ASSERT_TRUE(store.Save());
    }
    EXPECT_EQ(FileText(file),
              "[Graph]\r\n"
              "BackgroundColor=15724527\r\n"
              "GradientColor=16777215\r\n"
              "UseGradient=1\r\n"
              "Kind=2\r\n"
              "FillColor=16777215\r\n"
              "QHorLines=0\r\n"
              "QVerLines=1\r\n"
              "QHorTextes=5\r\n"
              "PenWidth=1\r\n"
              "GraphColor=0\r\n"
              "TextBackgroundColor=65535\r\n"
              "TextColor=0\r\n"
              "AxiesColor=0\r\n"
              "TextFrameColor=0\r\n"
              "CurLineColor=16711935\r\n");
    // A new store on the written file must give back exactly the struct that was saved.
    TFastIniFile again(file);
    EXPECT_EQ(LoadGraphLook(again, "Graph"), look);
}

}  // namespace
}  // namespace nocturna::views
