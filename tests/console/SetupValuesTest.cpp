/*
 * Tests how setup dialog values are saved to an INI settings file and loaded back, with the broker
 * password kept in protected form by a SecretProtector whose key file lives in a per-test
 * temporary directory. Saving turns OUI hex text into stored integers and TLS choices into SETUP
 * keys, which ReadTlsSettings then reads for the connection. Loading reverses this and reports a
 * password failure apart from the other values, so an unreadable password is left alone on the
 * next save. ReadBrokerPassword rewrites a clear stored password in protected form. SetupLayoutFor
 * decides from a site limitations file which dialog controls are open.
 */
#include "console/SetupValues.h"

#include <gtest/gtest.h>

#include "console/ConnectionControl.h"
#include "storage/SettingsCatalogue.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// The non-ASCII characters check that the password survives protection and unprotection exactly.
// Tests also check that it never appears in stored text or in error messages.
constexpr std::string_view kPassword = "s3cr3t-пароль";

class SetupValuesTest : public ::testing::Test {
  protected:
    // Returns the raw stored text, whether it is protected or clear.
    std::string StoredPassword() const { return Read(settings_, settings::kPassword); }

    // The OUI fields match the standard ones, so a test that edits one field can check that the
    // others keep their values.
    SetupValues Filled() const {
        SetupValues values;
        values.server = "broker.example";
        values.port = "1884";
        values.applicationId = "7";
        values.login = "operator";
        values.password = std::string(kPassword);
        values.clientId = "Client_WS01";
        values.oui = {"01", "02", "03", "00"};
        return values;
    }

    // Each test gets a fresh directory, so the settings file and the key file start out absent.
    // The key path is nested in subdirectories below it.
    TempDir dir_;
    TFastIniFile settings_{dir_ / "Kandela.ini"};
    SecretProtector secrets_{dir_ / "config" / "nocturna" / "secret.key"};
};

TEST_F(SetupValuesTest, SavedValuesLoadBackWithThePasswordProtectedAtRest) {
    ASSERT_EQ(SaveSetupValues(settings_, Filled(), secrets_), "");
    EXPECT_EQ(Read(settings_, settings::kServer), "broker.example");
    EXPECT_EQ(Read(settings_, settings::kPort), "1884");
    EXPECT_EQ(Read(settings_, settings::kApplicationId), "7");
    EXPECT_EQ(Read(settings_, settings::kLogin), "operator");
    EXPECT_EQ(Read(settings_, settings::kClientId), "Client_WS01");
    // The stored value carries the protected prefix and holds no clear copy of the password.
    EXPECT_TRUE(StoredPassword().starts_with(SecretProtector::kProtectedPrefix));
    EXPECT_EQ(StoredPassword().find(kPassword), std::string::npos);

    const SetupLoad load = LoadSetupValues(settings_, secrets_);
    EXPECT_EQ(load.passwordError, "");
    EXPECT_EQ(load.values.password, std::string(kPassword));
    EXPECT_EQ(load.values.server, "broker.example");
    EXPECT_EQ(load.values.applicationId, "7");
    EXPECT_EQ(load.values.clientId, "Client_WS01");
}

TEST_F(SetupValuesTest, TlsChoicesLoadBackAndReachTheConnection) {
    SetupValues values = Filled();
    values.ssl = true;
    values.caFile = "/etc/nocturna/ca.pem";
    values.certFile = "/home/op/console.pem";
    values.keyFile = "/home/op/console.key";
    ASSERT_EQ(SaveSetupValues(settings_, values, secrets_), "");
    // The TLS flag is stored as the string 1 under SETUP/SSL.
    EXPECT_EQ(settings_.ReadString("SETUP", "SSL", ""), "1");
    EXPECT_EQ(settings_.ReadString("SETUP", "SSLCAFile", ""), "/etc/nocturna/ca.pem");

    const SetupValues loaded = LoadSetupValues(settings_, secrets_).values;
    EXPECT_TRUE(loaded.ssl);
    EXPECT_EQ(loaded.caFile, "/etc/nocturna/ca.pem");
    EXPECT_EQ(loaded.certFile, "/home/op/console.pem");
    EXPECT_EQ(loaded.keyFile, "/home/op/console.key");
    // ReadTlsSettings reads the saved keys without going through LoadSetupValues, so the
    // connection sees what the dialog saved.
    const TlsSettings tls = ReadTlsSettings(settings_);
    EXPECT_TRUE(tls.enabled);
    EXPECT_EQ(tls.caFile, "/etc/nocturna/ca.pem");
    EXPECT_EQ(tls.certFile, "/home/op/console.pem");
    EXPECT_EQ(tls.keyFile, "/home/op/console.key");
}

// Ticking "ssl" moves the standard MQTT port to the standard MQTT-over-TLS port and back;
// a port the operator chose stays.
TEST(PortForSsl, OnlyTheStandardPortsFollowTheBox) {
    struct Case {
        const char* port;
        bool ssl;
        const char* expected;
    };
    // Only 1883 and 8883 switch. 1884 stays either way, a port that already matches is unchanged,
    // and an empty port stays empty.
    const Case cases[] = {
        {"1883", true, "8883"}, {"8883", false, "1883"}, {"1884", true, "1884"},
        {"8883", true, "8883"}, {"1883", false, "1883"}, {"", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortForSsl(c.port, c.ssl), c.expected) << c.port << " " << c.ssl;
    }
}

TEST_F(SetupValuesTest, OuiFieldsShowTheLowByteAsTwoUpperCaseHexDigits) {
    struct Case {
        std::int32_t stored;
        const char* shown;
    };
    // Only the low byte is shown, as two upper-case digits: 0x1FF and -1 both give FF, and 10
    // gives 0A.
    const Case cases[] = {{1, "01"},     {10, "0A"}, {0xAB, "AB"},
                          {0x1FF, "FF"}, {-1, "FF"}, {0, "00"}};
    for (const Case& c : cases) {
        Write(settings_, settings::kOui3, c.stored);
        EXPECT_EQ(LoadSetupValues(settings_, secrets_).values.oui[2], c.shown) << c.stored;
    }
    // A settings file that does not exist loads the standard OUI fields 01, 02, 03, 00.
    const SetupLoad defaults = LoadSetupValues(TFastIniFile(dir_ / "fresh.ini"), secrets_);
    EXPECT_EQ(defaults.values.oui, (std::array<std::string, 4>{"01", "02", "03", "00"}));
    EXPECT_EQ(StandardOuiFields(), defaults.values.oui);
}

TEST_F(SetupValuesTest, OuiFieldsAreSavedFromTheirLeadingHexDigitsLowByteOnly) {
    struct Case {
        const char* field;
        std::int32_t stored;
    };
    // Parsing stops at the first non-hex character and keeps the low byte. 1FF is 511 and stores
    // 255, 100 is 256 and stores 0, 7g stores 7, and an empty or non-hex field stores 0.
    const Case cases[] = {{"1FF", 255}, {"zz", 0}, {"0b", 11},  {"7g", 7},
                          {"", 0},      {"A", 10}, {"FF", 255}, {"100", 0}};
    for (const Case& c : cases) {
        SetupValues values = Filled();
        values.oui[1] = c.field;
        ASSERT_EQ(SaveSetupValues(settings_, values, secrets_), "");
        EXPECT_EQ(Read(settings_, settings::kOui2), c.stored) << c.field;
        EXPECT_EQ(Read(settings_, settings::kOui1), 1) << "the other fields keep theirs";
    }
}

TEST_F(SetupValuesTest, ClearPasswordOfAnOldFileIsShownAndSavedProtected) {
    // A clear password is written directly, bypassing protection.
    Write(settings_, settings::kPassword, kPassword);
    const SetupLoad load = LoadSetupValues(settings_, secrets_);
    EXPECT_EQ(load.values.password, std::string(kPassword));
    EXPECT_EQ(StoredPassword(), kPassword) << "reading alone writes nothing (Cancel)";

    // Saving the loaded values is what converts the password to protected form, and unprotecting
    // it gives back the same text.
    ASSERT_EQ(SaveSetupValues(settings_, load.values, secrets_), "");
    EXPECT_TRUE(SecretProtector::IsProtected(StoredPassword()));
    EXPECT_EQ(secrets_.Unprotect(StoredPassword()).secret, kPassword);
}

TEST_F(SetupValuesTest, PasswordThatCannotBeOpenedIsNotOverwrittenByAnEmptyField) {
    ASSERT_EQ(SaveSetupValues(settings_, Filled(), secrets_), "");
    const std::string stored = StoredPassword();
    // A protector with its key at another path cannot open the stored value. Loading therefore
    // leaves the password unset and returns an error that does not contain the secret.
    const SecretProtector otherKey(dir_ / "other" / "secret.key");

    const SetupLoad load = LoadSetupValues(settings_, otherKey);
    EXPECT_FALSE(load.values.password.has_value());
    EXPECT_NE(load.passwordError, "");
    EXPECT_EQ(load.passwordError.find(kPassword), std::string::npos);

    SetupValues edited = load.values;
    edited.login = "other";
    // Because the password is unset rather than empty, saving keeps the stored protected value
    // while the login is still updated.
    ASSERT_EQ(SaveSetupValues(settings_, edited, otherKey), "");
    EXPECT_EQ(Read(settings_, settings::kLogin), "other");
    EXPECT_EQ(StoredPassword(), stored);
}

TEST_F(SetupValuesTest, NothingIsWrittenWhenThePasswordCannotBeProtected) {
    // A plain file named blocked stands where a directory of the key path must be, so protecting
    // the password fails.
    WriteBytes(dir_ / "blocked", "x");
    const SecretProtector blocked(dir_ / "blocked" / "nocturna" / "secret.key");
    Write(settings_, settings::kServer, "old.example");

    const std::string error = SaveSetupValues(settings_, Filled(), blocked);
    EXPECT_NE(error, "");
    EXPECT_EQ(error.find(kPassword), std::string::npos);
    // A failed save writes nothing: the earlier server value survives and no Password key is
    // created.
    EXPECT_EQ(Read(settings_, settings::kServer), "old.example");
    EXPECT_FALSE(settings_.KeyExists("SETUP", "Password")) << "never in clear";
}

TEST_F(SetupValuesTest, BrokerPasswordRewritesAClearValueProtected) {
    Write(settings_, settings::kPassword, kPassword);
    // Reading a clear password rewrites it in protected form as a side effect.
    const BrokerPassword first = ReadBrokerPassword(settings_, secrets_);
    EXPECT_EQ(first.password, kPassword);
    EXPECT_EQ(first.error, "");
    EXPECT_TRUE(SecretProtector::IsProtected(StoredPassword()));

    const std::string rewritten = StoredPassword();
    // A second read unprotects the value and leaves the stored text as it was.
    EXPECT_EQ(ReadBrokerPassword(settings_, secrets_).password, kPassword);
    EXPECT_EQ(StoredPassword(), rewritten) << "a protected value is left as it is";
}

TEST_F(SetupValuesTest, BrokerPasswordStaysUsableWhenItCannotBeRewritten) {
    WriteBytes(dir_ / "blocked", "x");
    const SecretProtector blocked(dir_ / "blocked" / "nocturna" / "secret.key");
    Write(settings_, settings::kPassword, kPassword);

    // When the rewrite fails, the clear password is still returned for use, along with an error
    // that omits it.
    const BrokerPassword password = ReadBrokerPassword(settings_, blocked);
    EXPECT_EQ(password.password, kPassword);
    EXPECT_NE(password.error, "");
    EXPECT_EQ(password.error.find(kPassword), std::string::npos);
}

TEST_F(SetupValuesTest, SiteProfileWithAnApplicationLocksTheFieldAndHidesShowPassword) {
    struct Case {
        const char* name;
        const char* profile;  // empty: no lim.ini
        bool editable;
    };
    // Only an active profile with an APPID key locks the application field, even APPID=0. The same
    // condition hides the show-password control.
    const Case cases[] = {
        {"no profile", "", true},
        {"inactive profile", "[SETUP]\r\nACTIVE=0\r\nAPPID=5\r\n", true},
        {"active without application", "[SETUP]\r\nACTIVE=1\r\n", true},
        {"active with application", "[SETUP]\r\nACTIVE=1\r\nAPPID=5\r\n", false},
        {"active with application 0", "[SETUP]\r\nACTIVE=1\r\nAPPID=0\r\n", false},
    };
    for (const Case& c : cases) {
        const auto file = dir_ / (std::string(c.name) + ".ini");
        // Empty profile text means no file is written, so LIMITATIONS is given a missing path.
        if (*c.profile != '\0') {
            WriteBytes(file, c.profile);
        }
        const SetupLayout layout = SetupLayoutFor(LIMITATIONS(file));
        EXPECT_EQ(layout.applicationIdEditable, c.editable) << c.name;
        EXPECT_EQ(layout.showPasswordVisible, c.editable) << c.name;
    }
}

}  // namespace
}  // namespace nocturna
