#pragma once

#include <string>

#include "storage/IniFile.h"
#include "storage/SecretProtector.h"

namespace nocturna {

// The history server the setup names and the password to log in with, kept sealed apart
// from the connection string like the broker's password.
struct HistoryServerLogin {
    std::string conninfo;  // without a password; empty: the data folder's SQLite file
    std::string password;
    // The setup holds the password in clear (in the string or an older "HistoryPassword").
    bool passwordInClear = false;
    // Why the password could not be sealed or opened; never the password itself.
    std::string error;
};

// Reads "SETUP/HistoryServer" and "SETUP/HistoryPassword" and changes nothing: for a
// command-line run beside a console that owns the settings file.
HistoryServerLogin PeekHistoryServer(const TFastIniFile& settings, const SecretProtector& secrets);

// The same for the console: a password found in clear is sealed at once into
// "HistoryPassword" and the string written back without it. When sealing fails the error
// says so and the password is still used.
HistoryServerLogin ReadHistoryServer(TFastIniFile& settings, const SecretProtector& secrets);

}  // namespace nocturna
