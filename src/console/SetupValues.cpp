/*
 * Moves the broker client's settings between the settings store and the settings window's texts,
 * and supplies the small conversions the window needs: the server format label, the port that
 * follows the ssl box and the two-digit OUI fields. The stored password passes through the
 * SecretProtector in both directions. Loading only reads, while saving protects the password
 * before writing anything. ReadBrokerPassword reads the same password for the connection and is
 * the one place that rewrites it, when it was found in clear.
 */
#include "console/SetupValues.h"

#include <cstdio>

#include "storage/SettingsCatalogue.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

constexpr std::int32_t kNoAppId = -1;
constexpr std::uint32_t kLowByte = 0xFF;

// Element i backs values.oui[i] in both loading and saving, so this order is the order of the four
// fields.
constexpr std::array<const IntSetting*, kOuiFieldCount> kOuiSettings = {
    &settings::kOui1, &settings::kOui2, &settings::kOui3, &settings::kOui4};

}  // namespace

SetupLayout SetupLayoutFor(const LIMITATIONS& profile) {
    // The application counts as fixed only when the profile is active and AppId, given kNoAppId,
    // returns 0 or more. Both layout flags then turn false together.
    const bool fixed = profile.IsActive() && profile.AppId(kNoAppId) >= 0;
    return SetupLayout{!fixed, !fixed};
}

SetupLoad LoadSetupValues(const TFastIniFile& settings, const SecretProtector& secrets) {
    SetupLoad load;
    SetupValues& values = load.values;
    values.server = Read(settings, settings::kServer);
    values.port = Read(settings, settings::kPort);
    values.applicationId = Read(settings, settings::kApplicationId);
    values.login = Read(settings, settings::kLogin);
    values.clientId = Read(settings, settings::kClientId);
    values.networkServer = ServerFormatOrLegacy(Read(settings, settings::kNetworkServer));
    for (std::size_t i = 0; i < kOuiFieldCount; ++i) {
        values.oui[i] = OuiFieldText(Read(settings, *kOuiSettings[i]));
    }
    values.ssl = Read(settings, settings::kSsl);
    values.caFile = Read(settings, settings::kSslCaFile);
    values.certFile = Read(settings, settings::kSslCertFile);
    values.keyFile = Read(settings, settings::kSslKeyFile);
    SecretProtector::Unprotected password = secrets.Unprotect(Read(settings, settings::kPassword));
    // On failure the optional stays empty, which SaveSetupValues takes as "keep the stored
    // password".
    if (password.ok) {
        values.password = std::move(password.secret);
    } else {
        load.passwordError = std::move(password.error);
    }
    return load;
}

std::string SaveSetupValues(TFastIniFile& settings, const SetupValues& values,
                            const SecretProtector& secrets) {
    std::optional<std::string> storedPassword;
    // Protecting comes first, so a refusal returns before the first Write and the store stays as
    // it was.
    if (values.password) {
        SecretProtector::Protected sealed = secrets.Protect(*values.password);
        if (!sealed.ok) {
            return sealed.error;
        }
        storedPassword = std::move(sealed.text);
    }
    Write(settings, settings::kServer, values.server);
    Write(settings, settings::kPort, values.port);
    Write(settings, settings::kApplicationId, values.applicationId);
    Write(settings, settings::kLogin, values.login);
    if (storedPassword) {
        Write(settings, settings::kPassword, *storedPassword);
    }
    Write(settings, settings::kClientId, values.clientId);
    Write(settings, settings::kNetworkServer, ServerFormatName(values.networkServer));
    for (std::size_t i = 0; i < kOuiFieldCount; ++i) {
        Write(settings, *kOuiSettings[i], OuiFieldValue(values.oui[i]));
    }
    Write(settings, settings::kSsl, values.ssl);
    Write(settings, settings::kSslCaFile, values.caFile);
    Write(settings, settings::kSslCertFile, values.certFile);
    Write(settings, settings::kSslKeyFile, values.keyFile);
    return {};
}

std::string_view ServerFormatLabel(ServerFormat format) {
    switch (format) {
        case ServerFormat::Event:
            return "ChirpStack v3.11 и новее (события)";
        case ServerFormat::V4:
            return "ChirpStack v4";
        case ServerFormat::Tts:
            return "The Things Stack v3 (TTN)";
        // Legacy, and any value outside the named cases, leaves the switch and gets the older
        // ChirpStack label.
        case ServerFormat::Legacy:
            break;
    }
    return "ChirpStack до v3.11";
}

std::string PortForSsl(std::string_view port, bool ssl) {
    const std::string_view from = ssl ? settings::kPlainPort : settings::kTlsPort;
    const std::string_view to = ssl ? settings::kTlsPort : settings::kPlainPort;
    // Example: with ssl just switched on, a port equal to kPlainPort becomes kTlsPort, while any
    // other port text comes back unchanged.
    return std::string(port == from ? to : port);
}

std::string OuiFieldText(std::int32_t stored) {
    char text[3];
    // Masking to the low byte keeps the text at two digits, which fits the three-char buffer with
    // its terminator: 0x1A3 gives "A3", and -1 gives "FF".
    std::snprintf(text, sizeof text, "%02X", static_cast<std::uint32_t>(stored) & kLowByte);
    return text;
}

std::int32_t OuiFieldValue(std::string_view field) {
    return static_cast<std::int32_t>(HexValue(field) & kLowByte);
}

std::array<std::string, kOuiFieldCount> StandardOuiFields() {
    std::array<std::string, kOuiFieldCount> fields;
    for (std::size_t i = 0; i < kOuiFieldCount; ++i) {
        fields[i] = OuiFieldText(kOuiSettings[i]->defaultValue);
    }
    return fields;
}

BrokerPassword ReadBrokerPassword(TFastIniFile& settings, const SecretProtector& secrets) {
    SecretProtector::Unprotected stored = secrets.Unprotect(Read(settings, settings::kPassword));
    BrokerPassword result{std::move(stored.secret), std::move(stored.error), stored.ok};
    // Only a password that opened and was stored in clear is rewritten. opened stays true even
    // when rewriting fails, so the connection still logs in with it.
    if (stored.ok && stored.wasClear) {
        SecretProtector::Protected sealed = secrets.Protect(result.password);
        if (sealed.ok) {
            Write(settings, settings::kPassword, sealed.text);
        } else {
            result.error = "Пароль остался в файле настроек открытым: " + sealed.error;
        }
    }
    return result;
}

}  // namespace nocturna
