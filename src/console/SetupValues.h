#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/ServerFormat.h"
#include "storage/IniFile.h"
#include "storage/Limitations.h"
#include "storage/SecretProtector.h"

namespace nocturna {

// The broker client's settings as the settings window edits them, and how they get from
// and to the settings store. The window itself only moves these texts in and out of its
// fields.

inline constexpr std::size_t kOuiFieldCount = 4;

struct SetupValues {
    std::string server;
    std::string port;
    std::string applicationId;
    std::string login;
    // In clear only while the window is open. None when the stored password could not be
    // opened; saving then keeps the stored value, so a key that is only briefly unusable
    // does not cost the operator the password.
    std::optional<std::string> password;
    std::string clientId;
    // "Формат сервера": the network server's MQTT shape, taken at the next connection.
    ServerFormat networkServer = ServerFormat::Legacy;
    // The organisation prefix of device EUIs, two upper-case hex digits per byte.
    std::array<std::string, kOuiFieldCount> oui;
    // TLS to the broker: the "ssl" box and its PEM files (empty CA: the system's trust).
    bool ssl = false;
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};

struct SetupLoad {
    SetupValues values;
    // Why the password field is empty although a password is stored; empty otherwise.
    std::string passwordError;
};

// An installation whose site profile fixes the application keeps that field locked and
// the password from being shown in clear.
struct SetupLayout {
    bool applicationIdEditable = true;
    bool showPasswordVisible = true;
};

SetupLayout SetupLayoutFor(const LIMITATIONS& profile);

// How the "Формат сервера" choice names each format.
std::string_view ServerFormatLabel(ServerFormat format);

// Reading changes nothing: a cancelled window writes nothing, not even a rewritten password.
SetupLoad LoadSetupValues(const TFastIniFile& settings, const SecretProtector& secrets);

// Writes every field, the password protected. When the password cannot be protected
// nothing at all is written and the reason is returned; an empty result means saved.
std::string SaveSetupValues(TFastIniFile& settings, const SetupValues& values,
                            const SecretProtector& secrets);

// The port field after the "ssl" box changed: the standard port of the one protocol
// becomes the standard port of the other; any other port is the operator's and stays.
std::string PortForSsl(std::string_view port, bool ssl);

// The low byte of a stored OUI value as two upper-case hex digits.
std::string OuiFieldText(std::int32_t stored);
// The field's leading hex digits, low byte only: "1FF" gives 255, "zz" gives 0.
std::int32_t OuiFieldValue(std::string_view field);
// What the "Стандарт" button fills in: the prefix a fresh installation starts with.
std::array<std::string, kOuiFieldCount> StandardOuiFields();

struct BrokerPassword {
    std::string password;  // empty when it could not be opened
    std::string error;     // never holds the password
    // False when a stored password exists but cannot be opened (key lost, refused or
    // another user's): logging in without it would only be refused, again and again.
    bool opened = true;
};

// The password to log in with. A clear value left by an older installation is written back
// protected at once, so it does not stay readable in the file; when that fails the error
// says so and the password is still used.
BrokerPassword ReadBrokerPassword(TFastIniFile& settings, const SecretProtector& secrets);

}  // namespace nocturna
