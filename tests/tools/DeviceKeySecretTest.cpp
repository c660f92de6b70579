// The installation's device-key secret: made at random on first use, kept sealed in the
// settings file like the broker password, never replaced behind the operator's back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/IniFile.h"
#include "storage/SecretProtector.h"
#include "storage/TextCodecs.h"
#include "support/TempDir.h"
#include "tools/keys/DeviceKeySecret.h"

using namespace nocturna;
using nocturna::testing::ReadBytes;
using nocturna::testing::TempDir;

namespace {

constexpr const char* kSection = "SETUP";
constexpr const char* kKey = "DevKeySecret";

struct Installation {
    TempDir dir;
    SecretProtector secrets{dir / "config" / "secret.key"};
    std::filesystem::path SettingsFile() const { return dir / "Kandela.ini"; }
};

}  // namespace

TEST(DeviceKeySecret, FirstUseMakesOneSealsItAndWritesTheFile) {
    Installation site;
    DeviceKeySecretLoad first;
    {
        TFastIniFile settings(site.SettingsFile());
        first = LoadDeviceKeySecret(settings, site.secrets);
        ASSERT_TRUE(first.ok) << first.error;
        EXPECT_TRUE(first.created);
        EXPECT_TRUE(first.error.empty());
        // Written at once, before the store is closed.
        const std::string onDisk = ReadBytes(site.SettingsFile());
        EXPECT_NE(onDisk.find("DevKeySecret=nocturna:1:"), std::string::npos) << onDisk;
        EXPECT_EQ(onDisk.find(BytesToHex(first.secret)), std::string::npos);
    }
    TFastIniFile reopened(site.SettingsFile());
    const DeviceKeySecretLoad again = LoadDeviceKeySecret(reopened, site.secrets);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.secret, first.secret);
}

TEST(DeviceKeySecret, EachInstallationGetsItsOwn) {
    Installation one;
    Installation two;
    TFastIniFile settingsOne(one.SettingsFile());
    TFastIniFile settingsTwo(two.SettingsFile());
    const DeviceKeySecretLoad a = LoadDeviceKeySecret(settingsOne, one.secrets);
    const DeviceKeySecretLoad b = LoadDeviceKeySecret(settingsTwo, two.secrets);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_NE(a.secret, b.secret);
    EXPECT_NE(a.secret, DeviceKeySecret{});
}

TEST(DeviceKeySecret, ASecretWrittenInClearIsUsedAndSealed) {
    Installation site;
    TFastIniFile settings(site.SettingsFile());
    settings.WriteString(kSection, kKey, "000102030405060708090a0b0c0d0e0f");
    const DeviceKeySecretLoad load = LoadDeviceKeySecret(settings, site.secrets);
    ASSERT_TRUE(load.ok) << load.error;
    EXPECT_FALSE(load.created);
    const DeviceKeySecret expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(load.secret, expected);
    const std::string stored = settings.ReadString(kSection, kKey, "");
    EXPECT_TRUE(SecretProtector::IsProtected(stored)) << stored;
    EXPECT_EQ(site.secrets.Unprotect(stored).secret, "000102030405060708090A0B0C0D0E0F");
}

TEST(DeviceKeySecret, AStoredSecretThatCannotBeOpenedIsAnErrorAndKept) {
    Installation site;
    TFastIniFile settings(site.SettingsFile());
    ASSERT_TRUE(LoadDeviceKeySecret(settings, site.secrets).ok);
    const std::string sealed = settings.ReadString(kSection, kKey, "");
    // The per-user key is gone, as on another account or after a reinstall.
    std::filesystem::remove(site.secrets.KeyFile());

    const DeviceKeySecretLoad load = LoadDeviceKeySecret(settings, site.secrets);
    EXPECT_FALSE(load.ok);
    EXPECT_FALSE(load.created);
    EXPECT_FALSE(load.error.empty());
    EXPECT_EQ(settings.ReadString(kSection, kKey, ""), sealed);
}

TEST(DeviceKeySecret, ADamagedClearValueIsAnErrorAndKept) {
    for (const char* damaged :
         {"0001", "zz0102030405060708090a0b0c0d0e0f", "000102030405060708090a0b0c0d0e0f00"}) {
        Installation site;
        TFastIniFile settings(site.SettingsFile());
        settings.WriteString(kSection, kKey, damaged);
        const DeviceKeySecretLoad load = LoadDeviceKeySecret(settings, site.secrets);
        EXPECT_FALSE(load.ok) << damaged;
        EXPECT_FALSE(load.error.empty()) << damaged;
        EXPECT_EQ(settings.ReadString(kSection, kKey, ""), damaged);
    }
}

// A settings file that cannot be written keeps no secret: a secret only in memory would be
// lost at close, and keys made from it could never be made again.
TEST(DeviceKeySecret, ASecretThatCannotBeSavedIsNotKept) {
    Installation site;
    // The file's folder is gone, so the settings cannot be written.
    TFastIniFile settings(site.dir / "gone" / "Kandela.ini");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const DeviceKeySecretLoad load = LoadDeviceKeySecret(settings, site.secrets);
        EXPECT_FALSE(load.ok) << "attempt " << attempt;
        EXPECT_FALSE(load.created) << "attempt " << attempt;
        EXPECT_EQ(load.error, "Секрет ключей устройств не удалось записать в файл настроек")
            << "attempt " << attempt;
        EXPECT_EQ(settings.ReadString(kSection, kKey, ""), "") << "attempt " << attempt;
    }
}
