/*
 * Tests the MQTT topic helpers, the downlink JSON builder and loading and saving the link
 * settings. The topic tests pin the four per-application subscription filters and their order, the
 * tx topic, and the exact lbs/ prefix match. BuildTxJson cases compare whole strings, including an
 * unescaped reference and its code-page-1251 form. The LinkSettings tests use a fresh INI file in
 * a temporary directory to cover the defaults, the truncation of OUI values to their low byte, and
 * which keys a save writes.
 */
#include "device/Topics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device/LinkSettings.h"
#include "storage/Cp1251.h"
#include "storage/IniFile.h"
#include "storage/TextCodecs.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

TEST(Topics, SubscribesRxAckJoinErrorOfTheApplicationInThatOrder) {
    // The comparison is element by element, so the position of each filter is part of what is
    // checked, not only the set.
    const std::array<std::string, kDeviceTopicCount> expected{
        "application/7/device/+/rx",
        "application/7/device/+/ack",
        "application/7/device/+/join",
        "application/7/device/+/error",
    };
    EXPECT_EQ(DeviceSubscriptionTopics("7"), expected);
    // The base-station filter is a single wildcard topic, apart from the per-application ones.
    EXPECT_EQ(kLbsTopicFilter, "lbs/#");
}

TEST(Topics, TxTopicNamesTheUnit) {
    EXPECT_EQ(TxTopic("1", "0102030400003039"), "application/1/device/0102030400003039/tx");
}

TEST(Topics, OnlyTheExactLbsPrefixIsABaseStationTopic) {
    struct Case {
        std::string_view topic;
        bool lbs;
    };
    // Matching is case-sensitive and needs the slash. "lbs/" alone counts, while "lbs", "lbsx/1",
    // "LBS/1" and a topic with lbs in the middle do not.
    const Case cases[] = {
        {"lbs/0000000000000001/status", true},
        {"lbs/", true},
        {"lbs", false},
        {"lbsx/1", false},
        {"LBS/1", false},
        {"application/1/device/lbs/rx", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLbsTopic(c.topic), c.lbs) << c.topic;
    }
}

TEST(BuildTxJson, MatchesTheNetworkServerRequestByteForByte) {
    // The byte 0x45 encodes to "RQ==", the data text every case expects.
    const std::vector<std::uint8_t> payload{0x45};
    const std::string data = Base64Encode(payload);
    struct Case {
        const char* name;
        std::uint8_t fPort;
        std::string_view reference;
        std::string expected;
    };
    // Spacing is compared exactly: a space follows each colon except the one after "reference".
    const Case cases[] = {
        {"no reference", 1, "", R"({"confirmed": false,"fPort": 1,"data": "RQ=="})"},
        {"with reference", 1, "Запрос",
         R"({"confirmed": false,"fPort": 1,"reference":"Запрос","data": "RQ=="})"},
        // Nothing is escaped: the texts go in as they are.
        {"no escaping", 1, R"(a"b\c)",
         R"({"confirmed": false,"fPort": 1,"reference":"a"b\c","data": "RQ=="})"},
        // The port is a number, not a character.
        {"port 255", 255, "", R"({"confirmed": false,"fPort": 255,"data": "RQ=="})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildTxJson(c.fPort, c.reference, data), c.expected) << c.name;
    }
}

TEST(BuildTxJson, ReferenceReachesTheWireAsCodePage1251) {
    // BuildTxJson returns UTF-8. Converting the whole message leaves the ASCII unchanged and turns
    // each of the five Cyrillic letters into a single byte.
    const std::string wire = Utf8ToCp1251(BuildTxJson(1, "Время", "QwA="));
    EXPECT_EQ(wire,
              "{\"confirmed\": false,\"fPort\": 1,\"reference\":\"\xC2\xF0\xE5\xEC\xFF\","
              "\"data\": \"QwA=\"}");
}

// The application id that names the topics, and the rest of the link's settings.
TEST(LinkSettings, LoadsDefaultsFromAnEmptyStore) {
    // A new temporary directory means the INI file is empty, so every field comes from
    // LoadLinkSettings' defaults.
    testing::TempDir dir;
    const TFastIniFile store(dir / "Kandela.ini");
    const LinkSettings loaded = LoadLinkSettings(store);
    EXPECT_EQ(loaded.applicationId, "1");
    EXPECT_TRUE(loaded.syncTime);
    EXPECT_EQ(loaded.busPeriod, 1800);
    EXPECT_FALSE(loaded.busPeriodEnable);
    EXPECT_EQ(loaded.busProcent, 20);
    EXPECT_EQ(loaded.oui, (std::array<std::uint8_t, 4>{1, 2, 3, 0}));
    EXPECT_FALSE(loaded.logTopics);
}

TEST(LinkSettings, LoadsStoredKeysAndKeepsTheLowByteOfEachOui) {
    testing::TempDir dir;
    TFastIniFile store(dir / "Kandela.ini");
    store.WriteString("SETUP", "ApplicationID", "42");
    store.WriteBool("SETUP", "SyncTime", false);
    store.WriteInteger("SETUP", "BusPeriod", 600);
    store.WriteBool("SETUP", "BusPeriodEnable", true);
    store.WriteInteger("SETUP", "BusProcent", 35);
    // Only the low byte is kept: 258 = 0x102 gives 2, and -1 gives 0xFF = 255.
    store.WriteInteger("SETUP", "OUI1", 258);
    store.WriteInteger("SETUP", "OUI2", 0);
    store.WriteInteger("SETUP", "OUI3", 171);
    store.WriteInteger("SETUP", "OUI4", -1);
    // LogTopics is read from section Name, not SETUP.
    store.WriteBool("Name", "LogTopics", true);

    const LinkSettings loaded = LoadLinkSettings(store);
    EXPECT_EQ(loaded.applicationId, "42");
    EXPECT_FALSE(loaded.syncTime);
    EXPECT_EQ(loaded.busPeriod, 600);
    EXPECT_TRUE(loaded.busPeriodEnable);
    EXPECT_EQ(loaded.busProcent, 35);
    EXPECT_EQ(loaded.oui, (std::array<std::uint8_t, 4>{2, 0, 171, 255}));
    EXPECT_TRUE(loaded.logTopics);
}

TEST(LinkSettings, SaveWritesOnlyTheKeysOfTheClose) {
    testing::TempDir dir;
    TFastIniFile store(dir / "Kandela.ini");
    LinkSettings settings;
    settings.applicationId = "42";
    settings.oui = {9, 9, 9, 9};
    settings.syncTime = false;
    settings.busPeriod = 900;
    settings.busPeriodEnable = true;
    settings.busProcent = 10;
    settings.logTopics = true;
    // After the save, ApplicationID and the OUI keys are absent while the other five values come
    // back, so SaveLinkSettings writes only those five.
    SaveLinkSettings(store, settings);

    EXPECT_FALSE(store.KeyExists("SETUP", "ApplicationID"));
    EXPECT_FALSE(store.KeyExists("SETUP", "OUI1"));
    const LinkSettings reloaded = LoadLinkSettings(store);
    EXPECT_FALSE(reloaded.syncTime);
    EXPECT_EQ(reloaded.busPeriod, 900);
    EXPECT_TRUE(reloaded.busPeriodEnable);
    EXPECT_EQ(reloaded.busProcent, 10);
    EXPECT_TRUE(reloaded.logTopics);
}

}  // namespace
}  // namespace nocturna
