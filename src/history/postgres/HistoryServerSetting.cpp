/*
 * Reads the history server's connection string and password from the settings file.
 * PeekHistoryServer only reads: a blank string means no server, a password inside the string is
 * split out and flagged as clear, and otherwise the sealed SETUP/HistoryPassword is opened through
 * the SecretProtector. ReadHistoryServer runs the same read and, when the password was found in
 * clear, seals it into HistoryPassword and writes the string back without it.
 */
#include "history/postgres/HistoryServerSetting.h"

#include "history/postgres/PgConnInfo.h"
#include "storage/SettingsCatalogue.h"

namespace nocturna {
namespace {

constexpr const char* kLeftInClear = "Пароль сервера истории остался в файле настроек открытым: ";
constexpr const char* kNotOpened = "Пароль сервера истории не прочитан: ";

}  // namespace

HistoryServerLogin PeekHistoryServer(const TFastIniFile& settings, const SecretProtector& secrets) {
    HistoryServerLogin login;
    const std::string stored = Read(settings, settings::kHistoryServer);
    // A missing string, or one of only spaces and tabs, returns an empty login, which
    // MakeHistoryStore takes as the local SQLite history.
    if (stored.find_first_not_of(" \t") == std::string::npos) {
        return login;
    }
    std::string inString;
    std::string parseError;
    if (!SplitConnInfoPassword(stored, login.conninfo, inString, parseError)) {
        // Connecting tells of the string that cannot be read.
        login.conninfo = stored;
        return login;
    }
    if (!inString.empty()) {
        login.password = std::move(inString);
        login.passwordInClear = true;
        return login;
    }
    const std::string sealed = Read(settings, settings::kHistoryPassword);
    if (sealed.empty()) {
        return login;
    }
    SecretProtector::Unprotected opened = secrets.Unprotect(sealed);
    if (!opened.ok) {
        login.error = kNotOpened + opened.error;
        return login;
    }
    login.password = std::move(opened.secret);
    // A value Unprotect reports as clear, such as an older plain HistoryPassword, is flagged so
    // that ReadHistoryServer seals it.
    login.passwordInClear = opened.wasClear;
    return login;
}

HistoryServerLogin ReadHistoryServer(TFastIniFile& settings, const SecretProtector& secrets) {
    HistoryServerLogin login = PeekHistoryServer(settings, secrets);
    if (!login.passwordInClear) {
        return login;
    }
    const SecretProtector::Protected sealed = secrets.Protect(login.password);
    if (!sealed.ok) {
        login.error = kLeftInClear + sealed.error;
        return login;
    }
    Write(settings, settings::kHistoryPassword, sealed.text);
    Write(settings, settings::kHistoryServer, login.conninfo);
    login.passwordInClear = false;
    return login;
}

}  // namespace nocturna
