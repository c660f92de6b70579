/*
 * Tests GridExportText, which joins cells with ';' or a tab by its flag, ends each row with CR LF
 * and turns the first '.' of every cell into ','. It also tests WriteGridExport, which replaces a
 * file wholly with that text or fails for a missing folder.
 */
#include "storage/GridExport.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::ReadBytes;
using testing::TempDir;

const GridRows kRows = {
    {"Серийный", "U, В", "Версия"},
    {"1001", "2.5", "1.2.3"},
    {"1002", "230.", ""},
};

TEST(GridExport, FirstPointBecomesCommaInEveryCell) {
    EXPECT_EQ(GridExportText(kRows, true),
              "\xD1\xE5\xF0\xE8\xE9\xED\xFB\xE9;U, \xC2;\xC2\xE5\xF0\xF1\xE8\xFF\r\n"
              "1001;2,5;1,2.3\r\n"
              "1002;230,;\r\n");
    // Only the first point changes ("1.2.3" became "1,2.3" above); false selects the tab
    // separator, and no rows give empty text.
    EXPECT_EQ(GridExportText({{"a.b", "c"}}, false), "a,b\tc\r\n");
    EXPECT_EQ(GridExportText({}, true), "");
}

TEST(GridExport, ReplacesTheFileOrFails) {
    TempDir dir;
    const auto path = dir / "report.csv";
    testing::WriteBytes(path, "an older and much longer export\r\n");
    // The shorter content replaces the longer file completely, with no old tail left.
    ASSERT_TRUE(WriteGridExport(path, {{"1.5"}}, true));
    EXPECT_EQ(ReadBytes(path), "1,5\r\n");
    EXPECT_FALSE(WriteGridExport(dir / "no" / "folder.csv", kRows, true));
}

}  // namespace
}  // namespace nocturna
