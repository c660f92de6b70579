#pragma once

#include <string>
#include <vector>

namespace nocturna {

// Seconds a connection attempt waits for the server when the string names no
// connect_timeout: short, so a vanished server costs the writer little.
inline constexpr int kDefaultConnectTimeoutS = 5;

// A libpq connection string ("host=... user=... sslmode=verify-full" or a
// postgresql:// address) split into its keywords, as libpq reads it.
struct PgConnParams {
    std::vector<std::string> keywords;
    std::vector<std::string> values;
};

// The string's keywords with a connect_timeout and the application's name added when the
// string names none, and `password` when it is not empty and the string names none;
// everything else (sslmode, certificates) passes unchanged. False with the reason (the
// password never in it) when libpq cannot read the string.
bool ParseConnInfo(const std::string& conninfo, PgConnParams& params, std::string& error,
                   const std::string& password = {});

// The password a string holds (empty when none) and the string without it, so the password
// can be kept sealed apart from the string. A string without a password comes back as it
// is. False with the reason when libpq cannot read the string.
bool SplitConnInfoPassword(const std::string& conninfo, std::string& rest, std::string& password,
                           std::string& error);

// The string as it may be shown or logged: any password replaced by "*****". A string
// libpq cannot read is not echoed at all.
std::string MaskConnInfo(const std::string& conninfo);

}  // namespace nocturna
