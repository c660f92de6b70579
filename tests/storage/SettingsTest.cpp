#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "storage/ClientId.h"
#include "storage/DataFolder.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

std::string SectionAndKey(const settings::AnySetting& any) {
    return std::visit(
        [](const auto* setting) {
            return std::string(setting->section) + "/" + std::string(setting->key);
        },
        any);
}

TEST(SettingsCatalogue, EveryKeyOnceAndDefaultsOnAnEmptyStore) {
    TempDir dir;
    TFastIniFile empty(dir / "Kandela.ini");
    std::set<std::string> seen;
    for (const settings::AnySetting& any : settings::Catalogue()) {
        const std::string name = SectionAndKey(any);
        EXPECT_TRUE(seen.insert(name).second) << "listed twice: " << name;
        // A store without the key gives the catalogued default, whatever its type.
        std::visit(
            [&](const auto* setting) { EXPECT_EQ(Read(empty, *setting), setting->defaultValue); },
            any);
    }
    EXPECT_GT(seen.size(), 80u);
    EXPECT_TRUE(seen.count("SETUP/BusPeriod"));
    EXPECT_TRUE(seen.count("Graph/CurLineColor"));
    EXPECT_TRUE(seen.count("Name/LogTopics"));
}

TEST(SettingsCatalogue, TypedRoundTripThroughTheFile) {
    TempDir dir;
    const auto path = dir / "Kandela.ini";
    {
        TFastIniFile store(path);
        Write(store, settings::kServer, "broker.local");
        Write(store, settings::kBusPeriod, 600);
        Write(store, settings::kSyncTime, false);
        Write(store, settings::kSelTimeFrom, 45000.5);
        Write(store, settings::kGraphBackgroundColor, Colour{0x123456});
        Write(store, settings::kBarType, "БУС 0А");
    }
    EXPECT_EQ(ReadBytes(path),
              "[SETUP]\r\nServer=broker.local\r\nBusPeriod=600\r\nSyncTime=0\r\n"
              "BarType=\xC1\xD3\xD1 0\xC0\r\n"
              "[FormSelTime2]\r\nFrom=45000.500000\r\n"
              "[Graph]\r\nBackgroundColor=1193046\r\n");
    TFastIniFile store(path);
    EXPECT_EQ(Read(store, settings::kServer), "broker.local");
    EXPECT_EQ(Read(store, settings::kBusPeriod), 600);
    EXPECT_FALSE(Read(store, settings::kSyncTime));
    EXPECT_DOUBLE_EQ(Read(store, settings::kSelTimeFrom), 45000.5);
    EXPECT_EQ(Read(store, settings::kGraphBackgroundColor), 0x123456u);
    EXPECT_EQ(Read(store, settings::kBarType), "БУС 0А");
    EXPECT_EQ(ReadOr(store, settings::kMainPanelLeft, 321), 321);
}

TEST(SettingsCatalogue, EffectivePeriodAndSpread) {
    struct Case {
        std::int32_t stored;
        std::int32_t period;
        std::int32_t spread;
    };
    const Case cases[] = {
        {10, 1800, 10}, {29, 1800, 29}, {30, 30, 30},   {95, 95, 90},
        {90, 90, 90},   {-5, 1800, 90}, {300, 300, 44}, {1800, 1800, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EffectiveBusPeriod(c.stored), c.period) << c.stored;
        EXPECT_EQ(EffectiveBusProcent(c.stored), c.spread) << c.stored;
    }
    // The spread a unit's period may vary by is at most 90 percent, whatever is asked.
    const std::pair<std::int32_t, std::int32_t> capped[] = {{0, 0}, {90, 90}, {91, 90}, {300, 90}};
    for (const auto& [asked, used] : capped) {
        EXPECT_EQ(CappedBusProcent(asked), used) << asked;
    }
}

TEST(SettingsCatalogue, NumberedListsStopAtTheFirstGap) {
    TempDir dir;
    TFastIniFile store(dir / "Kandela.ini");
    store.WriteInteger("PeriodExclude", "0", 100);
    store.WriteInteger("PeriodExclude", "1", 200);
    store.WriteInteger("PeriodExclude", "3", 400);
    EXPECT_EQ(ReadNumberedList(store, "PeriodExclude"), (std::vector<std::string>{"100", "200"}));
    const std::vector<std::string> rewritten = {"7"};
    WriteNumberedList(store, "PeriodExclude", rewritten);
    EXPECT_EQ(ReadNumberedList(store, "PeriodExclude"), rewritten);
    EXPECT_FALSE(store.KeyExists("PeriodExclude", "3"));
    EXPECT_TRUE(ReadNumberedList(store, "Missing").empty());
}

TEST(ClientId, FirstStartNamesTheClientAfterTheHost) {
    TempDir dir;
    TFastIniFile store(dir / "Kandela.ini");
    EXPECT_EQ(EnsureClientId(store, std::string("WS01"), 0), "Client_WS01");
    EXPECT_EQ(Read(store, settings::kClientId), "Client_WS01");
    // An identifier once chosen stays, and is written back.
    EXPECT_EQ(EnsureClientId(store, std::string("OTHER"), 0), "Client_WS01");
    EXPECT_TRUE(store.Modified());
}

TEST(ClientId, WithoutAHostNameARandomNumberIsUsed) {
    std::set<std::string> ids;
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        const std::string id = MakeClientId(std::nullopt, seed);
        ASSERT_EQ(id.rfind("Client_", 0), 0u);
        const long number = std::stol(id.substr(7));
        EXPECT_GE(number, 0);
        EXPECT_LE(number, 999998);
        ids.insert(id);
    }
    EXPECT_GT(ids.size(), 45u);
    EXPECT_EQ(MakeClientId(std::string(), 1), MakeClientId(std::nullopt, 1));
    const auto host = SystemHostName();
    if (host) {
        EXPECT_LE(host->size(), 64u);
        EXPECT_FALSE(host->empty());
    }
}

TEST(GlobalSettings, TheSettingsFileIsMadeAtOnceAndOnlyItsOwnerMayReadIt) {
    constexpr auto kOwnerOnly =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    TempDir dir;
    OpenSettings(dir.Path(), "Kandela.ini");
    ASSERT_TRUE(std::filesystem::exists(dir / "Kandela.ini"));
    EXPECT_EQ(std::filesystem::status(dir / "Kandela.ini").permissions(), kOwnerOnly);
    CloseSettings();

    // A file of an older installation readable by all is narrowed when it is written.
    WriteBytes(dir / "Kandela.ini", "[SETUP]\r\nPassword=nocturna:1:AAAA\r\n");
    std::filesystem::permissions(dir / "Kandela.ini", kOwnerOnly |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
    OpenSettings(dir.Path(), "Kandela.ini");
    Write(*Settings(), settings::kLog, true);
    CloseSettings();
    EXPECT_EQ(std::filesystem::status(dir / "Kandela.ini").permissions(), kOwnerOnly);
    EXPECT_EQ(ReadBytes(dir / "Kandela.ini"), "[SETUP]\r\nPassword=nocturna:1:AAAA\r\nLog=1\r\n");
}

TEST(GlobalSettings, OpenWriteCloseSaves) {
    TempDir dir;
    EXPECT_EQ(Settings(), nullptr);
    OpenSettings(dir.Path(), "Kandela.ini");
    ASSERT_NE(Settings(), nullptr);
    EXPECT_EQ(Settings()->FileName(), dir / "Kandela.ini");
    Write(*Settings(), settings::kLog, true);
    CloseSettings();
    EXPECT_EQ(Settings(), nullptr);
    EXPECT_EQ(ReadBytes(dir / "Kandela.ini"), "[SETUP]\r\nLog=1\r\n");
    CloseSettings();  // harmless twice

    OpenSettings(dir.Path(), "");
    ASSERT_NE(Settings(), nullptr);
    EXPECT_EQ(Settings()->FileName().extension(), ".ini");
    EXPECT_EQ(Settings()->FileName().parent_path(), dir.Path());
    CloseSettings();
}

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataFolder, XdgFolderOverrideAndFallback) {
    TempDir dir;
    {
        ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").string());
        const auto folder = DataFolder("Kandela");
        EXPECT_EQ(folder, dir / "xdg" / "Kandela");
        EXPECT_TRUE(std::filesystem::is_directory(folder));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", "relative/path");
        ScopedEnv home("HOME", (dir / "home").string());
        EXPECT_EQ(DataFolder("Kandela"), dir / "home" / ".local" / "share" / "Kandela");
    }
    EXPECT_EQ(DataFolder("Kandela", dir / "portable"), dir / "portable");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "portable"));

    // A folder that cannot be made falls back to the program's own folder.
    WriteBytes(dir / "file", "x");
    EXPECT_EQ(DataFolder("Kandela", dir / "file" / "sub"), ProgramFolder());
    EXPECT_EQ(ProgramFolder(), ProgramFile().parent_path());
}

}  // namespace
}  // namespace nocturna
