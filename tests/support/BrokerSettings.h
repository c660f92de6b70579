#pragma once

#include <cstdint>
#include <string>

#include "storage/IniFile.h"

namespace nocturna::testing {

// The console's settings that point it at a broker on this machine.
inline void WriteBrokerAddress(TFastIniFile& store, std::uint16_t port) {
    store.WriteString("SETUP", "Server", "127.0.0.1");
    store.WriteString("SETUP", "Port", std::to_string(port));
}

}  // namespace nocturna::testing
