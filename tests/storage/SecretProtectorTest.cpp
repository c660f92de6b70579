/*
 * Tests SecretProtector, which seals a password under a 32-byte key file into a "nocturna:1:" text
 * and opens it again. Protect creates the key folder and key on first use, readable by the owner
 * only. Unprotect never creates them; it accepts a clear value from an old file and flags it.
 * Damaged, foreign or wrongly versioned texts are refused with an error that never contains the
 * password. Both calls refuse a key that group or others may read or write, a short key, and a
 * folder or link in its place. DefaultKeyFile follows an absolute XDG_CONFIG_HOME, else
 * HOME/.config.
 */
#include "storage/SecretProtector.h"

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Mixes symbols and a non-ASCII letter; ExpectNoSecretIn searches output for exactly this text.
constexpr std::string_view kPassword = "Pa$$wörd-42";

// std::filesystem::status follows symbolic links, so this reports the permissions of the target.
std::filesystem::perms Mode(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions();
}

void ExpectNoSecretIn(std::string_view text) {
    EXPECT_EQ(text.find(kPassword), std::string_view::npos) << text;
}

class SecretProtectorTest : public ::testing::Test {
  protected:
    // The key sits two folders below the temporary folder, so the first Protect must create both
    // folders.
    std::filesystem::path KeyFolder() const { return dir_ / "config" / "nocturna"; }
    std::filesystem::path KeyFile() const { return KeyFolder() / "secret.key"; }

    // A failure is recorded through EXPECT, but the text is still returned; it is empty when
    // sealing failed.
    std::string ProtectedPassword() {
        const SecretProtector::Protected sealed = protector_.Protect(kPassword);
        EXPECT_TRUE(sealed.ok) << sealed.error;
        return sealed.text;
    }

    TempDir dir_;
    // Declared after dir_ because members are built in declaration order, and KeyFile() reads
    // dir_.
    SecretProtector protector_{KeyFile()};
};

TEST_F(SecretProtectorTest, RoundTripUsesAFreshNonceEachTime) {
    const std::string first = ProtectedPassword();
    const std::string second = ProtectedPassword();
    EXPECT_TRUE(first.starts_with("nocturna:1:")) << first;
    ExpectNoSecretIn(first);
    // Sealing the same password twice must give different texts, which shows that a fresh nonce is
    // used on each Protect.
    EXPECT_NE(first, second) << "the same password must not give the same stored text";

    // A second program (a new protector on the same key) opens both.
    const SecretProtector again(KeyFile());
    for (const std::string& stored : {first, second}) {
        const SecretProtector::Unprotected opened = again.Unprotect(stored);
        EXPECT_TRUE(opened.ok) << opened.error;
        EXPECT_EQ(opened.secret, kPassword);
        // These are sealed texts, so wasClear stays false.
        EXPECT_FALSE(opened.wasClear);
    }
}

TEST_F(SecretProtectorTest, KeyIsCreatedPrivateOnFirstUse) {
    ASSERT_FALSE(std::filesystem::exists(KeyFile()));
    ProtectedPassword();
    // The key is 32 bytes long, the file is mode 0600 and its folder is 0700.
    EXPECT_EQ(std::filesystem::file_size(KeyFile()), 32u);
    EXPECT_EQ(Mode(KeyFile()),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(Mode(KeyFolder()), std::filesystem::perms::owner_all);

    const std::string key = ReadBytes(KeyFile());
    ProtectedPassword();
    EXPECT_EQ(ReadBytes(KeyFile()), key) << "an existing key is kept";
    // Exactly one entry must remain in the folder: the key itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(KeyFolder()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left beside the key";
}

TEST_F(SecretProtectorTest, ClearValueFromAnOldFileIsTakenAndFlagged) {
    // A stored value without the prefix is taken as the password itself. It is flagged wasClear so
    // the caller can rewrite it sealed, and no key is made for this.
    const SecretProtector::Unprotected old = protector_.Unprotect(kPassword);
    EXPECT_TRUE(old.ok);
    EXPECT_EQ(old.secret, kPassword);
    EXPECT_TRUE(old.wasClear);
    EXPECT_FALSE(std::filesystem::exists(KeyFolder())) << "reading makes no key";

    const SecretProtector::Unprotected empty = protector_.Unprotect("");
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.secret, "");
    EXPECT_FALSE(empty.wasClear) << "an empty password has nothing to rewrite";

    // Sealing the empty password gives empty text and still touches no key.
    const SecretProtector::Protected sealedEmpty = protector_.Protect("");
    EXPECT_TRUE(sealedEmpty.ok);
    EXPECT_EQ(sealedEmpty.text, "");
    EXPECT_FALSE(std::filesystem::exists(KeyFolder()));
}

TEST_F(SecretProtectorTest, DamagedOrForeignValuesGiveAnErrorAndNoPassword) {
    const std::string good = ProtectedPassword();
    std::string flipped = good;
    // Swaps a middle character for another Base64 letter. The text stays well-formed, so the
    // refusal has to come from the sealed content.
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
    // A separate protector with its own key file under dir_/other.
    const SecretProtector otherKey(dir_ / "other" / "secret.key");
    const std::string foreign = otherKey.Protect(kPassword).text;
    ASSERT_FALSE(foreign.empty());

    struct Case {
        const char* name;
        std::string stored;
    };
    const Case cases[] = {
        {"one character changed", flipped},
        {"cut short", good.substr(0, good.size() - 4)},
        {"sealed under another key", foreign},
        {"prefix only", "nocturna:1:"},
        {"too short for a nonce", "nocturna:1:AAAA"},
        {"not Base64", "nocturna:1:" + std::string(64, '*')},
        {"unknown format version", "nocturna:2:" + good.substr(11)},
    };
    for (const Case& c : cases) {
        const SecretProtector::Unprotected opened = protector_.Unprotect(c.stored);
        EXPECT_FALSE(opened.ok) << c.name;
        EXPECT_EQ(opened.secret, "") << c.name;
        EXPECT_FALSE(opened.wasClear) << c.name;
        // Every refusal carries a non-empty error that does not contain the password, and it is
        // never flagged as clear.
        EXPECT_FALSE(opened.error.empty()) << c.name;
        ExpectNoSecretIn(opened.error);
    }
}

TEST_F(SecretProtectorTest, UnusableKeyFolderIsReportedNotCrashed) {
    const std::string stored = ProtectedPassword();
    // A regular file where a folder is needed defeats even a privileged user.
    WriteBytes(dir_ / "blocked", "x");
    // This key path runs through the regular file "blocked", so its folders cannot be created.
    const SecretProtector blocked(dir_ / "blocked" / "nocturna" / "secret.key");
    const SecretProtector::Protected sealed = blocked.Protect(kPassword);
    EXPECT_FALSE(sealed.ok);
    EXPECT_EQ(sealed.text, "");
    EXPECT_FALSE(sealed.error.empty());
    ExpectNoSecretIn(sealed.error);

    // The key's folder does not exist. Unprotect names that path in its error and creates nothing.
    const SecretProtector missing(dir_ / "nowhere" / "secret.key");
    const SecretProtector::Unprotected opened = missing.Unprotect(stored);
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.secret, "");
    EXPECT_NE(opened.error.find("nowhere"), std::string::npos) << opened.error;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere")) << "reading makes no key";
}

TEST_F(SecretProtectorTest, KeyThatOthersCouldReadOrReplaceIsRefused) {
    using std::filesystem::perms;
    const std::string stored = ProtectedPassword();
    const std::string key = ReadBytes(KeyFile());
    const perms privateFile = perms::owner_read | perms::owner_write;

    struct Case {
        const char* name;
        perms file;
        perms folder;
    };
    // Each case widens one permission bit on the key or its folder. Both Unprotect and Protect
    // must then refuse, and the key bytes must stay as they were.
    const Case cases[] = {
        {"group may read the key", privateFile | perms::group_read, perms::owner_all},
        {"others may read the key", privateFile | perms::others_read, perms::owner_all},
        {"group may write the key", privateFile | perms::group_write, perms::owner_all},
        {"others may write the key", privateFile | perms::others_write, perms::owner_all},
        {"others may write the folder", privateFile, perms::owner_all | perms::others_all},
        {"group may write the folder", privateFile, perms::owner_all | perms::group_all},
    };
    for (const Case& c : cases) {
        std::filesystem::permissions(KeyFile(), c.file);
        std::filesystem::permissions(KeyFolder(), c.folder);
        const SecretProtector::Unprotected opened = protector_.Unprotect(stored);
        EXPECT_FALSE(opened.ok) << c.name;
        EXPECT_EQ(opened.secret, "") << c.name;
        const SecretProtector::Protected sealed = protector_.Protect(kPassword);
        EXPECT_FALSE(sealed.ok) << c.name;
        EXPECT_EQ(sealed.text, "") << c.name;
        EXPECT_FALSE(sealed.error.empty()) << c.name;
        EXPECT_EQ(ReadBytes(KeyFile()), key) << c.name << ": the key is left as it was";
    }

    // Restoring 0600 and 0700 makes the same protector usable again, so the permission check runs
    // on every call rather than being remembered.
    std::filesystem::permissions(KeyFile(), privateFile);
    std::filesystem::permissions(KeyFolder(), perms::owner_all);
    EXPECT_TRUE(protector_.Unprotect(stored).ok) << "private again, usable again";
}

TEST_F(SecretProtectorTest, KeyFileThatIsNoKeyIsRefused) {
    const std::string stored = ProtectedPassword();
    const std::string key = ReadBytes(KeyFile());
    // Removed so that each case can put its own object at the key path.
    std::filesystem::remove(KeyFile());

    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"short key", [&] { WriteBytes(KeyFile(), key.substr(1)); }},
        {"folder in its place", [&] { std::filesystem::create_directory(KeyFile()); }},
        {"link to a key",
         [&] {
             // The link target is a valid copy of the key that its owner may read, so only the
             // link itself can be the reason for refusal.
             WriteBytes(dir_ / "elsewhere.key", key);
             std::filesystem::permissions(dir_ / "elsewhere.key",
                                          std::filesystem::perms::owner_read);
             std::filesystem::create_symlink(dir_ / "elsewhere.key", KeyFile());
         }},
    };
    for (const Case& c : cases) {
        c.make();
        // symlink_status does not follow links, so only the short-key file is narrowed to
        // owner-read; the folder and the link are left as made.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(KeyFile()))) {
            std::filesystem::permissions(KeyFile(), std::filesystem::perms::owner_read);
        }
        const SecretProtector::Unprotected opened = protector_.Unprotect(stored);
        EXPECT_FALSE(opened.ok) << c.name;
        EXPECT_FALSE(opened.error.empty()) << c.name;
        // Protect must refuse as well, rather than replace the unusable key with a new one.
        EXPECT_FALSE(protector_.Protect(kPassword).ok) << c.name << ": not overwritten either";
        // Removes the link itself or the empty folder, leaving the path clear for the next case.
        std::filesystem::remove(KeyFile());
    }
}

// Saves XDG_CONFIG_HOME and HOME before each test and restores or unsets them afterwards, so
// changes do not carry over into other tests.
class KeyFileLocationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            Set(name, value);
        }
    }
    // nullopt unsets the variable; any other value overwrites it.
    static void Set(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(KeyFileLocationTest, FollowsTheUsersConfigFolder) {
    struct Case {
        std::optional<std::string> xdg;
        const char* expected;
    };
    // A relative or empty XDG_CONFIG_HOME is ignored, and HOME/.config is used instead.
    const Case cases[] = {
        {"/cfg", "/cfg/nocturna/secret.key"},
        {"relative/cfg", "/home/op/.config/nocturna/secret.key"},
        {"", "/home/op/.config/nocturna/secret.key"},
        {std::nullopt, "/home/op/.config/nocturna/secret.key"},
    };
    Set("HOME", "/home/op");
    for (const Case& c : cases) {
        Set("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(SecretProtector::DefaultKeyFile(), c.expected) << c.xdg.value_or("(unset)");
    }

    // With both variables unset the home folder must be found another way; the test only requires
    // an absolute path with the .config layout.
    Set("HOME", std::nullopt);
    Set("XDG_CONFIG_HOME", std::nullopt);
    const std::filesystem::path fromAccount = SecretProtector::DefaultKeyFile();
    EXPECT_TRUE(fromAccount.is_absolute()) << fromAccount << ": never beside the program";
    EXPECT_TRUE(fromAccount.string().ends_with("/.config/nocturna/secret.key")) << fromAccount;
}

}  // namespace
}  // namespace nocturna
