/*
 * Tests LIMITATIONS, a site profile read from an INI file in a temporary folder. A missing
 * profile, or one with ACTIVE=0, leaves the caption, application id and station checks at the
 * values the caller passes in. An active profile supplies its CAPTION and APPID, and
 * ApplySiteProfile writes the APPID into the settings store. With USELBS on, the [LBS] station
 * list is read by consecutive numbers from 0 and matched exactly.
 */
#include "storage/Limitations.h"

#include <gtest/gtest.h>

#include "storage/SettingsCatalogue.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::TempDir;
using testing::WriteBytes;

class LimitationsTest : public ::testing::Test {
  protected:
    // Writes the text as the raw bytes of lim.ini, so each test controls the CRLF endings and the
    // code page bytes, then loads a fresh LIMITATIONS from that path.
    LIMITATIONS Profile(std::string_view text) {
        WriteBytes(dir_ / "lim.ini", text);
        return LIMITATIONS(dir_ / "lim.ini");
    }

    TempDir dir_;
};

TEST_F(LimitationsTest, MissingOrInactiveProfileChangesNothing) {
    // Built before any file exists; the check below shows that loading a profile never creates the
    // file.
    const LIMITATIONS missing(dir_ / "lim.ini");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "lim.ini")) << "never created";
    const LIMITATIONS inactive =
        Profile("[SETUP]\r\nACTIVE=0\r\nCAPTION=X\r\nAPPID=5\r\nUSELBS=1\r\n[LBS]\r\n0=A\r\n");
    // Both profiles must behave the same way: each query returns the fallback it is given, and
    // every station id passes.
    for (const LIMITATIONS* profile : {&missing, &inactive}) {
        EXPECT_FALSE(profile->IsActive());
        EXPECT_EQ(profile->Caption("Own"), "Own");
        EXPECT_EQ(profile->AppId(-1), -1);
        EXPECT_TRUE(profile->IsStationAllowed("anything"));
    }
}

TEST_F(LimitationsTest, ActiveProfileForcesTheApplicationAtEveryStart) {
    const LIMITATIONS profile = Profile(
        "[SETUP]\r\nACTIVE=1\r\nAPPID=5\r\nCAPTION=\xC3\xEE\xF0\xEE\xE4\r\n");  // code page 1251
    EXPECT_TRUE(profile.IsActive());
    TFastIniFile settings(dir_ / "Kandela.ini");
    Write(settings, settings::kApplicationId, "12");
    // APPID=5 overwrites the stored ApplicationID of 12, and the caption stored in code page 1251
    // bytes replaces the caller's own caption.
    EXPECT_EQ(ApplySiteProfile(profile, settings, "MQTT клиент сервера LoraWan"), "Город");
    EXPECT_EQ(Read(settings, settings::kApplicationId), "5");
    EXPECT_TRUE(profile.IsStationAllowed("any")) << "USELBS is off";
}

TEST_F(LimitationsTest, ActiveProfileWithoutAppIdOrCaptionKeepsTheOwn) {
    const LIMITATIONS profile = Profile("[SETUP]\r\nACTIVE=1\r\n");
    TFastIniFile settings(dir_ / "Kandela.ini");
    EXPECT_EQ(ApplySiteProfile(profile, settings, "Own"), "Own");
    // Without APPID nothing is written, so the key stays absent from the settings file.
    EXPECT_FALSE(settings.KeyExists("SETUP", "ApplicationID"));
    EXPECT_EQ(profile.AppId(7), 7);
}

TEST_F(LimitationsTest, StationListEndsAtTheFirstMissingNumber) {
    const LIMITATIONS profile =
        Profile("[SETUP]\r\nACTIVE=1\r\nUSELBS=1\r\n[LBS]\r\n0=00AB01\r\n2=00AB03\r\n");
    struct Case {
        const char* id;
        bool allowed;
    };
    // Key 1 is absent, so 2=00AB03 is never read. Matching is case-sensitive, and an empty id is
    // refused while the list is in use.
    const Case cases[] = {{"00AB01", true}, {"00AB03", false}, {"00ab01", false}, {"", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(profile.IsStationAllowed(c.id), c.allowed) << c.id;
    }
}

}  // namespace
}  // namespace nocturna
