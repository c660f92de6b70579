/*
 * Tests three helpers against small cases in a TempDir. ContrastColour picks black or white text
 * for a background colour. DeleteFolder removes a tree holding a read-only file and a directory
 * link, without touching the link's target. CopyFolderFiles copies only top-level files into an
 * existing or newly created destination, and fails for an empty or missing source.
 */
#include "storage/FileUtils.h"

#include <gtest/gtest.h>

#include "storage/Colour.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
namespace fs = std::filesystem;

TEST(ContrastColour, DarkBackgroundsGetWhiteText) {
    struct Case {
        Colour background;
        Colour text;
    };
    // Going by the case comments, the low byte is red (0x0000FF is red), so the values read as
    // blue-green-red. 0xC0C0C0 takes black but 0xBFBFBF white, so the cut lies between those two
    // greys.
    const Case cases[] = {
        {0x00FFFF, kBlack},  // yellow
        {0x800000, kWhite},  // dark blue
        {0xFFFFFF, kBlack}, {0x000000, kWhite}, {0xC0C0C0, kBlack},
        {0xBFBFBF, kWhite}, {0x0000FF, kWhite},  // red
        {0xFF00FF, kWhite},                      // magenta
        {0xFFFF00, kWhite},                      // cyan is just below the line
        {0x80FFFF, kBlack},                      // light yellow
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContrastColour(c.background), c.text) << std::hex << c.background;
    }
}

TEST(DeleteFolder, RemovesTreesWithReadOnlyFilesButNotLinkTargets) {
    TempDir dir;
    const auto root = dir / "tree";
    fs::create_directories(root / "a" / "b");
    WriteBytes(root / "top.txt", "1");
    WriteBytes(root / "a" / "b" / "deep.txt", "2");
    fs::permissions(root / "a" / "b" / "deep.txt", fs::perms::owner_read);
    const auto outside = dir / "outside";
    fs::create_directory(outside);
    WriteBytes(outside / "keep.txt", "k");
    // A link inside the tree leads to a folder outside it; the delete must remove the link and
    // leave keep.txt in place.
    fs::create_directory_symlink(outside, root / "link");

    EXPECT_TRUE(DeleteFolder(root));
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(ReadBytes(outside / "keep.txt"), "k");
    // A missing folder reports failure.
    EXPECT_FALSE(DeleteFolder(dir / "missing"));
}

TEST(CopyFolderFiles, CopiesFilesOnlyAndOverwrites) {
    TempDir dir;
    fs::create_directories(dir / "src" / "sub");
    WriteBytes(dir / "src" / "a.png", "new");
    WriteBytes(dir / "src" / "sub" / "skip.png", "x");
    fs::create_directories(dir / "dst");
    WriteBytes(dir / "dst" / "a.png", "old");

    EXPECT_TRUE(CopyFolderFiles(dir / "src", dir / "dst"));
    EXPECT_EQ(ReadBytes(dir / "dst" / "a.png"), "new");
    EXPECT_FALSE(fs::exists(dir / "dst" / "sub"));

    // A destination whose parents do not exist is created along with them.
    EXPECT_TRUE(CopyFolderFiles(dir / "src", dir / "made" / "here"));
    EXPECT_EQ(ReadBytes(dir / "made" / "here" / "a.png"), "new");

    fs::create_directory(dir / "empty");
    // An empty source fails just as a missing one does.
    EXPECT_FALSE(CopyFolderFiles(dir / "empty", dir / "dst2"));
    EXPECT_FALSE(CopyFolderFiles(dir / "missing", dir / "dst3"));
}

}  // namespace
}  // namespace nocturna
