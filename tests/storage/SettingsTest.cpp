/*
 * Tests the settings layer over TFastIniFile. It covers the typed catalogue of every key with its
 * default, and typed Read and Write round trips that store text in code page 1251. It also covers
 * the derived bus period and spread, numbered lists, the client identifier, and the process-wide
 * store opened by OpenSettings and closed by CloseSettings. Data folders are chosen from XDG
 * variables, a given path or the program's folder. Every test uses a fresh temporary folder, and
 * ScopedEnv restores any environment variable a test changes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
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

// AnySetting is a variant of pointers to typed settings; visiting it gives "section/key" for any
// alternative.
std::string SectionAndKey(const settings::AnySetting& any) {
    return std::visit(
        [](const auto* setting) {
            return std::string(setting->section) + "/" + std::string(setting->key);
        },
        any);
}

// What an empty store reads as, in one text per type: texts as they are, integers and
// flags in decimal, colours as 0xBBGGRR.
struct Shown {
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(std::int32_t value) const { return std::to_string(value); }
    std::string operator()(bool value) const { return value ? "1" : "0"; }
    // std::to_string prints six decimals, which is why the time defaults read "0.000000".
    std::string operator()(double value) const { return std::to_string(value); }
    std::string operator()(Colour colour) const {
        char text[16];
        // Zero-padded to six upper-case hex digits, so Colour{0x00FFFF} prints as "0x00FFFF".
        std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(colour));
        return text;
    }
};

// The defaults of the settings file as the operators' documentation lists them.
const std::map<std::string, std::string> kDocumentedDefaults = {
    {"SETUP/Port", "1883"},
    {"SETUP/ApplicationID", "1"},
    {"SETUP/Login", ""},
    {"SETUP/Password", ""},
    {"SETUP/ClientID", ""},
    {"SETUP/OUI1", "1"},
    {"SETUP/OUI2", "2"},
    {"SETUP/OUI3", "3"},
    {"SETUP/OUI4", "0"},
    {"SETUP/Log", "0"},
    {"SETUP/LogMQTT", "0"},
    {"SETUP/LbsSubscribe", "0"},
    {"SETUP/DebugPanel", "0"},
    {"SETUP/SyncTime", "1"},
    {"SETUP/BusPeriod", "1800"},
    {"SETUP/BusPeriodEnable", "0"},
    {"SETUP/BusProcent", "20"},
    {"SETUP/MapVisible", "0"},
    {"SETUP/DeleteTask", "1"},
    {"SETUP/FormJoin", "0"},
    {"SETUP/FormBusTable", "0"},
    {"SETUP/FormLbs", "0"},
    {"SETUP/FormSendPackets", "0"},
    {"SETUP/BarType", "БУС 010203"},
    {"SETUP/BarSerNum", ""},
    {"SETUP/CFileName", ""},
    {"SETUP/Map", ""},
    {"Name/LogBus", "0"},
    {"Name/LogTopics", "0"},
    {"TASK/Att", "50"},
    {"TASK/Timeout", "10000"},
    {"TASK/TimeoutCtrl", "30000"},
    {"TASK/MaxSize", "224"},
    {"Skin/SkinDir", "Skins"},
    {"Map/UnknownTimeout", "30"},
    {"Map/LinksOnStart", "0"},
    {"Map/Marker", "0"},
    {"Graph/BackgroundColor", "0xFF8000"},
    {"Graph/GradientColor", "0xFFFFFF"},
    {"Graph/UseGradient", "1"},
    {"Graph/Kind", "1"},
    {"Graph/FillColor", "0xFFFFFF"},
    {"Graph/QHorLines", "4"},
    {"Graph/QVerLines", "1"},
    {"Graph/QHorTextes", "5"},
    {"Graph/PenWidth", "1"},
    {"Graph/GraphColor", "0x000000"},
    {"Graph/TextBackgroundColor", "0x00FFFF"},
    {"Graph/TextColor", "0x000000"},
    {"Graph/AxiesColor", "0x000000"},
    {"Graph/TextFrameColor", "0x000000"},
    {"Graph/CurLineColor", "0xFF00FF"},
    {"FormAppKey/SerNum", "1"},
    {"FormBusSerNum/Num", "0"},
    {"FormJoin/SerNum", "0"},
    {"FormJoin/Any", "1"},
    {"FormJoin/LogLast", "1"},
    {"FormLbs/Auto", "0"},
    {"FormLbs/AutoPeriod", "30"},
    {"FormMode/Dimm", "255"},
    {"FormMode/Time", "120"},
    {"FormMode/LevelOn", "118"},
    {"FormMode/LevelOff", "138"},
    {"FormMqttLog/SerNum", "0"},
    {"FormMqttLog/Last", "0"},
    {"FormRadioPackets/ToLast", "1"},
    {"FormSendPackets/ToLast", "1"},
    {"FormSendPackets/SerNum", "0"},
    {"FormSendPackets/Any", "1"},
    {"FormBusTable/TableSortCol", "1"},
    {"FormBusTable/TableSortUp", "1"},
    {"FormBusTable/AlarmPeriod", "1800"},
    {"FormBusTable/Auto", "0"},
    {"FormBusTable/AutoPeriod", "10"},
    {"FormBusTable/UseColor", "1"},
    {"FormSelTime2/From", "0.000000"},
    {"FormSelTime2/To", "0.000000"},
    {"FormMap/Dimm", "255"},
    // Beyond the documentation: the console's own cap on the base-station registry.
    {"SETUP/LbsMaxStations", "1000"},
    // Beyond the documentation: days of history kept; 0 keeps everything.
    {"SETUP/HistoryDays", "90"},
    // Beyond the documentation: TLS to the broker, off until the operator ticks "ssl".
    {"SETUP/SSL", "0"},
    {"SETUP/SSLCAFile", ""},
    {"SETUP/SSLCertFile", ""},
    {"SETUP/SSLKeyFile", ""},
    // Beyond the documentation: the device-key secret, made at random on first use.
    {"SETUP/DevKeySecret", ""},
    // Beyond the documentation: the update server, the package below it, the publisher's key.
    {"SETUP/UpdateServer", ""},
    {"SETUP/UpdatePackage", "/update/kandela/nocturna_amd64.deb"},
    {"SETUP/UpdatePublicKey", ""},
    // Beyond the documentation: the network server's MQTT shape; existing installations
    // speak the legacy one.
    {"SETUP/NetworkServer", "legacy"},
};
// Keys whose default is not a fixed value: the installation's broker, the last search,
// the current width of a panel, the current skin.
const std::set<std::string> kDefaultsOfTheMoment = {
    "SETUP/Server", "SETUP/Find", "FormMainMQTT/PanelLeft", "FormLbs/PanelRight", "Skin/SkinName"};

// Each catalogue entry must appear only once. Keys whose default varies are skipped. Every other
// key must be in the table and must read from an empty file as its documented text. Finally, every
// documented key must be in the catalogue.
TEST(SettingsCatalogue, EveryKeyOnceWithItsDocumentedDefault) {
    TempDir dir;
    TFastIniFile empty(dir / "Kandela.ini");
    std::set<std::string> seen;
    for (const settings::AnySetting& any : settings::Catalogue()) {
        const std::string name = SectionAndKey(any);
        EXPECT_TRUE(seen.insert(name).second) << "listed twice: " << name;
        if (kDefaultsOfTheMoment.contains(name)) {
            continue;
        }
        const auto documented = kDocumentedDefaults.find(name);
        if (documented == kDocumentedDefaults.end()) {
            ADD_FAILURE() << "no documented default for " << name;
            continue;
        }
        // Reading from the empty store returns the setting's default, and Shown turns it into the
        // table's text form.
        const std::string read =
            std::visit([&](const auto* setting) { return Shown{}(Read(empty, *setting)); }, any);
        EXPECT_EQ(read, documented->second) << name;
    }
    for (const auto& [name, value] : kDocumentedDefaults) {
        EXPECT_TRUE(seen.contains(name)) << "missing from the catalogue: " << name;
    }
}

TEST(SettingsCatalogue, TypedRoundTripThroughTheFile) {
    TempDir dir;
    const auto path = dir / "Kandela.ini";
    {
        // The store is saved when it goes out of scope at the closing brace, before the file's
        // bytes are read below.
        TFastIniFile store(path);
        Write(store, settings::kServer, "broker.local");
        Write(store, settings::kBusPeriod, 600);
        Write(store, settings::kSyncTime, false);
        Write(store, settings::kSelTimeFrom, 45000.5);
        Write(store, settings::kGraphBackgroundColor, Colour{0x123456});
        Write(store, settings::kBarType, "БУС 0А");
    }
    // Sections appear in the order of their first write, and keys in write order. false is stored
    // as 0 and the double with six decimals. The colour is stored in decimal (0x123456 is
    // 1193046), and the Cyrillic text as code page 1251 bytes.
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
    // ReadOr returns the given fallback when the key is absent from the file.
    EXPECT_EQ(ReadOr(store, settings::kMainPanelLeft, 321), 321);
}

TEST(SettingsCatalogue, EffectivePeriodAndSpread) {
    struct Case {
        std::int32_t stored;
        std::int32_t period;
        std::int32_t spread;
    };
    // A period below 30, including negative ones, falls back to 1800. The spread cases match the
    // low byte of the stored value capped at 90: 300 gives 44, 1800 gives 8, and -5 becomes 251
    // and then 90.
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
    // Keys 0, 1 and 3 are written; the gap at 2 ends the list, so 400 is never read.
    store.WriteInteger("PeriodExclude", "0", 100);
    store.WriteInteger("PeriodExclude", "1", 200);
    store.WriteInteger("PeriodExclude", "3", 400);
    EXPECT_EQ(ReadNumberedList(store, "PeriodExclude"), (std::vector<std::string>{"100", "200"}));
    const std::vector<std::string> rewritten = {"7"};
    // Writing a shorter list also removes the old key 3 that lay beyond the gap.
    WriteNumberedList(store, "PeriodExclude", rewritten);
    EXPECT_EQ(ReadNumberedList(store, "PeriodExclude"), rewritten);
    EXPECT_FALSE(store.KeyExists("PeriodExclude", "3"));
    // A section that does not exist gives an empty list.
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
        // Without a host, the id is Client_ followed by a number from 0 to 999998 chosen from the
        // seed. Fifty seeds must give more than 45 distinct ids.
        const std::string id = MakeClientId(std::nullopt, seed);
        ASSERT_EQ(id.rfind("Client_", 0), 0u);
        const long number = std::stol(id.substr(7));
        EXPECT_GE(number, 0);
        EXPECT_LE(number, 999998);
        ids.insert(id);
    }
    EXPECT_GT(ids.size(), 45u);
    // An empty host name is treated like no host at all.
    EXPECT_EQ(MakeClientId(std::string(), 1), MakeClientId(std::nullopt, 1));
    const auto host = SystemHostName();
    if (host) {
        // SystemHostName may give nothing; when it gives a name, that name must be non-empty and
        // at most 64 characters.
        EXPECT_LE(host->size(), 64u);
        EXPECT_FALSE(host->empty());
    }
}

TEST(GlobalSettings, TheSettingsFileIsMadeAtOnceAndOnlyItsOwnerMayReadIt) {
    constexpr auto kOwnerOnly =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    TempDir dir;
    // Opening alone creates the file, with owner-only permissions.
    OpenSettings(dir.Path(), "Kandela.ini");
    ASSERT_TRUE(std::filesystem::exists(dir / "Kandela.ini"));
    EXPECT_EQ(std::filesystem::status(dir / "Kandela.ini").permissions(), kOwnerOnly);
    CloseSettings();

    // A file of an older installation readable by all is narrowed when it is written.
    WriteBytes(dir / "Kandela.ini", "[SETUP]\r\nPassword=nocturna:1:AAAA\r\n");
    // A readable-by-all file from an older installation is narrowed back to 0600 by a write and
    // CloseSettings. Its content is kept, and the new key is appended.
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
    // Settings() is null before OpenSettings and again after CloseSettings.
    EXPECT_EQ(Settings(), nullptr);
    OpenSettings(dir.Path(), "Kandela.ini");
    ASSERT_NE(Settings(), nullptr);
    EXPECT_EQ(Settings()->FileName(), dir / "Kandela.ini");
    Write(*Settings(), settings::kLog, true);
    CloseSettings();
    EXPECT_EQ(Settings(), nullptr);
    EXPECT_EQ(ReadBytes(dir / "Kandela.ini"), "[SETUP]\r\nLog=1\r\n");
    CloseSettings();  // harmless twice

    // With an empty file name, a name with the .ini extension is chosen inside the given folder.
    OpenSettings(dir.Path(), "");
    ASSERT_NE(Settings(), nullptr);
    EXPECT_EQ(Settings()->FileName().extension(), ".ini");
    EXPECT_EQ(Settings()->FileName().parent_path(), dir.Path());
    CloseSettings();
}

// Sets an environment variable for the object's lifetime; on destruction the old value is
// restored, or the variable is unset. name_ keeps the pointer it was given, so the name must
// outlive the object, as the string literals here do.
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
        // Builds XDG_DATA_HOME/Kandela and creates the folder.
        const auto folder = DataFolder("Kandela");
        EXPECT_EQ(folder, dir / "xdg" / "Kandela");
        EXPECT_TRUE(std::filesystem::is_directory(folder));
    }
    {
        // A relative XDG_DATA_HOME is ignored, and HOME/.local/share is used instead.
        ScopedEnv xdg("XDG_DATA_HOME", "relative/path");
        ScopedEnv home("HOME", (dir / "home").string());
        EXPECT_EQ(DataFolder("Kandela"), dir / "home" / ".local" / "share" / "Kandela");
    }
    // A folder given explicitly is used as given and created.
    EXPECT_EQ(DataFolder("Kandela", dir / "portable"), dir / "portable");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "portable"));

    // An application data folder that cannot be made falls back to the program's folder.
    WriteBytes(dir / "file", "x");
    {
        // XDG_DATA_HOME points at a regular file, so the folder cannot be made and DataFolder
        // falls back to ProgramFolder.
        ScopedEnv xdg("XDG_DATA_HOME", (dir / "file").string());
        EXPECT_EQ(DataFolder("Kandela"), ProgramFolder());
    }
    EXPECT_EQ(ProgramFolder(), ProgramFile().parent_path());
}

// A folder the operator names is used or refused, never swapped for another.
TEST(DataFolder, NamedFolderIsCreatedOrRefusedWithTheReason) {
    TempDir dir;
    WriteBytes(dir / "file", "x");
    std::string reason;
    // PrepareFolder creates nested folders. It fails with a non-empty reason when the path runs
    // through a file or is itself a file.
    EXPECT_TRUE(PrepareFolder(dir / "a" / "b", reason));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    EXPECT_FALSE(PrepareFolder(dir / "file" / "sub", reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(PrepareFolder(dir / "file", reason)) << "a file is not a folder";
    // Unlike the XDG case above, a folder given explicitly is returned as named even when it
    // cannot be made.
    EXPECT_EQ(DataFolder("Kandela", dir / "file" / "sub"), dir / "file" / "sub");
}

}  // namespace
}  // namespace nocturna
