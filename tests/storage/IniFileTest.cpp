/*
 * Tests TFastIniFile, an in-memory INI store: how lines are parsed, typed reads, section and key
 * matching that ignores ASCII case and lets the first duplicate win, writes that keep file order,
 * and saving. Dump renders the parsed sections for exact comparison, and IniFileTest gives each
 * test a fresh TempDir holding test.ini. Changes are written by Save or on destruction through a
 * side file; a store that was only read never writes, and a failed save leaves the old file
 * intact. The text on disk is code page 1251 while names and values in memory are UTF-8.
 * UnprivilegedWhileRoot drops root rights for the unwritable-folder test.
 */
#include "storage/IniFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "storage/FileReplace.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The store's content in a compact form: "[name]key=value|key=value|" per section.
std::string Dump(const TFastIniFile& ini) {
    // Sections appear in bracketed form, each entry is followed by '|', and there is no separator
    // between sections, so order and duplicates show exactly.
    std::string out;
    for (std::size_t s = 0; s < ini.SectionCount(); ++s) {
        const TIniSection* section = ini.SectionAt(s);
        out += "[" + section->Name() + "]";
        for (std::size_t p = 0; p < section->ParamCount(); ++p) {
            out += section->ParamAt(p)->key + "=" + section->ParamAt(p)->value + "|";
        }
    }
    return out;
}

class IniFileTest : public ::testing::Test {
  protected:
    // Returns the path so a test can pass a freshly written file straight to the constructor.
    std::filesystem::path Write(std::string_view bytes) {
        WriteBytes(path_, bytes);
        return path_;
    }

    TempDir dir_;
    // Members initialise in declaration order, so dir_ exists before path_ is built from it.
    std::filesystem::path path_ = dir_ / "test.ini";
};

TEST_F(IniFileTest, ReadingRules) {
    struct Case {
        const char* name;
        std::string file;
        std::string expected;
    };
    // "  key = value  " gives key "key" and value " value", and a value of spaces reads as " ".
    // Lines with no '=' or with an empty key add nothing, which is why ";c=1" is kept as key ";c".
    // After a NUL the rest of the line is ignored, so "m\0=1" leaves just "m" and is dropped.
    const std::vector<Case> cases = {
        {"key and value trimming", "[S]\r\n  key = value  \r\n", "[S]key= value|"},
        {"spaces inside brackets", "[ My Section ]\r\n", "[ My Section ]"},
        {"text after bracket ignored", "[A]tail\r\nk=v\r\n", "[A]k=v|"},
        {"empty brackets ignored", "[A]\r\n[]\r\nk=v\r\n", "[A]k=v|"},
        {"unclosed header ignored", "[A]\r\n[Open\r\nk=v\r\n", "[A]k=v|"},
        {"lines before any header", "k=v\r\n[A]\r\n", "[A]"},
        {"semicolon key, comments dropped", "[A]\r\n;c=1\r\n; note\r\n# x\r\n", "[A];c=1|"},
        {"empty value", "[A]\r\nkey=\r\n", "[A]key=|"},
        {"value of spaces keeps one", "[A]\r\nkey=   \r\n", "[A]key= |"},
        {"empty key ignored", "[A]\r\n=v\r\n   =v\r\n", "[A]"},
        {"tab is not skipped", "[A]\r\n\tkey=v\r\n", "[A]\tkey=v|"},
        {"first equals splits", "[A]\r\na=b=c\r\n", "[A]a=b=c|"},
        {"duplicates are kept", "[A]\r\nk=1\r\nk=2\r\n[a]\r\nk=3\r\n", "[A]k=1|k=2|[a]k=3|"},
        {"LF and CR line ends", "[A]\nx=1\ry=2\n\nz=3", "[A]x=1|y=2|z=3|"},
        {"NUL ends a line", std::string("[A]\r\nk=v\0w\r\nm\0=1\r\n", 19), "[A]k=v|"},
        {"blank and space lines", "\r\n   \r\n[A]\r\n \r\n", "[A]"},
    };
    for (const Case& c : cases) {
        TFastIniFile ini(Write(c.file));
        EXPECT_EQ(Dump(ini), c.expected) << c.name;
        EXPECT_FALSE(ini.Modified()) << c.name;
        // Text the caller read itself follows the same rules.
        const TFastIniFile fromText(dir_ / "never-written.ini", c.file);
        EXPECT_EQ(Dump(fromText), c.expected) << c.name << " (from text)";
        EXPECT_FALSE(fromText.Modified()) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "never-written.ini"));
}

// 5 + 1019 = 1024 bytes form the first chunk; the remaining 976 bytes, "key2=" plus 971 'y', form
// the second.
TEST_F(IniFileTest, LongLinesAreReadIn1024ByteChunks) {
    // 2000 bytes without a line break: the first 1024 bytes are one line, the rest another.
    const std::string first = "key1=" + std::string(1019, 'x');
    const std::string second = "key2=" + std::string(971, 'y');
    ASSERT_EQ(first.size() + second.size(), 2000u);
    const std::string text = "[A]\r\n" + first + second + "\r\n[B]\r\nk=v\r\n";
    const TFastIniFile fromFile(Write(text));
    const TFastIniFile fromText(path_, text);
    for (const TFastIniFile* ini : {&fromFile, &fromText}) {
        EXPECT_EQ(ini->ReadString("A", "key1", "-"), std::string(1019, 'x'));
        EXPECT_EQ(ini->ReadString("A", "key2", "-"), std::string(971, 'y'));
        EXPECT_EQ(ini->ReadString("B", "k", "-"), "v");
    }
}

TEST_F(IniFileTest, ChunksSpanningReadBlocksAreWhole) {
    // Enough lines that several line breaks straddle the reader's block boundaries.
    std::string file = "[A]\r\n";
    // 20000 lines whose lengths vary by i % 7 put line breaks at many offsets across the reader's
    // blocks.
    for (int i = 0; i < 20000; ++i) {
        file += "k" + std::to_string(i) + "=" + std::string(static_cast<std::size_t>(i % 7), 'v') +
                "\r\n";
    }
    TFastIniFile ini(Write(file));
    const TIniSection* section = ini.FindSection("A");
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->ParamCount(), 20000u);
    for (int i = 0; i < 20000; i += 997) {
        EXPECT_EQ(section->ReadString("k" + std::to_string(i), "-"),
                  std::string(static_cast<std::size_t>(i % 7), 'v'));
    }
}

TEST_F(IniFileTest, TypedReads) {
    TFastIniFile ini(
        Write("[SETUP]\r\nServer=host\r\nA=12abc\r\nB=abc\r\nC= 7\r\nD=\r\n"
              "E=2\r\nF=0\r\nG=2.5\r\nH=1,5\r\nI=-3\r\n"));
    struct IntCase {
        const char* key;
        std::int32_t expected;
    };
    // Leading digits are parsed ("12abc" gives 12, " 7" gives 7), and a value with no digits or an
    // empty value reads 0; the default 42 is returned only for a missing key.
    const IntCase ints[] = {{"A", 12}, {"B", 0}, {"C", 7}, {"D", 0}, {"I", -3}, {"missing", 42}};
    for (const IntCase& c : ints) {
        EXPECT_EQ(ini.ReadInteger("SETUP", c.key, 42), c.expected) << c.key;
    }
    EXPECT_TRUE(ini.ReadBool("SETUP", "E", false));
    EXPECT_FALSE(ini.ReadBool("SETUP", "F", true));
    // An empty value reads false, not the default true.
    EXPECT_FALSE(ini.ReadBool("SETUP", "D", true));
    EXPECT_TRUE(ini.ReadBool("SETUP", "missing", true));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("SETUP", "G", 0), 2.5);
    // "1,5" reads as 1.0: parsing stops at the comma.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("SETUP", "H", 0), 1.0);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("SETUP", "missing", 9.25), 9.25);
    // Section and key names match whatever their case; an empty key is never found.
    EXPECT_EQ(ini.ReadString("setup", "server", "-"), "host");
    EXPECT_EQ(ini.ReadString("SETUP", "D", "-"), "");
    EXPECT_EQ(ini.ReadString("Other", "Server", "-"), "-");
    EXPECT_TRUE(ini.KeyExists("Setup", "SERVER"));
    EXPECT_FALSE(ini.KeyExists("Setup", ""));
    EXPECT_FALSE(ini.KeyExists("Nothing", "Server"));
}

TEST_F(IniFileTest, FirstOfDuplicatesIsReadAndWritten) {
    TFastIniFile ini(Write("[A]\r\nk=1\r\nK=2\r\n[a]\r\nk=3\r\n"));
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 1);
    // "a" matches the first section [A] and "K" its first key k, so only that entry changes; the
    // later K and [a] stay as they were.
    ini.WriteInteger("a", "K", 9);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(path_), "[A]\r\nk=9\r\nK=2\r\n[a]\r\nk=3\r\n");
}

TEST_F(IniFileTest, LargeSectionsKeepFirstMatchThroughTheIndex) {
    std::string file = "[List]\r\n";
    // A section of 3000 entries is looked up through the index, which must still return the first
    // of "Dup" and "dup".
    for (int i = 0; i < 3000; ++i) {
        file += std::to_string(i) + "=" + std::to_string(i * 2) + "\r\n";
    }
    file += "Dup=first\r\ndup=second\r\n";
    TFastIniFile ini(Write(file));
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(ini.ReadInteger("List", std::to_string(i), -1), i * 2);
    }
    EXPECT_EQ(ini.ReadString("list", "DUP", "-"), "first");
    // Keys added after the index exists are found, and an old duplicate still wins.
    ini.WriteString("List", "new", "n");
    TIniSection* section = ini.FindSection("List");
    // AddParam appends "NEW" after "new"; the read still returns the earlier "new".
    section->AddParam({"NEW", "shadowed"});
    EXPECT_EQ(ini.ReadString("List", "New", "-"), "n");
}

TEST_F(IniFileTest, UnnamedSection) {
    TFastIniFile ini(Write("[NONAMED]\r\nk=v\r\n"));
    // The empty section name reads and writes the section named NONAMED.
    EXPECT_EQ(ini.ReadString("", "k", "-"), "v");
    ini.WriteString("", "x", "1");
    ini.WriteString("", "k", "w");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(path_), "[NONAMED]\r\nk=w\r\nx=1\r\n");
}

TEST_F(IniFileTest, WritesKeepFileOrderAndAppendNewEntries) {
    // On save, the comment and the stray line before the first header are dropped, and so is the
    // blank line. New keys go to the end of their section and new sections to the end of the file;
    // floats are written with six decimals and bools as 1 or 0.
    Write("; comment\r\nstray=1\r\n[First]\r\na=1\r\n\r\n[Second]\r\nb=2\r\n");
    {
        TFastIniFile ini(path_);
        ini.WriteString("First", "c", "3");
        ini.WriteFloat("Third", "f", 1.5);
        ini.WriteBool("Second", "flag", true);
        ini.WriteBool("Second", "off", false);
        ini.WriteInteger("first", "A", -7);
        ini.WriteString("Second", "empty", "");
    }  // destruction saves
    EXPECT_EQ(ReadBytes(path_),
              "[First]\r\na=-7\r\nc=3\r\n[Second]\r\nb=2\r\nflag=1\r\noff=0\r\nempty=\r\n"
              "[Third]\r\nf=1.500000\r\n");
}

TEST_F(IniFileTest, ReadOnlyUseLeavesTheFileUntouched) {
    const std::string original = "; comment\r\n[A]\r\n  k = v  \r\n";
    Write(original);
    const auto before = std::filesystem::last_write_time(path_);
    {
        TFastIniFile ini(path_);
        EXPECT_EQ(ini.ReadString("A", "k", ""), " v");
        EXPECT_FALSE(ini.Modified());
    }
    EXPECT_EQ(ReadBytes(path_), original);
    // An unchanged modification time shows that no save took place.
    EXPECT_EQ(std::filesystem::last_write_time(path_), before);
}

TEST_F(IniFileTest, LoadingAMissingFileNeverCreatesIt) {
    {
        const TFastIniFile ini(path_);
        EXPECT_FALSE(std::filesystem::exists(path_));
        EXPECT_EQ(ini.SectionCount(), 0u);
        EXPECT_EQ(ini.ReadInteger("SETUP", "Port", 1883), 1883);
        EXPECT_FALSE(ini.Error()) << "nothing to read is no fault";
    }
    EXPECT_FALSE(std::filesystem::exists(path_)) << "a store only read writes nothing";
    {
        TFastIniFile ini(path_);
        ini.WriteInteger("A", "k", 1);
    }
    EXPECT_EQ(ReadBytes(path_), "[A]\r\nk=1\r\n") << "a change is written as ever";
}

TEST_F(IniFileTest, MissingFileIsCreatedEmptyWhenAsked) {
    constexpr auto kOwnerOnly =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    // createMissing makes an empty file with the given permissions at construction, without
    // leaving a side file.
    const TFastIniFile ini(path_, IniOptions{.createMissing = true, .permissions = kOwnerOnly});
    ASSERT_TRUE(std::filesystem::exists(path_));
    EXPECT_EQ(ReadBytes(path_), "");
    EXPECT_EQ(std::filesystem::status(path_).permissions(), kOwnerOnly);
    EXPECT_EQ(ini.SectionCount(), 0u);
    EXPECT_FALSE(ini.Error());
    EXPECT_FALSE(std::filesystem::exists(ReplacementFile(path_)));
}

TEST_F(IniFileTest, AStaleTemporaryOfAnEarlierCrashIsReplaced) {
    Write("[A]\r\nk=1\r\n");
    // A leftover side file from an earlier crash must not stop the save.
    WriteBytes(ReplacementFile(path_), "[half");
    {
        TFastIniFile ini(path_);
        ini.WriteInteger("A", "k", 2);
        EXPECT_TRUE(ini.Save());
    }
    EXPECT_EQ(ReadBytes(path_), "[A]\r\nk=2\r\n");
    EXPECT_FALSE(std::filesystem::exists(ReplacementFile(path_)));
}

TEST_F(IniFileTest, FixedPermissionsHoldForAnOldFileToo) {
    constexpr auto kOwnerOnly =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    Write("[SETUP]\r\nPassword=nocturna:1:x\r\n");
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
    {
        // The permissions option narrows the mode of an existing, wider file on save.
        TFastIniFile ini(path_, IniOptions{.permissions = kOwnerOnly});
        ini.WriteInteger("SETUP", "Port", 1883);
    }
    EXPECT_EQ(std::filesystem::status(path_).permissions(), kOwnerOnly);
}

TEST_F(IniFileTest, DeleteSectionRemovesTheFirstAndUncoversTheNext) {
    TFastIniFile ini(Write("[A]\r\nk=1\r\n[B]\r\nk=2\r\n[a]\r\nk=3\r\n"));
    // "a" matches the first [A], uncovering the later [a] whose k is 3; deleting a missing section
    // changes nothing.
    ini.DeleteSection("a");
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 3);
    ini.DeleteSection("A");
    EXPECT_FALSE(ini.SectionExists("A"));
    ini.DeleteSection("missing");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(path_), "[B]\r\nk=2\r\n");
}

TEST_F(IniFileTest, DeletingBySectionsOwnNameIsSafe) {
    // The name passed in belongs to the section being deleted.
    TFastIniFile ini(Write("[A]\r\nk=1\r\n[a]\r\nk=2\r\n[B]\r\n"));
    while (ini.SectionCount() > 0) {
        // The name is a reference into the section being deleted, so DeleteSection must not use it
        // after removing that section.
        ini.DeleteSection(ini.SectionAt(0)->Name());
    }
    EXPECT_FALSE(ini.SectionExists("A"));
    EXPECT_FALSE(ini.SectionExists("B"));
}

TEST_F(IniFileTest, Cp1251OnDiskUtf8InMemory) {
    // "[Опоры]\r\nИмя=Фонарь №1\r\n" in code page 1251.
    const std::string file =
        "[\xCE\xEF\xEE\xF0\xFB]\r\n\xC8\xEC\xFF=\xD4\xEE\xED\xE0\xF0\xFC \xB9"
        "1\r\n";
    Write(file);
    {
        TFastIniFile ini(path_);
        EXPECT_EQ(ini.ReadString("Опоры", "Имя", "-"), "Фонарь №1");
        // Only ASCII letters fold: Cyrillic names must match exactly.
        EXPECT_FALSE(ini.SectionExists("опоры"));
        ini.WriteString("Опоры", "Тип", "БУС");
    }
    // The new entry goes after the existing one, in the same on-disk encoding.
    EXPECT_EQ(ReadBytes(path_), file + "\xD2\xE8\xEF=\xC1\xD3\xD1\r\n");
}

TEST_F(IniFileTest, LineBreaksInWrittenTextCannotPlantEntries) {
    {
        TFastIniFile ini(path_);
        // CR and LF in a section name, key or value become spaces, so "Station\r\n[SETUP" is
        // stored as "Station  [SETUP" and no new header appears.
        ini.WriteString("Station\r\n[SETUP", "Name", "x\r\n[SETUP]\r\nServer=elsewhere");
    }
    TFastIniFile reread(path_);
    EXPECT_FALSE(reread.SectionExists("SETUP"));
    EXPECT_EQ(reread.SectionCount(), 1u);
    EXPECT_EQ(reread.ReadString("Station  [SETUP", "Name", "-"), "x  [SETUP]  Server=elsewhere");
}

TEST_F(IniFileTest, FailedSaveLeavesTheOldFileIntact) {
    const std::string original = "[A]\r\nk=1\r\n";
    Write(original);
    // A folder where the temporary file would go makes the write fail even for root.
    const std::filesystem::path blocker = ReplacementFile(path_);
    std::filesystem::create_directory(blocker);
    {
        TFastIniFile ini(path_);
        ini.WriteInteger("A", "k", 2);
        // The failed save sets Error and keeps Modified true, so the change is still pending.
        EXPECT_FALSE(ini.Save());
        EXPECT_TRUE(ini.Error());
        EXPECT_TRUE(ini.Modified());
    }
    EXPECT_EQ(ReadBytes(path_), original);
    std::filesystem::remove(blocker);
}

// Root writes into read-only folders, so as root the save runs as the unprivileged user
// "nobody", as an operator without write rights to the data folder would.
class UnprivilegedWhileRoot {
  public:
    static constexpr uid_t kNobody = 65534;

    // The group is changed first, while the process still has root rights; if changing the user
    // then fails, the group is put back, and the process aborts if that fails too.
    UnprivilegedWhileRoot() {
        if (::geteuid() != 0) {
            return;
        }
        if (::setegid(kNobody) != 0) {
            failed_ = true;
        } else if (::seteuid(kNobody) != 0) {
            failed_ = true;
            if (::setegid(0) != 0) {
                std::abort();
            }
        } else {
            dropped_ = true;
        }
    }
    ~UnprivilegedWhileRoot() {
        // The user id is restored first, because changing the group back needs the root rights it
        // returns.
        if (dropped_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) {
            std::abort();  // every later test would run unprivileged
        }
    }
    UnprivilegedWhileRoot(const UnprivilegedWhileRoot&) = delete;
    UnprivilegedWhileRoot& operator=(const UnprivilegedWhileRoot&) = delete;

    bool Failed() const { return failed_; }

  private:
    bool dropped_ = false;
    bool failed_ = false;
};

TEST_F(IniFileTest, UnwritableFolderKeepsTheOldFile) {
    const std::string original = "[A]\r\nk=1\r\n";
    Write(original);
    TFastIniFile ini(path_);
    // Readable and searchable by everyone, writable by no one.
    using std::filesystem::perms;
    // The folder becomes r-x for everyone, so no side file can be created next to test.ini.
    std::filesystem::permissions(dir_.Path(), perms::owner_read | perms::owner_exec |
                                                  perms::group_read | perms::group_exec |
                                                  perms::others_read | perms::others_exec);
    ini.WriteInteger("A", "k", 2);
    {
        const UnprivilegedWhileRoot unprivileged;
        ASSERT_FALSE(unprivileged.Failed()) << "root could not act as nobody";
        EXPECT_FALSE(ini.Save());
    }
    EXPECT_TRUE(ini.Error());
    EXPECT_TRUE(ini.Modified());
    // Write access comes back before reading, so the TempDir can be cleaned up.
    std::filesystem::permissions(dir_.Path(), perms::owner_all);
    EXPECT_EQ(ReadBytes(path_), original);
    // A count of one shows that only test.ini remains and no side file was left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "the save left a file behind";
}

TEST_F(IniFileTest, UnreadableFileIsNeverOverwritten) {
    // A folder at the path makes loading fail; the store then returns defaults and refuses to save
    // over it.
    std::filesystem::create_directory(path_);
    {
        TFastIniFile ini(path_);
        EXPECT_TRUE(ini.Error());
        EXPECT_EQ(ini.ReadInteger("A", "k", 5), 5);
        ini.WriteInteger("A", "k", 2);
        EXPECT_FALSE(ini.Save());
    }
    EXPECT_TRUE(std::filesystem::is_directory(path_));
}

TEST_F(IniFileTest, SaveKeepsPermissionsAndFollowsSymlinks) {
    const auto target = dir_ / "real.ini";
    WriteBytes(target, "[A]\r\n");
    std::filesystem::permissions(
        target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Saving through the link writes into the target, keeps the link, and keeps the target's
    // owner-only mode.
    std::filesystem::create_symlink(target, path_);
    {
        TFastIniFile ini(path_);
        ini.WriteString("A", "k", "v");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(ReadBytes(target), "[A]\r\nk=v\r\n");
    EXPECT_EQ(std::filesystem::status(target).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(IniFileTest, BinaryGarbageNeverCrashes) {
    // A fixed seed makes the junk the same on every run.
    std::mt19937 random(12345);
    std::string junk(300000, '\0');
    for (char& c : junk) {
        c = static_cast<char>(random() & 0xFF);
    }
    // Some structure so that sections and keys do get created from the junk.
    for (std::size_t i = 0; i < junk.size(); i += 500) {
        // Every 500 bytes the 8-byte text "\n[S]\nk=v" is inserted, so sections and keys do get
        // parsed out of the noise.
        junk.replace(i, 8, "\n[S]\nk=v");
    }
    {
        TFastIniFile ini(Write(junk));
        EXPECT_FALSE(ini.Error());
        EXPECT_GT(ini.SectionCount(), 0u);
        ini.WriteString("S", "k", "w");
    }
    TFastIniFile reread(path_);
    EXPECT_EQ(reread.ReadString("S", "k", "-"), "w");
}

TEST_F(IniFileTest, PlacementAndColumnWidths) {
    TFastIniFile ini(
        Write("[FormA]\r\nLeft=10\r\nWidth=300\r\n[FormB]\r\nTop=5\r\n"
              "[Grid]\r\nSG_col1=40\r\nSG_col3=x\r\n"));
    WindowGeometry a{1, 2, 3, 4};
    // Placement is read only when Left exists, and each value that is present replaces the
    // matching field: FormA sets Left 10 and Width 300 and keeps 2 and 4.
    ini.ReadFormPlacement("FormA", a);
    EXPECT_EQ(a, (WindowGeometry{10, 2, 300, 4}));
    WindowGeometry b{1, 2, 3, 4};
    ini.ReadFormPlacement("FormB", b);  // no "Left": nothing is read
    EXPECT_EQ(b, (WindowGeometry{1, 2, 3, 4}));

    std::vector<int> widths = {11, 22, 33};
    // Widths come from SG_col1 onward, one-based: col1 gives 40, the missing col2 keeps 22, and
    // col3 "x" reads as 0. A missing section leaves every width as it was.
    ini.ReadColumnWidths("Grid", "SG", widths);
    EXPECT_EQ(widths, (std::vector<int>{40, 22, 0}));
    std::vector<int> untouched = {11, 22};
    ini.ReadColumnWidths("NoSuch", "SG", untouched);
    EXPECT_EQ(untouched, (std::vector<int>{11, 22}));

    // Placement is written as Left, Top, Width and Height, followed by SG_col1, SG_col2 and so on,
    // in that order.
    ini.WriteFormPlacement("FormC", WindowGeometry{-5, 6, 700, 800});
    ini.WriteColumnWidths("FormC", "SG", {50, 60});
    ASSERT_TRUE(ini.Save());
    const std::string saved = ReadBytes(path_);
    EXPECT_NE(saved.find("[FormC]\r\nLeft=-5\r\nTop=6\r\nWidth=700\r\nHeight=800\r\n"
                         "SG_col1=50\r\nSG_col2=60\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace nocturna
