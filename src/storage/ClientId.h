#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/IniFile.h"

namespace nocturna {

// The machine's host name (at most 64 bytes), or nothing when the system will not tell.
std::optional<std::string> SystemHostName();

// "Client_" + host name, or "Client_" + a random number 0..999998 from a generator seeded
// with seed when there is no host name.
std::string MakeClientId(const std::optional<std::string>& hostName, std::uint64_t seed);

// Fills SETUP/ClientID when it is empty and writes the value back either way.
// Returns the identifier.
std::string EnsureClientId(TFastIniFile& settings, const std::optional<std::string>& hostName,
                           std::uint64_t seed);

}  // namespace nocturna
