/*
 * Reads libpq connection strings through PQconninfoParse and rebuilds them in three ways: as
 * keyword and value lists for connecting, as a password and a remainder for sealed storage, and
 * masked for display. Each loop walks libpq's option array, which lists every option libpq knows
 * and leaves val null for the ones the string does not set.
 */
#include "history/postgres/PgConnInfo.h"

#include <libpq-fe.h>

#include <memory>
#include <string_view>

namespace nocturna {
namespace {

constexpr std::string_view kMask = "*****";
constexpr std::string_view kApplicationName = "nocturna";
constexpr std::string_view kPasswordKeyword = "password";

using Options = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

// Wraps PQconninfoParse so that PQconninfoFree frees the option array. On failure the array is
// null and error holds libpq's message with its trailing newlines and spaces trimmed.
Options Parse(const std::string& conninfo, std::string& error) {
    char* message = nullptr;
    Options options(PQconninfoParse(conninfo.c_str(), &message), PQconninfoFree);
    if (!options) {
        // libpq's message names the keyword it could not read, never a value.
        error = message != nullptr ? message : "out of memory";
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) {
            error.pop_back();
        }
        PQfreemem(message);
    }
    return options;
}

// A value in the key=value form: quoted, with quotes and backslashes escaped.
std::string Quoted(std::string_view value) {
    // For example O'Brien becomes 'O\'Brien' and a\b becomes 'a\\b', and libpq reads each back to
    // the same value.
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '\'';
    return quoted;
}

}  // namespace

bool ParseConnInfo(const std::string& conninfo, PgConnParams& params, std::string& error,
                   const std::string& password) {
    params = {};
    const Options options = Parse(conninfo, error);
    if (!options) {
        return false;
    }
    bool timeout = false;
    bool application = false;
    bool hasPassword = false;
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (option->val == nullptr) {
            continue;
        }
        const std::string_view keyword = option->keyword;
        timeout = timeout || keyword == "connect_timeout";
        application = application || keyword == "application_name";
        hasPassword = hasPassword || keyword == kPasswordKeyword;
        params.keywords.emplace_back(keyword);
        params.values.emplace_back(option->val);
    }
    // Added defaults follow the string's own keywords: for "host=db user=u" the lists end host,
    // user, connect_timeout=5, application_name=nocturna, then password when one was passed.
    if (!timeout) {
        params.keywords.emplace_back("connect_timeout");
        params.values.push_back(std::to_string(kDefaultConnectTimeoutS));
    }
    if (!application) {
        params.keywords.emplace_back("application_name");
        params.values.emplace_back(kApplicationName);
    }
    if (!hasPassword && !password.empty()) {
        params.keywords.emplace_back(kPasswordKeyword);
        params.values.push_back(password);
    }
    return true;
}

bool SplitConnInfoPassword(const std::string& conninfo, std::string& rest, std::string& password,
                           std::string& error) {
    rest.clear();
    password.clear();
    const Options options = Parse(conninfo, error);
    if (!options) {
        return false;
    }
    bool found = false;
    std::string others;
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (option->val == nullptr) {
            continue;
        }
        // A value that is present but empty, such as password='', still counts as found: the
        // password comes back empty and the rest is rebuilt without it.
        if (std::string_view(option->keyword) == kPasswordKeyword) {
            found = true;
            password = option->val;
            continue;
        }
        others += others.empty() ? "" : " ";
        others += std::string(option->keyword) + "=" + Quoted(option->val);
    }
    rest = found ? others : conninfo;
    return true;
}

std::string MaskConnInfo(const std::string& conninfo) {
    std::string error;
    const Options options = Parse(conninfo, error);
    // A string libpq rejects yields a fixed message instead of the text, so an unparsed password
    // never reaches a log.
    if (!options) {
        return "(строка подключения не разобрана)";
    }
    std::string masked;
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (option->val == nullptr) {
            continue;
        }
        const std::string_view keyword = option->keyword;
        if (!masked.empty()) {
            masked += ' ';
        }
        masked += keyword;
        masked += '=';
        masked += keyword == "password" ? std::string(kMask) : Quoted(option->val);
    }
    return masked;
}

}  // namespace nocturna
