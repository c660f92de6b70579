#include "tools/keys/DeviceKey.h"

#include "storage/NumberText.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

// A field is two characters, but the hex reader is given room for a whole DevEUI so a
// pasted longer text is read the same way and only its first byte used.
constexpr std::size_t kFieldHexCapacity = 8;

}  // namespace

std::uint8_t OrganisationByte(std::string_view field) {
    std::array<std::uint8_t, kFieldHexCapacity> bytes{};
    return HexToBytes(field, bytes.data(), bytes.size()) > 0 ? bytes[0] : 0;
}

AppKey MakeAppKey(const DeviceKeySecret& secret, const DevEui& devEui) {
    Md5Hasher hasher;
    hasher.Update(secret);
    hasher.Update(devEui);
    return hasher.Final();
}

std::string SpacedHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

DeviceKeyResult MakeDeviceKey(const DeviceKeyInput& input, const DeviceKeySecret& secret) {
    std::array<std::uint8_t, kOrganisationFieldCount> prefix{};
    for (std::size_t i = 0; i < kOrganisationFieldCount; ++i) {
        prefix[i] = OrganisationByte(input.organisation[i]);
    }
    DeviceKeyResult result;
    result.serial = ParseLeadingUInt32(input.serial);
    result.serialText = std::to_string(result.serial);
    result.devEui = DevEuiFromParts(prefix, result.serial);
    result.appKey = MakeAppKey(secret, result.devEui);
    result.devEuiText = SpacedHex(result.devEui);
    result.appKeyText = SpacedHex(result.appKey);
    return result;
}

}  // namespace nocturna
