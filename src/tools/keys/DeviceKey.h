#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "device/DevEui.h"
#include "storage/Md5.h"

namespace nocturna {

// The LoRaWAN identity of a new unit as the key generator makes it: the DevEUI from the
// organisation prefix and the serial number, and the AppKey from the DevEUI and the
// installation's device-key secret. The AppKey is the MD5 of the secret followed by the
// DevEUI, so the same unit always gets the same key on the same installation, and nobody
// without the secret can derive it from the DevEUI printed on the unit.

inline constexpr std::size_t kDeviceKeySecretSize = 16;
inline constexpr std::size_t kOrganisationFieldCount = 4;

using DeviceKeySecret = std::array<std::uint8_t, kDeviceKeySecretSize>;
using AppKey = Md5Digest;

// What the operator typed: the four prefix fields (hex) and the serial-number field.
struct DeviceKeyInput {
    std::array<std::string, kOrganisationFieldCount> organisation;
    std::string serial;
};

struct DeviceKeyResult {
    std::uint32_t serial = 0;
    std::string serialText;  // what the serial field shows afterwards: plain decimal
    DevEui devEui{};
    AppKey appKey{};
    std::string devEuiText;  // "01 02 03 00 00 00 00 01"
    std::string appKeyText;
};

// The first byte of the field's hex pairs; 0 when the field is empty. Non-hex characters
// count as 0 and an odd last digit is paired with 0, so "1" gives 0x10.
std::uint8_t OrganisationByte(std::string_view field);

AppKey MakeAppKey(const DeviceKeySecret& secret, const DevEui& devEui);

// Two lower-case hex digits per byte, separated by single spaces.
std::string SpacedHex(std::span<const std::uint8_t> bytes);

DeviceKeyResult MakeDeviceKey(const DeviceKeyInput& input, const DeviceKeySecret& secret);

}  // namespace nocturna
