/*
 * Tests CreateExclusive and ReplaceFileContent. CreateExclusive makes a new file with exactly the
 * wanted permissions whatever the umask, refusing existing names and symlinks. ReplaceFileContent
 * swaps in a file's whole content through its side file ReplacementFile(path). ScopedUmask sets
 * the process umask per case, showing that a new file gets the default mode less the umask, that
 * an old file keeps its mode unless permissions are passed, and which failures leave nothing
 * behind.
 */
#include "storage/FileReplace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "storage/File.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using std::filesystem::perms;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

constexpr perms kOwnerOnly = perms::owner_read | perms::owner_write;

// Sets the process umask for the test's duration.
class ScopedUmask {
  public:
    // umask returns the previous mask, which the destructor puts back; the mask is per process, so
    // it holds for every thread while the object lives.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t old_;
};

perms PermissionsOf(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions();
}

TEST(CreateExclusive, TheFileHasItsPermissionsBeforeAnyByteIsWritten) {
    TempDir dir;
    struct Case {
        mode_t umask;
        perms wanted;
    };
    // With umask 077 a plain create would drop group_read, so expecting it in the third case shows
    // the permissions are set explicitly, not filtered through the umask.
    const Case cases[] = {
        {022, kOwnerOnly},
        {0, kOwnerOnly},
        {077, kOwnerOnly | perms::group_read},
        {0, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read}};
    int n = 0;
    for (const Case& c : cases) {
        const ScopedUmask mask(c.umask);
        const auto path = dir / ("f" + std::to_string(n++));
        TFile file;
        ASSERT_TRUE(file.CreateExclusive(path, c.wanted));
        EXPECT_EQ(PermissionsOf(path), c.wanted) << "umask " << c.umask;
        // An empty file shows that creation itself writes no bytes.
        EXPECT_EQ(ReadBytes(path), "");
    }
    TFile again;
    // The link's target "nowhere" is never created, which shows CreateExclusive refuses the link
    // instead of following it.
    EXPECT_FALSE(again.CreateExclusive(dir / "f0", kOwnerOnly)) << "never an existing file";
    EXPECT_EQ(again.LastError(), EEXIST);
    std::filesystem::create_symlink(dir / "nowhere", dir / "link");
    EXPECT_FALSE(again.CreateExclusive(dir / "link", kOwnerOnly)) << "nor through a link";
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(ReplaceFileContent, ReplacesWholeAndKeepsOrSetsPermissions) {
    TempDir dir;
    const auto path = dir / "a.ini";
    const ScopedUmask mask(022);

    ASSERT_TRUE(ReplaceFileContent(path, "one"));
    EXPECT_EQ(ReadBytes(path), "one");
    // Under umask 022 a new file gets 0666 less 022, which is 0644: owner read-write, group and
    // others read.
    EXPECT_EQ(PermissionsOf(path),
              perms::owner_read | perms::owner_write | perms::group_read | perms::others_read)
        << "a new file: the default less the umask";

    std::filesystem::permissions(path, perms::owner_read | perms::owner_write | perms::group_read);
    ASSERT_TRUE(ReplaceFileContent(path, "two"));
    EXPECT_EQ(ReadBytes(path), "two");
    EXPECT_EQ(PermissionsOf(path), perms::owner_read | perms::owner_write | perms::group_read)
        << "an old file keeps its own";

    // Explicit permissions override the old file's mode, and an empty content is a valid
    // replacement; the side file is gone afterwards.
    ASSERT_TRUE(ReplaceFileContent(path, "", kOwnerOnly));
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_EQ(PermissionsOf(path), kOwnerOnly);
    EXPECT_FALSE(std::filesystem::exists(ReplacementFile(path)));
}

TEST(ReplaceFileContent, AStaleTemporaryGoesButNothingElseIsRemoved) {
    TempDir dir;
    const auto path = dir / "a.ini";
    WriteBytes(path, "old");
    WriteBytes(ReplacementFile(path), "half of an earlier");
    ASSERT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_FALSE(std::filesystem::exists(ReplacementFile(path)));

    // A folder in the way is no stale temporary: the old file stays as it was.
    std::filesystem::create_directory(ReplacementFile(path));
    // The directory at the side file's name is neither removed nor used, so the replace fails with
    // a nonzero code and the old content stays.
    int code = 0;
    EXPECT_FALSE(ReplaceFileContent(path, "newer", std::nullopt, &code));
    EXPECT_NE(code, 0);
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_TRUE(std::filesystem::is_directory(ReplacementFile(path)));
}

TEST(ReplaceFileContent, AMissingFolderFailsWithoutATrace) {
    TempDir dir;
    int code = 0;
    // Missing parent folders are not created: the call fails with ENOENT and leaves no folder.
    EXPECT_FALSE(ReplaceFileContent(dir / "no" / "a.ini", "x", std::nullopt, &code));
    EXPECT_EQ(code, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

}  // namespace
}  // namespace nocturna
