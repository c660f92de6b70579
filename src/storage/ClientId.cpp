/*
 * Builds the client identifier kept under SETUP/ClientID in the settings file: the stored value
 * when there is one, else one made from the host name, else from a seeded random number.
 * SystemHostName reads the name, MakeClientId forms the text, and EnsureClientId reads the
 * setting, fills it when empty and writes it back.
 */
#include "storage/ClientId.h"

#include <unistd.h>

#include <cstring>
#include <random>

#include "storage/SettingsCatalogue.h"

namespace nocturna {
namespace {

constexpr std::size_t kMaxHostName = 64;
constexpr std::string_view kClientPrefix = "Client_";
constexpr int kMaxRandomClient = 999998;

}  // namespace

std::optional<std::string> SystemHostName() {
    char buffer[kMaxHostName + 1] = {};
    if (::gethostname(buffer, kMaxHostName) != 0) {
        return std::nullopt;
    }
    // gethostname need not terminate a name that fills all 64 bytes, so the extra last byte of the
    // buffer is set to end it.
    buffer[kMaxHostName] = '\0';
    if (buffer[0] == '\0') {
        return std::nullopt;
    }
    return std::string(buffer, ::strnlen(buffer, kMaxHostName));
}

std::string MakeClientId(const std::optional<std::string>& hostName, std::uint64_t seed) {
    if (hostName && !hostName->empty()) {
        return std::string(kClientPrefix) + *hostName;
    }
    // The same seed gives the same generator sequence, so a test that passes a fixed seed gets a
    // predictable identifier.
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> number(0, kMaxRandomClient);
    return std::string(kClientPrefix) + std::to_string(number(random));
}

std::string EnsureClientId(TFastIniFile& settings, const std::optional<std::string>& hostName,
                           std::uint64_t seed) {
    std::string id = Read(settings, settings::kClientId);
    if (id.empty()) {
        id = MakeClientId(hostName, seed);
    }
    Write(settings, settings::kClientId, id);
    return id;
}

}  // namespace nocturna
